// The region session's commands with a recording shell: how each way of ending a session
// leaves the flags, the frozen screens, the windows and the events.
#include <gtest/gtest.h>

#include "region/region.hpp"
#include "region_test_util.hpp"
#include "support/command_harness.hpp"

namespace cvl::region {
namespace {

using testutil::manage_region;

// Needs no X server: sessions are started through begin_region_session and the overlays are plain
// entries in the recording shell. Each test gets its own harness, so flags, events and calls start
// out empty.
class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    manage_region(h.states);
    register_commands(h.dispatcher);
  }
  RegionSession& flags() { return h.states.get<RegionSession>(); }

  // A selection on screen: main in the given state, two overlays, two frozen screens.
  void running_session(bool main_visible, bool text = false) {
    // Main has to exist before the session begins, because begin_region_session records its
    // visibility at that moment and takes it as true when there is no such window.
    h.shell.add_window("main", main_visible);
    // Also set before beginning: the requested flag is what begin_region_session turns into the
    // session's text mode.
    flags().region_text_requested.store(text);
    begin_region_session(h.shell, h.states);
    for (std::uint32_t i = 0; i < 2; ++i) {
      h.states.get<PendingCapture>().insert(i, "data:image/png;base64,AAAA");
      h.shell.add_window("overlay-" + std::to_string(i));
    }
  }
  // An overlay on screen (they stay built, hidden, between selections).
  bool overlays_left() {
    // Looks at visibility and not at existence, since ending a session hides the overlay windows
    // but leaves them in the shell's list.
    for (auto& l : h.shell.window_labels()) {
      if (is_overlay_label(l) && h.shell.window_is_visible(l).value()) return true;
    }
    return false;
  }
  std::vector<std::string> calls_on_main() {
    std::vector<std::string> out;
    // The space in the suffix keeps the match to calls whose last word is main, such as "hide
    // main". The order of the calls is kept, so tests can check that showing comes before
    // focusing.
    for (auto& c : h.shell.calls()) {
      if (c.ends_with(" main")) out.push_back(c);
    }
    return out;
  }
  test::CommandHarness h;
};

TEST_F(Session, FinishRegionDeliversTheImageWithAUsableScale) {
  struct Case {
    const char* name;
    Json scale;  // discarded: key absent
    double want;
  };
  // Only a positive number is used as it is, so -2.0 and 0 both give 1.0, while the integer 2
  // arrives as 2.0. An explicit null counts the same as a missing key.
  const Case cases[] = {
      {"absent", Json::value_t::discarded, 1.0}, {"null", nullptr, 1.0}, {"zero", 0, 1.0},
      {"negative", -2.0, 1.0},                   {"given", 1.5, 1.5},    {"integer", 2, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row needs its own harness, because exactly one event and exactly two calls on main are
    // expected and both lists only grow.
    test::CommandHarness hh;
    manage_region(hh.states);
    register_commands(hh.dispatcher);
    hh.shell.add_window("main", false);
    begin_region_session(hh.shell, hh.states);
    hh.shell.add_window("overlay-0");
    hh.states.get<PendingCapture>().insert(0, "x");
    Json args{{"dataUrl", "data:image/png;base64,QUJD"}};
    // Assigning the discarded value would still create the key, so the absent case has to skip the
    // assignment.
    if (!c.scale.is_discarded()) args["scale"] = c.scale;
    auto a = hh.call("finish_region", args);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(a.value.is_null());
    auto ev = hh.shell.events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].target, "*");
    EXPECT_EQ(ev[0].name, "region-captured");
    EXPECT_EQ(ev[0].payload.at("image"), "data:image/png;base64,QUJD");
    EXPECT_DOUBLE_EQ(ev[0].payload.at("scale").get<double>(), c.want);
    // The main window comes back (shown, then focused) even though it was hidden at the start.
    std::vector<std::string> want_calls{"show main", "focus main"};
    std::vector<std::string> got;
    // The same filter as calls_on_main, which reads the fixture's harness and would not see the
    // calls of this row's.
    for (auto& call : hh.shell.calls()) if (call.ends_with(" main")) got.push_back(call);
    EXPECT_EQ(got, want_calls);
    EXPECT_TRUE(hh.states.get<PendingCapture>().empty());
    EXPECT_FALSE(hh.states.get<RegionSession>().region_active.load());
  }
}

