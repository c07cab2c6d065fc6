// The window and application commands and the message dialog, through the real dispatcher.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

#include "app/app_commands.hpp"
#include "support/command_harness.hpp"

namespace cvl::app {
namespace {

using shell::CustomButton;
using shell::DialogReport;
using shell::NothingChosen;
using shell::SystemButton;

// Builds the whole refusal text, so the table compares complete messages and a change of wording
// shows up as a failure. The reason is the part that varies: a missing key, a wrong type or a
// number out of range.
std::string arg_error(const std::string& key, const std::string& cmd, const std::string& why) {
  return "invalid args `" + key + "` for command `" + cmd + "`: " + why;
}

struct Harness : test::CommandHarness {
  // With no presenter given, null is passed on; the cases that show dialogs supply their own and
  // play the user in it.
  explicit Harness(DialogPresenter p = nullptr) { register_application_commands(dispatcher, std::move(p)); }
};

TEST(ApplicationCommands, ArgumentChecksOfTheCommandsWithoutEffect) {
  Harness h;
  // An empty error marks a row that must succeed. The seconds rows sit on both edges of u32:
  // 4294967295 is accepted, 4294967296 and -1 are refused. The sync_file_menu rows fix the order
  // of the checks, canSave before pending before autoSave: {"pending": -1} complains about the
  // missing canSave, and 1.5 for pending is reported although autoSave is wrong too.
  struct Case {
    const char* cmd;
    Json args;
    Json answer;       // when ok
    std::string error; // when refused
  } cases[] = {
      {"set_capture_delay", {{"seconds", 0}}, nullptr, ""},
      {"set_capture_delay", {{"seconds", 4294967295u}}, nullptr, ""},
      {"set_capture_delay", {{"seconds", -1}}, nullptr,
       arg_error("seconds", "set_capture_delay", "invalid value: integer `-1`, expected u32")},
      {"set_capture_delay", {{"seconds", 2.5}}, nullptr,
       arg_error("seconds", "set_capture_delay", "invalid type: floating point `2.5`, expected u32")},
      {"set_capture_delay", {{"seconds", 4294967296u}}, nullptr,
       arg_error("seconds", "set_capture_delay", "invalid value: integer `4294967296`, expected u32")},
      {"set_has_unsaved", {{"value", true}}, nullptr, ""},
      {"set_has_unsaved", {{"value", "true"}}, nullptr,
       arg_error("value", "set_has_unsaved", "invalid type: string \"true\", expected a boolean")},
      {"set_app_language", {{"lang", ""}}, nullptr, ""},
      {"set_app_language", Json::object(), nullptr,
       arg_error("lang", "set_app_language", "command set_app_language missing required key lang")},
      {"set_dock_mode", {{"mode", ""}}, nullptr, ""},
      {"set_dock_mode", Json::object(), nullptr,
       arg_error("mode", "set_dock_mode", "command set_dock_mode missing required key mode")},
      {"mas_set_login_item", {{"enabled", false}}, nullptr, ""},
      {"mas_set_login_item", {{"enabled", nullptr}}, nullptr,
       arg_error("enabled", "mas_set_login_item", "invalid type: null, expected a boolean")},
      {"sync_file_menu", {{"canSave", true}, {"pending", 3}, {"autoSave", false}}, nullptr, ""},
      {"sync_file_menu", {{"pending", -1}}, nullptr,
       arg_error("canSave", "sync_file_menu", "command sync_file_menu missing required key canSave")},
      {"sync_file_menu", {{"canSave", true}, {"pending", 1.5}, {"autoSave", "no"}}, nullptr,
       arg_error("pending", "sync_file_menu", "invalid type: floating point `1.5`, expected u32")},
      {"sync_file_menu", {{"canSave", true}, {"pending", 1}}, nullptr,
       arg_error("autoSave", "sync_file_menu", "command sync_file_menu missing required key autoSave")},
      {"request_screen_capture", {{"anything", 1}}, true, ""},
      {"screen_capture_allowed", Json::object(), true, ""},
      {"open_screen_settings", Json::object(), nullptr, ""},
      {"bring_to_front", Json::object(), nullptr, ""},
  };
  for (const auto& c : cases) {
    auto a = h.call(c.cmd, c.args);
    // Checked for refused calls as well: one call gets exactly one reply, whether it is an answer
    // or an error.
    EXPECT_EQ(a.replies, 1) << c.cmd;
    if (c.error.empty()) {
      EXPECT_TRUE(a.ok) << c.cmd << " " << c.args.dump() << ": " << a.error;
      EXPECT_EQ(a.value, c.answer) << c.cmd;
    } else {
      EXPECT_FALSE(a.ok) << c.cmd << " " << c.args.dump();
      EXPECT_EQ(a.error, c.error);
    }
  }
  // One check for the whole table: the harness is shared by all rows, so a window call made by any
  // of them would still be in the list.
  EXPECT_TRUE(h.shell.calls().empty()) << "no window was touched";
}

TEST(ApplicationCommands, ShowMainWindowShowsRestoresAndFocusesInThatOrder) {
  Harness h;
  // Run before the window exists: a missing main window is answered as success, not as an error.
  auto none = h.call("show_main_window");
  EXPECT_TRUE(none.ok);
  EXPECT_TRUE(h.shell.calls().empty()) << "no window main: nothing happens";
  h.shell.add_window("main", false);
  auto a = h.call("show_main_window");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, Json(nullptr));
  // The list is compared as a whole, so an extra call or a changed order fails as well as a
  // missing one.
  EXPECT_EQ(h.shell.calls(), (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
  EXPECT_TRUE(*h.shell.window_is_visible("main"));
}

TEST(ApplicationCommands, QuitEndsWithCodeZeroAndRestartIsNeverAnswered) {
  Harness h;
  // Quitting, unlike restarting, does answer its caller: the reply is a null value, and the exit
  // code is recorded by the fake shell.
  auto q = h.call("quit_app");
  EXPECT_TRUE(q.ok);
  EXPECT_EQ(q.value, Json(nullptr));
  EXPECT_EQ(h.shell.exit_code, 0);
  auto r = h.call("restart_app", Json::object(), 2000);
  EXPECT_EQ(h.shell.restarts, 1);
  EXPECT_FALSE(r.ok) << "the fake shell returns, so the call ends without an answer";
}

TEST(NativeDialog, LevelsAndButtonSets) {
  using O = std::optional<std::string>;
  // The kind is matched exactly: "Warning" with a capital falls back to Info, as does an empty
  // kind, while "error" shows as Warning. The alternative button needs both other labels: with ok
  // and alt but no cancel, the list is just {"Sí"}. Without ok the list is empty, even if alt and
  // cancel are given. A label that is present but empty still makes a button, so it differs from
  // an absent one.
  struct Case {
    std::string kind;
    O ok, alt, cancel;
    shell::DialogLevel level;
    std::vector<std::string> buttons;
  } cases[] = {
      {"info", {}, {}, {}, shell::DialogLevel::Info, {}},
      {"warning", {}, "Otra", "No", shell::DialogLevel::Warning, {}},  // no ok: system OK only
      {"error", "Sí", {}, {}, shell::DialogLevel::Warning, {"Sí"}},
      {"Warning", "Sí", "Otra", {}, shell::DialogLevel::Info, {"Sí"}},  // no cancel: alt hidden
      {"", "Guardar", {}, "Cancelar", shell::DialogLevel::Info, {"Guardar", "Cancelar"}},
      {"warning", "Guardar", "Instalar", "Cancelar", shell::DialogLevel::Warning,
       {"Guardar", "Instalar", "Cancelar"}},
      {"info", "", {}, {}, shell::DialogLevel::Info, {""}},
  };
  for (const auto& c : cases) {
    auto s = dialog_def("t", "b", c.kind, c.ok, c.alt, c.cancel);
    EXPECT_EQ(s.level, c.level) << c.kind;
    EXPECT_EQ(s.buttons, c.buttons) << c.kind;
  }
}

TEST(NativeDialog, ChoiceIndexComparesOkLabelFirst) {
  using O = std::optional<std::string>;
  // System buttons map by meaning, with Yes as ok and No as alt. Custom buttons map by label: when
  // ok and alt are both "Sí", ok wins; "No" matches neither "Sí" nor "Otra" and reads as cancel. A
  // dialog closed without a choice is a cancel too.
  struct Case {
    DialogReport report;
    O ok, alt;
    std::string_view answer;
  } cases[] = {
      {SystemButton{SystemButton::Ok}, {}, {}, "ok"},
      {SystemButton{SystemButton::Yes}, {}, {}, "ok"},
      {SystemButton{SystemButton::No}, {}, {}, "alt"},
      {SystemButton{SystemButton::Cancel}, {}, {}, "cancel"},
      {CustomButton{"Sí"}, "Sí", {}, "ok"},
      {CustomButton{"Sí"}, "Sí", "Sí", "ok"},
      {CustomButton{"Otra"}, "Sí", "Otra", "alt"},
      {CustomButton{"No"}, "Sí", "Otra", "cancel"},
      {CustomButton{""}, "", {}, "ok"},
      {NothingChosen{}, "Sí", {}, "cancel"},
  };
  for (const auto& c : cases) EXPECT_EQ(choice_answer(choice_index(c.report, c.ok, c.alt)), c.answer);
}

TEST(NativeDialog, CommandAnswersTheChosenButtonAndChecksArgumentsInOrder) {
  std::vector<shell::MessageDialogDef> shown;
  std::mutex mu;
  // The "user" presses the button whose label is the dialog's title.
  Harness h([&](shell::MessageDialogDef def, std::function<void(DialogReport)> done) {
    {
      // The presenter runs on a worker thread, so the list is guarded while it grows.
      std::lock_guard l(mu);
      shown.push_back(def);
    }
    if (def.title == "drop") return;  // the dialog never reports: the channel closes empty
    done(CustomButton{def.title});
  });
  Json base = {{"body", "¿Salir?"}, {"kind", "warning"}, {"ok", "Salir"}, {"alt", "Guardar"}, {"cancel", "Cancelar"}};
  auto with_title = [&](const char* t) {
    Json j = base;
    j["title"] = t;
    return j;
  };
  EXPECT_EQ(h.call("native_dialog", with_title("Salir")).value, "ok");
  EXPECT_EQ(h.call("native_dialog", with_title("Guardar")).value, "alt");
  EXPECT_EQ(h.call("native_dialog", with_title("Cancelar")).value, "cancel");
  // Here the callback is destroyed without being called, and the command must still answer instead
  // of waiting forever.
  EXPECT_EQ(h.call("native_dialog", with_title("drop")).value, "cancel");
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].body, "¿Salir?");
  EXPECT_EQ(shown[0].level, shell::DialogLevel::Warning);

