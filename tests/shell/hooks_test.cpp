// The setup, window-event and second-launch hooks against a recording shell.
#include <gtest/gtest.h>

#include "app/hooks.hpp"
#include "region/region.hpp"
#include "support/fake_shell.hpp"

namespace cvl::app {
namespace {

// Either reason is enough to keep main hidden: the exact argument --autostart anywhere in argv, or
// a fresh marker. The comparison is case-sensitive, so --Autostart still shows the window.
TEST(SetupHook, ShowsMainUnlessTheLaunchIsHiddenAndAlwaysConsumesTheMarker) {
  struct Case {
    std::vector<std::string> argv;
    // What the marker callback answers to the hook.
    bool marker_fresh;
    bool shown;
  } cases[] = {
      {{"/usr/bin/corvalinth"}, false, true},
      {{"/usr/bin/corvalinth", "--autostart"}, false, false},
      {{"/usr/bin/corvalinth", "x", "--autostart"}, false, false},
      {{"--autostart"}, false, false},  // the program path counts too
      {{"/usr/bin/corvalinth", "--Autostart"}, false, true},
      {{"/usr/bin/corvalinth"}, true, false},
      {{"/usr/bin/corvalinth", "--autostart"}, true, false},
  };
  for (const auto& c : cases) {
    test::FakeShell shell;
    // Main starts hidden, so it can be visible afterwards only if the hook showed it.
    shell.add_window("main", false);
    int consumed = 0, opened = 0;
    std::string title;
    // The callbacks are given by position: consume the marker and tell whether it was fresh, set
    // the title, open the store. They count their calls so that a skipped or repeated step shows.
    SetupActions act{[&] {
                       ++consumed;
                       return c.marker_fresh;
                     },
                     [&](const std::string& t) { title = t; }, [&] { ++opened; }};
    setup_hook(shell, c.argv, act);
    // Holds for the --autostart rows too. If the hook tested the argument first and stopped there,
    // the marker would stay unconsumed.
    EXPECT_EQ(consumed, 1);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(title, "Corvalinth Screen Capture 1.7.0");
    EXPECT_EQ(*shell.window_is_visible("main"), c.shown) << c.argv.back() << " " << c.marker_fresh;
    // Passes with no calls, as in the hidden launches, and fails if the hook does anything besides
    // showing main, such as focusing it.
    for (const auto& call : shell.calls()) EXPECT_TRUE(call == "show main") << call;
  }
}

TEST(SetupHook, WithoutMainOnlyTheMarkerAndTheStoreAreHandled) {
  test::FakeShell shell;
  int consumed = 0, opened = 0;
  bool titled = false;
  // The comma expression counts the call and then answers false, meaning no fresh marker. Nothing
  // asks for a hidden launch here, so the empty call list comes from main being absent.
  setup_hook(shell, {"/x"}, {[&] { return ++consumed, false; }, [&](const std::string&) { titled = true; },
                             [&] { ++opened; }});
  EXPECT_EQ(consumed, 1);
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(titled);
  EXPECT_TRUE(shell.calls().empty());
}

// True means the request was dealt with by hiding the window, false that the window may close. For
// the other labels the hook only answers and makes no call on the shell, as the single recorded
// call shows.
TEST(WindowEvents, CloseOfMainHidesItOtherWindowsClose) {
  test::FakeShell shell;
  shell.add_window("main", true);
  EXPECT_TRUE(on_close_requested(shell, "main"));
  EXPECT_FALSE(*shell.window_is_visible("main"));
  EXPECT_FALSE(on_close_requested(shell, "countdown"));
  EXPECT_FALSE(on_close_requested(shell, "overlay-0"));
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"hide main"}));
}

// Starts in the middle of a selection: it is active, main was visible before it and is hidden now,
// so bringing main back can be observed. The two pointers refer to objects held by states and are
// valid as long as the fixture is.
struct RegionFixture : ::testing::Test {
  test::FakeShell shell;
  States states;
  region::PendingCapture* pending = nullptr;
  region::RegionSession* session = nullptr;
  void SetUp() override {
    // The states have to be registered before get can find them.
    region::manage_states(states);
    pending = &states.get<region::PendingCapture>();
    session = &states.get<region::RegionSession>();
    session->region_active = true;
    session->main_was_visible = true;
    shell.add_window("main", false);
  }
};

// The end of a selection needs an overlay label, no other overlay open and at least one pending
// screen. Each step leaves one of these unmet and expects the session to stay active.
TEST_F(RegionFixture, NothingHappensWhileOtherOverlaysLiveOrTheTableIsEmpty) {
  shell.add_window("overlay-1");
  pending->insert(0, "data:image/png;base64,AAAA");
  on_window_destroyed(shell, states, "overlay-0");  // overlay-1 still open
  EXPECT_TRUE(session->region_active);
  EXPECT_FALSE(pending->empty());
  EXPECT_TRUE(shell.calls().empty());

  pending->clear();  // ended through its commands: the table is already empty
  on_window_destroyed(shell, states, "overlay-1");
  EXPECT_TRUE(session->region_active);
  EXPECT_TRUE(shell.calls().empty());

  pending->insert(0, "x");
  on_window_destroyed(shell, states, "overlay");  // not an overlay label
  on_window_destroyed(shell, states, "countdown");
  EXPECT_TRUE(session->region_active);
  EXPECT_FALSE(pending->empty());
}

TEST_F(RegionFixture, LastOverlayGoneWithScreensPendingEndsTheSelection) {
  pending->insert(0, "x");
  pending->insert(1, "y");
  // Ending the selection empties the table but must leave this counter alone, so it gets a value
  // that a reset would change.
  pending->session_counter = 7;
  on_window_destroyed(shell, states, "overlay-1");
  EXPECT_FALSE(session->region_active);
  EXPECT_TRUE(pending->empty());
  EXPECT_EQ(pending->session_counter.load(), 7u);
  EXPECT_TRUE(*shell.window_is_visible("main")) << "main was visible when the selection began";
  // The whole list is compared, so the order counts: main is shown first and focused after.
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"show main", "focus main"}));
}

// The selection ends as usual, but main returns only if it was visible at the start. The
// destruction of overlay-3 changes nothing while overlay-12 is listed; once that one is closed and
// reported, the session ends and the table is emptied.
TEST_F(RegionFixture, MainStaysHiddenWhenItWasHiddenAtTheStart) {
  session->main_was_visible = false;
  pending->insert(0, "x");
  shell.add_window("overlay-12");
  on_window_destroyed(shell, states, "overlay-3");
  EXPECT_TRUE(session->region_active) << "overlay-12 is still open";
  EXPECT_FALSE(pending->empty());
  // overlay-12 now goes too (it was still listed when the first went).
  shell.window_close("overlay-12");
  on_window_destroyed(shell, states, "overlay-12");
  EXPECT_FALSE(session->region_active);
  EXPECT_TRUE(pending->empty());
  EXPECT_FALSE(*shell.window_is_visible("main"));
}

// Without a main window the hook does nothing and does not fail. With one, the exact sequence is
// checked: show, unminimize, then focus.
TEST(SecondInstance, BringsMainForwardInOrder) {
  test::FakeShell shell;
  on_second_instance(shell);
  EXPECT_TRUE(shell.calls().empty());
  shell.add_window("main", false);
  on_second_instance(shell);
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
}

}  // namespace
}  // namespace cvl::app