TEST_F(Session, FinishRegionRefusesAMissingOrMistypedArgumentBeforeAnything) {
  running_session(true);
  // The three are a missing dataUrl, a number in its place, and a scale given as a string. The
  // string "2" is refused and not converted, unlike a null scale, which is accepted.
  for (Json args : {Json::object(), Json{{"dataUrl", 5}}, Json{{"dataUrl", "x"}, {"scale", "2"}}}) {
    auto a = h.call("finish_region", args);
    ASSERT_FALSE(a.ok);
    EXPECT_TRUE(a.error.starts_with("invalid args `")) << a.error;
  }
  // Checked once after all three refusals: arguments are read before anything is sent, hidden or
  // cleared, so the user could still finish this selection.
  EXPECT_TRUE(h.shell.events().empty());
  EXPECT_TRUE(flags().region_active.load());
  EXPECT_FALSE(h.states.get<PendingCapture>().empty());
  EXPECT_TRUE(overlays_left());
}

TEST_F(Session, ATextSessionDeliversExactlyOneRegionText) {
  running_session(true, /*text=*/true);
  // Delivering the text result also resets the text mode, which is what the next call depends on.
  ASSERT_TRUE(h.call("finish_region", {{"dataUrl", "data:image/png;base64,QQ=="}}).ok);
  // The mode was consumed: a second answer of the same session is an image.
  EXPECT_FALSE(flags().region_text_mode.load());
  // The session is already over here, yet the command still delivers because main exists. With the
  // mode used up, the result goes out as an image.
  ASSERT_TRUE(h.call("finish_region", {{"dataUrl", "data:image/png;base64,Qg=="}}).ok);
  auto ev = h.shell.events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].name, "region-text");
  EXPECT_EQ(ev[1].name, "region-captured");
}

TEST_F(Session, FinishRegionWithoutMainSendsNothingButStillCleansUp) {
  // No main window is added in this test, so the result has no window to go to. The command still
  // answers null without an error and does the whole clean-up.
  flags().region_active.store(true);
  h.shell.add_window("overlay-0");
  h.shell.add_window("overlay-1");
  h.states.get<PendingCapture>().insert(0, "x");
  auto a = h.call("finish_region", {{"dataUrl", "data:image/png;base64,QQ=="}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(a.value.is_null());
  EXPECT_TRUE(h.shell.events().empty());
  EXPECT_FALSE(overlays_left());
  EXPECT_TRUE(h.states.get<PendingCapture>().empty());
  EXPECT_FALSE(flags().region_active.load());
}

TEST_F(Session, FinishRegionCoordsSendsTheRectangleAndEndsTheSession) {
  running_session(false);
  // 4294967295 is the largest 32-bit unsigned value. It must come through unchanged, neither
  // turned negative nor cut to a monitor's size.
  auto a = h.call("finish_region_coords", {{"id", 1}, {"x", 10}, {"y", 20}, {"w", 300}, {"h", 4294967295u}});
  ASSERT_TRUE(a.ok) << a.error;
  auto ev = h.shell.events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].name, "region-coords");
  EXPECT_EQ(ev[0].payload, (Json{{"id", 1}, {"x", 10}, {"y", 20}, {"w", 300}, {"h", 4294967295u}}));
  // Main was hidden at the start, but a delivered rectangle brings it up just as an image does.
  EXPECT_EQ(calls_on_main(), (std::vector<std::string>{"show main", "focus main"}));
  EXPECT_FALSE(overlays_left());
  EXPECT_TRUE(h.states.get<PendingCapture>().empty());
  EXPECT_FALSE(flags().region_active.load());
}

TEST_F(Session, FinishRegionCoordsRefusesNegativeOrFractionalNumbersAndChangesNothing) {
  running_session(true);
  // The rows fail in turn on a negative number, a fraction, a value one above the 32-bit maximum,
  // and a missing h. A value that wrapped would turn 4294967296 into 0 and go unnoticed.
  const Json bad[] = {
      {{"id", 0}, {"x", -1}, {"y", 0}, {"w", 5}, {"h", 5}},
      {{"id", 0}, {"x", 0}, {"y", 0.5}, {"w", 5}, {"h", 5}},
      {{"id", 0}, {"x", 0}, {"y", 0}, {"w", 5}, {"h", 4294967296u}},
      {{"id", 0}, {"x", 0}, {"y", 0}, {"w", 5}},
  };
  for (const auto& args : bad) {
    auto a = h.call("finish_region_coords", args);
    ASSERT_FALSE(a.ok) << args.dump();
    EXPECT_TRUE(a.error.starts_with("invalid args `")) << a.error;
  }
  EXPECT_TRUE(h.shell.events().empty());
  EXPECT_TRUE(flags().region_active.load());
  EXPECT_TRUE(overlays_left());
  EXPECT_FALSE(h.states.get<PendingCapture>().empty());
  // Main was not even shown or focused, so a refused rectangle leaves the selection on screen
  // undisturbed.
  EXPECT_TRUE(calls_on_main().empty());
}