  // Each row names the argument that must be blamed. A missing kind and a null kind are both
  // refused, and ok may be left out but not be a number. In the last row all three values have the
  // wrong type and title is reported, because it is checked first.
  struct Bad {
    Json args;
    std::string key;
  } bad[] = {
      {{{"body", "b"}, {"kind", "info"}}, "title"},
      {{{"title", "t"}, {"body", "b"}}, "kind"},
      {{{"title", "t"}, {"body", "b"}, {"kind", nullptr}}, "kind"},
      {{{"title", "t"}, {"body", "b"}, {"kind", "info"}, {"ok", 1}}, "ok"},
      {{{"title", 5}, {"body", 1}, {"kind", 1}}, "title"},
  };
  for (const auto& b : bad) {
    auto a = h.call("native_dialog", b.args);
    EXPECT_FALSE(a.ok);
    // Just the start is compared; the reason after it differs from row to row.
    EXPECT_TRUE(a.error.starts_with("invalid args `" + b.key + "` for command `native_dialog`")) << a.error;
  }
  EXPECT_EQ(shown.size(), 4u) << "no dialog for refused arguments";
}

TEST(NativeDialog, TwoDialogsAtOnceAnswerIndependently) {
  // Each call runs on its own worker, so the dialogs may show in either order: they are told
  // apart by title, and every wait has a deadline.
  std::mutex mu;
  std::condition_variable cv;
  // Holds the callback of each dialog on show, so the test decides when, and in which order, the
  // buttons are pressed.
  std::map<std::string, std::function<void(DialogReport)>> open;
  Harness h([&](shell::MessageDialogDef def, std::function<void(DialogReport)> done) {
    std::lock_guard l(mu);
    open.emplace(def.title, std::move(done));
    cv.notify_all();
  });
  // Must stay declared after h and before drop_open. Locals are destroyed in reverse order, so
  // drop_open clears these two while they still exist, and does so before h is torn down.
  std::function<void(DialogReport)> first, second;
  // On a failed check the dialogs still open are dropped (read as cancel) before the runtime
  // joins its workers, so a failure cannot turn into a hang.
  struct DropOpen {
    std::function<void()> drop;
    ~DropOpen() { drop(); }
  } drop_open{[&] {
    std::lock_guard l(mu);
    open.clear();
    first = nullptr;
    second = nullptr;
  }};
  // A refusal becomes an "error: " text, so it shows as a wrong answer and not as a wait that runs
  // out. The promise takes one value; a second reply would throw.
  struct Sink : ReplySink {
    std::promise<Json> p;
    void resolve(const Json& v) override { p.set_value(v); }
    void reject(const std::string& m) override { p.set_value("error: " + m); }
  };
  auto s1 = std::make_shared<Sink>(), s2 = std::make_shared<Sink>();
  auto f1 = s1->p.get_future(), f2 = s2->p.get_future();
  auto args = [](const char* title) {
    return Json{{"title", title}, {"body", ""}, {"kind", "info"}, {"ok", "A"}, {"cancel", "B"}};
  };
  // Dispatched directly with a sink, because h.call hands back the finished answer and would be
  // stuck on the first dialog before the second could start.
  ASSERT_TRUE(h.dispatcher.dispatch("native_dialog", args("first"), Reply(s1)));
  ASSERT_TRUE(h.dispatcher.dispatch("native_dialog", args("second"), Reply(s2)));
  {
    // This lock lives in an inner block, so it is released before drop_open locks the same mutex
    // if a check in here fails. The condition is tested before waiting, so a notification that
    // came earlier is not missed.
    std::unique_lock l(mu);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return open.size() == 2; }))
        << "the second dialog shows while the first is still open";
    ASSERT_TRUE(open.contains("first") && open.contains("second"));
    // Moved out of the map so that the buttons can be pressed after the lock is released.
    first = std::move(open["first"]);
    second = std::move(open["second"]);
    open.clear();
  }
  // The exchange leaves second null, and the callback itself is gone at the end of the statement.
  // "B" is the cancel label.
  std::exchange(second, nullptr)(CustomButton{"B"});
  ASSERT_EQ(f2.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(f2.get(), "cancel");
  // A timeout is the expected result: the answer to the second dialog must not have completed the
  // first one.
  EXPECT_EQ(f1.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  std::exchange(first, nullptr)(CustomButton{"A"});
  ASSERT_EQ(f1.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(f1.get(), "ok");
}

}  // namespace
}  // namespace cvl::app
