// The shell's own facilities (app, event, store) answered through the facility interface, as the
// bridge calls them once the window's permission set allows the operation; and the shell's
// main-thread-only methods refusing another thread.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "shell/app_config.hpp"
#include "shell/glib_loop.hpp"
#include "shell/own_facilities.hpp"
#include "shell/shell.hpp"
#include "support/fake_shell.hpp"

namespace cvl::shell {
namespace {

// One call, answered through the facility's callback.
Result<Json> call(Facility& f, const std::string& op, const Json& args = Json::object()) {
  // The callback writes to this local by reference, which is valid only because the facility
  // answers before call() returns. An operation that answered later could not be tested through
  // this helper.
  std::optional<Result<Json>> answer;
  f.call("main", op, args, [&](Result<Json> r) { answer = std::move(r); });
  EXPECT_TRUE(answer.has_value()) << op << " answered synchronously";
  // A missing answer has already been recorded as a failure above; the fallback gives the caller a
  // failed result instead of reading an empty optional.
  return answer.value_or(fail("sin respuesta"));
}

// The identity differs from the embedded configuration, so the answers must come from the object
// handed to the facility.
TEST(OwnFacilities, AppAnswersTheIdentityAndClaimsOnlyItsNames) {
  Identity id{.product_name = "Corvalinth", .version = "9.8.7", .identifier = "com.example.x"};
  auto app = make_app_facility(id);
  EXPECT_EQ(*call(*app, "app.name"), Json("Corvalinth"));
  EXPECT_EQ(*call(*app, "app.version"), Json("9.8.7"));
  EXPECT_EQ(*call(*app, "app.identifier"), Json("com.example.x"));
  EXPECT_EQ(*call(*app, "app.supportsMultipleWindows"), Json(true));
  // Only the leading number is fixed; the rest of the shell version may change.
  EXPECT_TRUE(call(*app, "app.shellVersion")->get<std::string>().starts_with("2."));
  // The window icon is the icon facility's; the shell's own app facility must not take it.
  EXPECT_FALSE(app->handles("app.defaultWindowIcon"));
  EXPECT_FALSE(app->handles("app.exit"));
}

// An emit without a target is recorded for "*", meaning every window, and emitTo for the window it
// names.
TEST(OwnFacilities, EventsGoToEveryWindowOrOneAndBadArgumentsAreRefused) {
  test::FakeShell shell;
  auto events = make_event_facility(shell);
  EXPECT_EQ(*call(*events, "event.emit", {{"event", "hello"}, {"payload", {{"n", 1}}}}), Json(nullptr));
  EXPECT_EQ(*call(*events, "event.emitTo", {{"target", "panel"}, {"event", "bye"}}), Json(nullptr));
  EXPECT_EQ(*call(*events, "event.listen", {{"event", "x"}}), Json(nullptr));
  auto sent = shell.events();
  // Three calls but two events: listen answers null and sends nothing. The assertion also guards
  // the indexing below.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].target, "*");
  EXPECT_EQ(sent[0].name, "hello");
  EXPECT_EQ(sent[0].payload, (Json{{"n", 1}}));
  EXPECT_EQ(sent[1].target, "panel");
  // emitTo was called without a payload, which reaches the window as null.
  EXPECT_EQ(sent[1].payload, Json(nullptr));
  // The target is left out. Only the start of the error is compared, so the detail after the
  // operation's name may vary.
  auto missing = call(*events, "event.emitTo", {{"event", "bye"}});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("argumentos inválidos para event.emitTo: ")) << missing.error();
}

// The calls run in order against one store, from not loaded to cleared, so each answer depends on
// the calls before it.
TEST(OwnFacilities, StoresAnswerEveryOperationWithTheirOwnTexts) {
  SettingsStores stores;
  // Drops the saves it is asked to schedule, so the changes below stay in memory.
  stores.set_scheduler([](int, std::function<void()>) {});
  auto store = make_store_facility(stores);
  const Json at{{"path", "prefs.json"}};
  // Works on a copy, so the shared path object is the same for every call.
  auto with = [&](Json extra) {
    Json a = at;
    a.update(extra);
    return a;
  };
  // Asking for a store that is not loaded answers null, while reading a key from it is an error.
  EXPECT_EQ(*call(*store, "store.getStore", at), Json(nullptr));
  auto unloaded = call(*store, "store.get", with({{"key", "a"}}));
  ASSERT_FALSE(unloaded);
  EXPECT_EQ(unloaded.error(), "almacén no cargado: prefs.json");

  EXPECT_EQ(*call(*store, "store.load", at), Json("prefs.json"));
  EXPECT_EQ(*call(*store, "store.getStore", at), Json("prefs.json"));
  // b is set before a on purpose: keys, values and entries must come back in insertion order, and
  // sorted output would fail.
  EXPECT_EQ(*call(*store, "store.set", with({{"key", "b"}, {"value", 2}})), Json(nullptr));
  EXPECT_EQ(*call(*store, "store.set", with({{"key", "a"}, {"value", "uno"}})), Json(nullptr));
  struct Case {
    const char* op;
    Json extra;
    Json answer;
  };
  // The rows are not independent: b is deleted once with true and then again with false, and the
  // length goes from 2 to 1 to 0. Moving a row changes the answers after it. Entries are built
  // with Json::array because a braced list of pairs that start with a string would become an
  // object.
  const Case cases[] = {
      {"store.get", {{"key", "a"}}, {{"exists", true}, {"value", "uno"}}},
      {"store.get", {{"key", "zz"}}, {{"exists", false}, {"value", nullptr}}},
      {"store.has", {{"key", "b"}}, true},
      {"store.keys", Json::object(), {"b", "a"}},
      {"store.values", Json::object(), {2, "uno"}},
      {"store.entries", Json::object(), Json::array({Json::array({"b", 2}), Json::array({"a", "uno"})})},
      {"store.length", Json::object(), 2},
      {"store.delete", {{"key", "b"}}, true},
      {"store.delete", {{"key", "b"}}, false},
      {"store.length", Json::object(), 1},
      {"store.clear", Json::object(), nullptr},
      {"store.length", Json::object(), 0},
  };
  for (const auto& c : cases) {
    auto r = call(*store, c.op, with(c.extra));
    ASSERT_TRUE(r) << c.op << ": " << r.error();
    EXPECT_EQ(*r, c.answer) << c.op << " " << c.extra.dump();
  }

  auto no_key = call(*store, "store.get", at);
  ASSERT_FALSE(no_key);
  EXPECT_TRUE(no_key.error().starts_with("argumentos inválidos para store.get: ")) << no_key.error();
  // An operation the facility does not know is answered with an error through the same callback,
  // so the caller still gets its reply.
  auto unknown = call(*store, "store.frobnicate", at);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "operación no disponible: store.frobnicate");
  // A path that climbs out of the data folder is refused at load, before any store exists for it.
  EXPECT_FALSE(call(*store, "store.load", {{"path", "../outside.json"}}));
}

TEST(ShellMainThreadDeathTest, MainThreadOnlyMethodsStopACallFromAnotherThread) {
  // This style runs the test binary afresh for the child process instead of continuing from a
  // plain fork, which suits a body that starts threads. The shell is built on the child's main
  // thread and called from t; the expected text is matched against the child's error output.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        GlibMainLoop loop;
        Shell shell(app_config(), loop, Hooks{}, ShellOptions{});
        std::thread t([&] { (void)shell.set_title("main", "x"); });
        t.join();
      },
      "set_title llamado fuera del hilo principal");
}

}  // namespace
}  // namespace cvl::shell