TEST_F(Session, CancelBringsMainBackOnlyWhenItWasVisible) {
  for (bool visible : {false, true}) {
    SCOPED_TRACE(visible ? "visible at the start" : "hidden at the start");
    test::CommandHarness hh;
    manage_region(hh.states);
    register_commands(hh.dispatcher);
    hh.shell.add_window("main", visible);
    // Has to come before main is hidden below. The visibility is recorded here, and reading it
    // later would give hidden in both rounds.
    begin_region_session(hh.shell, hh.states);
    (void)hh.shell.window_hide("main");  // hide-on-capture hid it
    hh.shell.add_window("overlay-0");
    hh.shell.add_window("overlay-1");
    hh.states.get<PendingCapture>().insert(0, "x");
    auto a = hh.call("cancel_region");
    ASSERT_TRUE(a.ok);
    EXPECT_TRUE(a.value.is_null());
    // In the visible round main was hidden in between, so it is visible now only because
    // cancelling showed it again. In the hidden round it must stay as it is.
    EXPECT_EQ(hh.shell.window_is_visible("main").value(), visible);
    EXPECT_TRUE(hh.shell.events().empty());
    EXPECT_TRUE(hh.states.get<PendingCapture>().empty());
    auto progress = hh.call("region_in_progress");
    EXPECT_EQ(progress.value, Json(false));
    for (auto& l : hh.shell.window_labels()) {
      if (is_overlay_label(l)) EXPECT_FALSE(hh.shell.window_is_visible(l).value()) << l;
    }
    // Several overlays cancelling at once do no harm.
    EXPECT_TRUE(hh.call("cancel_region").ok);
  }
}

TEST_F(Session, RegionInProgressFollowsTheSession) {
  h.shell.add_window("main");
  EXPECT_EQ(h.call("region_in_progress").value, Json(false));
  begin_region_session(h.shell, h.states);
  EXPECT_EQ(h.call("region_in_progress").value, Json(true));
  // Ends the session by a direct call, without a command, and the command that reports progress
  // must see the same flag.
  end_region_session(h.shell, h.states);
  EXPECT_EQ(h.call("region_in_progress").value, Json(false));
}

// Two harnesses side by side show that the session's flags live in the states object and not in
// globals.
TEST_F(Session, EachStatesInstanceHasFlagsOfItsOwn) {
  test::CommandHarness other;
  manage_region(other.states);
  register_commands(other.dispatcher);
  other.shell.add_window("main");
  // Changes only the fixture's harness: it starts a text session there, so a shared text mode
  // would show up in the other one.
  running_session(true, true);
  ASSERT_TRUE(h.call("set_hide_on_capture", {{"value", false}}).ok);
  EXPECT_EQ(h.call("region_in_progress").value, Json(true));
  EXPECT_EQ(other.call("region_in_progress").value, Json(false));
  // Still at its starting value, although the setting was just turned off in the first harness.
  EXPECT_TRUE(other.states.get<RegionSession>().hide_on_capture.load());
  EXPECT_FALSE(other.states.get<RegionSession>().region_text_mode.load());
  // Ending the other's (absent) session leaves this one running.
  EXPECT_TRUE(other.call("cancel_region").ok);
  EXPECT_EQ(h.call("region_in_progress").value, Json(true));
}

TEST_F(Session, PendingCaptureAnswersOnlyTheExactKey) {
  h.states.get<PendingCapture>().insert(1, "data:image/png;base64,AAAA");
  EXPECT_EQ(h.call("get_pending_capture", {{"id", "1"}}).value, Json("data:image/png;base64,AAAA"));
  // The key is compared as text with the decimal index. Parsing it as a number would let "01" or "
  // 1" find the screen stored under 1.
  for (const char* id : {"01", "0", " 1", "1 ", ""}) {
    auto a = h.call("get_pending_capture", {{"id", id}});
    // An unknown key is a normal answer of null, whereas the numeric id further down is a mistyped
    // argument and fails.
    ASSERT_TRUE(a.ok);
    EXPECT_TRUE(a.value.is_null()) << '"' << id << '"';
  }
  auto a = h.call("get_pending_capture", {{"id", 1}});
  EXPECT_FALSE(a.ok);
}

TEST_F(Session, BeginningAgainKeepsTheVisibilityButTakesTheNewerMode) {
  h.shell.add_window("main", true);
  flags().region_text_requested.store(false);
  begin_region_session(h.shell, h.states);
  EXPECT_TRUE(flags().main_was_visible.load());
  EXPECT_FALSE(flags().region_text_mode.load());
  (void)h.shell.window_hide("main");
  flags().region_text_requested.store(true);
  // Main is hidden by now and the session is still active. Reading the visibility again would
  // record false, and cancelling would then leave a window hidden that the user had open.
  begin_region_session(h.shell, h.states);
  EXPECT_TRUE(flags().main_was_visible.load()) << "the running session's visibility stays";
  EXPECT_TRUE(flags().region_text_mode.load()) << "the newer request decides text or image";
}

TEST_F(Session, VisibilityIsTakenAsTrueWithoutAMainWindow) {
  // With no window to ask, visible is the value assumed, so the start of the session does not
  // fail.
  begin_region_session(h.shell, h.states);
  EXPECT_TRUE(flags().main_was_visible.load());
}

TEST_F(Session, OpenRegionOverlayChecksItsArgumentsAndNeedsTheMainWindow) {
  // There is no main window in this test, yet the errors name the argument, so arguments are
  // checked before the window is looked up.
  EXPECT_TRUE(h.call("open_region_overlay", {{"coords", false}}).error.starts_with("invalid args `legacy`"));
  EXPECT_TRUE(h.call("open_region_overlay", {{"legacy", true}}).error.starts_with("invalid args `coords`"));
  // The optional text flag may be missing or null, but a number is not taken as a boolean.
  EXPECT_TRUE(h.call("open_region_overlay", {{"legacy", true}, {"coords", false}, {"text", 1}})
                  .error.starts_with("invalid args `text`"));
  // Coordinates with text are not a text request.
  auto a = h.call("open_region_overlay", {{"legacy", false}, {"coords", true}, {"text", true}});
  EXPECT_EQ(a.error, "no se encontró la ventana principal");
  // Coordinates win over text. The flag is false although text was true in the call.
  EXPECT_FALSE(flags().region_text_requested.load());
  EXPECT_FALSE(flags().region_active.load());
  a = h.call("open_region_overlay", {{"legacy", false}, {"coords", false}, {"text", true}});
  // The kind of request is stored before the main window is looked up, so it changes even though
  // this call fails too.
  EXPECT_TRUE(flags().region_text_requested.load());
  a = h.call("open_region_overlay", {{"legacy", false}, {"coords", false}, {"text", nullptr}});
  // Null counts as false and overwrites the true left by the previous call, so an old text request
  // does not carry over.
  EXPECT_FALSE(flags().region_text_requested.load());
  EXPECT_FALSE(flags().overlay_opening.load()) << "every way out clears the opening flag";
}

TEST_F(Session, OpenRegionOverlayWithoutMonitorsStartsNothing) {
  // With main present the command gets past the window check and fails on the empty monitor list
  // instead, before any session begins or overlay is built.
  h.shell.add_window("main");
  auto a = h.call("open_region_overlay", {{"legacy", true}, {"coords", false}});
  EXPECT_EQ(a.error, "no se encontraron monitores");
  EXPECT_FALSE(flags().region_active.load());
  EXPECT_FALSE(flags().overlay_opening.load());
  EXPECT_TRUE(h.shell.built().empty());
}

TEST_F(Session, CopyTextWritesAnyTextIncludingTheEmptyOne) {
  // Text that is already there makes an ignored empty write visible, since the clipboard would
  // still hold "before".
  h.shell.clipboard_text = "before";
  auto a = h.call("copy_text", {{"text", ""}});
  ASSERT_TRUE(a.ok);
  EXPECT_TRUE(a.value.is_null());
  EXPECT_EQ(h.shell.clipboard_text, "");
  ASSERT_TRUE(h.call("copy_text", {{"text", "Región ✓"}}).ok);
  EXPECT_EQ(h.shell.clipboard_text, "Región ✓");
  EXPECT_FALSE(h.call("copy_text", {{"text", 3}}).ok);
}

TEST_F(Session, HideOnCaptureStartsTrueAndOnlyTakesABoolean) {
  EXPECT_TRUE(flags().hide_on_capture.load());
  // Neither 1 nor the string "false" is converted. The starting value is true, so a string read as
  // false would be noticed by the check below.
  EXPECT_FALSE(h.call("set_hide_on_capture", {{"value", 1}}).ok);
  EXPECT_FALSE(h.call("set_hide_on_capture", {{"value", "false"}}).ok);
  EXPECT_TRUE(flags().hide_on_capture.load()) << "a refused call changes nothing";
  EXPECT_TRUE(h.call("set_hide_on_capture", {{"value", false}}).ok);
  EXPECT_FALSE(flags().hide_on_capture.load());
  // Setting it back shows that the command stores the value it is given and does not merely switch
  // hiding off.
  EXPECT_TRUE(h.call("set_hide_on_capture", {{"value", true}}).ok);
  EXPECT_TRUE(flags().hide_on_capture.load());
}

}  // namespace
}  // namespace cvl::region
