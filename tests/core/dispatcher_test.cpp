/*
 * Checks how commands are looked up, run and answered, mostly through a harness that sends a name
 * with arguments and hands back what was replied. A handler answers through a Reply object or
 * returns a result that becomes the reply; the tests hold that a known command gets one answer
 * even when its handler throws, stays silent or answers twice. They also pin the table of names
 * and run modes, the exact error texts of the argument reader and the replacement of bad UTF-8.
 * Tests that dispatch build their own harness, so handlers registered in one don't reach another.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "support/command_harness.hpp"

namespace cvl {
namespace {

using test::CommandHarness;

TEST(CommandTable, HasEightyOneDistinctNamesWithTheirRunModes) {
  auto table = command_table();
  ASSERT_EQ(table.size(), 81u);
  std::set<std::string_view> names;
  // One counter per run mode. The conditional in the loop selects the counter itself, and the ++
  // after it then raises that one; 30 + 18 + 33 makes up the 81.
  int main = 0, task = 0, pool = 0;
  for (const auto& c : table) {
    names.insert(c.name);
    // The length bounds of 8 and 22 go with the 7- and 23-character names that the next test
    // expects to be refused.
    EXPECT_GE(c.name.size(), 8u) << c.name;
    EXPECT_LE(c.name.size(), 22u) << c.name;
    (c.mode == RunMode::Main ? main : c.mode == RunMode::Task ? task : pool)++;
  }
  // The set drops duplicates, so a repeated name would make it smaller than the table.
  EXPECT_EQ(names.size(), 81u);
  EXPECT_EQ(main, 30);
  EXPECT_EQ(task, 18);
  EXPECT_EQ(pool, 33);
  // A few modes that are easy to get wrong.
  EXPECT_EQ(find_command("set_native_theme")->mode, RunMode::Task);
  EXPECT_EQ(find_command("set_hide_on_capture")->mode, RunMode::Main);
  EXPECT_EQ(find_command("history_remove")->mode, RunMode::Task);
  EXPECT_EQ(find_command("native_ocr_engine")->mode, RunMode::Main);
  EXPECT_EQ(find_command("lan_send")->mode, RunMode::Pool);
}

TEST(Dispatcher, UnknownNamesAreNotRecognisedAndNothingRuns) {
  CommandHarness h;
  // Atomic because a handler may run on a thread other than the test's, depending on its run mode.
  std::atomic<int> ran{0};
  for (const auto& c : command_table()) {
    // Each known name gets a counting handler, so a lookup that matched too loosely would be seen
    // in ran, whichever command it hit.
    h.dispatcher.on(c.name, [&](Ctx&, Args&, Reply r) { ++ran; r.ok(); });
  }
  // Near misses of real names: empty, other case, a trailing blank, a letter missing, a bare
  // prefix, and lengths just outside the table's bounds.
  for (std::string name : {"", "QUIT_APP", "quit_app ", "quit_ap", "quit", "copy_tex",
                           "aaaaaaa", "aaaaaaaaaaaaaaaaaaaaaaa", "screen_capture_allowedx"}) {
    auto a = h.call(name);
    EXPECT_FALSE(a.recognised) << name;
    EXPECT_EQ(a.error, "Command " + name + " not found");
  }
  EXPECT_EQ(ran.load(), 0);
}

TEST(Dispatcher, EachNameReachesItsOwnHandlerExactlyOnce) {
  CommandHarness h;
  for (const auto& c : command_table()) {
    std::string n(c.name);
    // n is captured by copy, so each handler keeps its own name after the loop has moved on. It
    // compares that with the command it was called for, which would reveal two names sharing a
    // handler.
    h.dispatcher.on(c.name, [n](Ctx&, Args& a, Reply r) {
      EXPECT_EQ(a.command(), n);
      r.ok(Json(n));
    });
  }
  for (const auto& c : command_table()) {
    auto a = h.call(std::string(c.name));
    ASSERT_TRUE(a.recognised);
    EXPECT_TRUE(a.ok) << c.name;
    EXPECT_EQ(a.value, Json(std::string(c.name)));
    EXPECT_EQ(a.replies, 1) << c.name;
  }
}

TEST(Dispatcher, UnbuiltHandlersAnswerTheNotAvailableText) {
  CommandHarness h;
  // The test registers nothing for lan_start. A known name without a working handler still has to
  // be answered, with a fixed text that differs from the "not found" one.
  auto a = h.call("lan_start", {{"name", "x"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, kNotAvailableText);
}

TEST(Dispatcher, HandlerExceptionBecomesTheOneReply) {
  CommandHarness h;
  // The handler's Reply is destroyed unanswered while the exception unwinds, so two causes for a
  // rejection meet here. Only one reply may go out, and it has to carry the exception's text.
  h.dispatcher.on("copy_text", [](Ctx&, Args&, Reply) -> void { throw std::runtime_error("boom"); });
  auto a = h.call("copy_text", {{"text", "x"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.replies, 1);
  EXPECT_NE(a.error.find("boom"), std::string::npos);
}

TEST(Dispatcher, DroppedReplyIsRejectedNotLost) {
  CommandHarness h;
  // The Reply goes away without an answer when the handler returns. That has to turn into a
  // rejection, or the caller would wait for ever.
  h.dispatcher.on("close_countdown", [](Ctx&, Args&, Reply) {});
  auto a = h.call("close_countdown");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.replies, 1);
}

TEST(Dispatcher, SecondAnswerIsDropped) {
  CommandHarness h;
  // The first answer settles the call. Later ones are ignored whether they are of the same kind or
  // an error.
  h.dispatcher.on("copy_text", [](Ctx&, Args&, Reply r) {
    r.ok(Json(1));
    r.ok(Json(2));
    r.err("late");
  });
  auto a = h.call("copy_text", {{"text", "x"}});
  EXPECT_EQ(a.replies, 1);
  EXPECT_EQ(a.value, Json(1));
}

TEST(Dispatcher, PendingBlockingTaskDoesNotDelayMainThreadCommands) {
  CommandHarness h;
  std::atomic<bool> release{false};
  // Stays blocked until the test sets release, as a dialog does that waits for the user.
  h.dispatcher.on("native_dialog", [&](Ctx&, Args&, Reply r) {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    r.ok(Json("ok"));
  });
  h.dispatcher.on_value("region_in_progress", [](Ctx&, Args&) -> Result<Json> { return Json(false); });
  auto slow = std::make_shared<std::atomic<int>>(0);
  // Counts answers of either kind. The blocking command goes straight to dispatch with this sink,
  // because h.call hands back a finished answer and this one must stay open for now.
  struct Sink : ReplySink {
    std::shared_ptr<std::atomic<int>> n;
    void resolve(const Json&) override { ++*n; }
    void reject(const std::string&) override { ++*n; }
  };
  auto sink = std::make_shared<Sink>();
  sink->n = slow;
  ASSERT_TRUE(h.dispatcher.dispatch("native_dialog", Json::object(), Reply(sink)));
  auto t0 = std::chrono::steady_clock::now();
  auto a = h.call("region_in_progress");
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_TRUE(a.ok);
  // Still 0 shows that the first command was pending when the second one was answered, so the
  // short time below wasn't luck of order.
  EXPECT_EQ(slow->load(), 0);
  EXPECT_LT(took, std::chrono::seconds(1));
  release = true;
  // Polls for at most 500 times 10 ms, about five seconds, so a lost reply fails the check below
  // and doesn't hang the run.
  for (int i = 0; i < 500 && slow->load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(slow->load(), 1);
}

// The argument reader: one table over kinds, values and the exact texts.
struct ArgCase {
  // Has to be one of the commands that the test below registers a handler for.
  const char* name;
  Json args;
  bool ok;
  const char* expect;  // value dump when ok, error text when not
};

class ArgKinds : public testing::TestWithParam<ArgCase> {};

TEST_P(ArgKinds, ReadsOrRefusesWithTheExactText) {
  CommandHarness h;
  // Each handler here reads its arguments as one type and echoes them, so the reply shows what the
  // reader made of the JSON. Real command names are used because others aren't recognised. CVL_TRY
  // leaves the handler with the reader's error, which then becomes the reply.
  h.dispatcher.on_value("set_capture_delay", [](Ctx&, Args& a) -> Result<Json> {
    auto v = CVL_TRY(a.get<std::uint32_t>("seconds"));
    return Json(v);
  });
  h.dispatcher.on_value("copy_text", [](Ctx&, Args& a) -> Result<Json> {
    auto v = CVL_TRY(a.get<std::string>("text"));
    return Json(v);
  });
  h.dispatcher.on_value("send_webhook", [](Ctx&, Args& a) -> Result<Json> {
    auto url = CVL_TRY(a.get<std::string>("url"));
    // An optional argument may be absent or null, and both read as no value. A value of the wrong
    // type is still refused.
    auto img = CVL_TRY(a.opt<std::string>("image"));
    return Json(url + "|" + (img ? *img : "<none>"));
  });
  h.dispatcher.on_value("lan_set_pending", [](Ctx&, Args& a) -> Result<Json> {
    auto v = CVL_TRY(a.get<std::uint64_t>("n"));
    return Json(v);
  });
  h.dispatcher.on_value("existing_paths", [](Ctx&, Args& a) -> Result<Json> {
    auto v = CVL_TRY(a.get<std::vector<std::string>>("paths"));
    return Json(v);
  });
  h.dispatcher.on_value("flow_http_request", [](Ctx&, Args& a) -> Result<Json> {
    // The map's values have to be strings too: the number 1 under "X" is refused with the text for
    // that element.
    auto v = CVL_TRY(a.opt<std::map<std::string, std::string>>("headers"));
    return v ? Json(*v) : Json("<none>");
  });
  h.dispatcher.on_value("finish_region", [](Ctx&, Args& a) -> Result<Json> {
    auto v = CVL_TRY(a.opt<double>("scale"));
    return v ? Json(*v) : Json("<none>");
  });
  h.dispatcher.on_value("mcp_set_tools", [](Ctx&, Args& a) -> Result<Json> {
    // Reading as Json accepts any value, null included, so null is not the same as a missing key
    // here.
    return CVL_TRY(a.get<Json>("tools"));
  });
  const auto& c = GetParam();
  auto a = h.call(c.name, c.args);
  ASSERT_TRUE(a.recognised);
  EXPECT_EQ(a.replies, 1);
  if (c.ok) {
    EXPECT_TRUE(a.ok) << a.error;
    // Compared as dumped text, which also shows the number's type: the integer 2 read as a double
    // comes out as 2.0.
    EXPECT_EQ(a.value.dump(), c.expect);
  } else {
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, c.expect);
  }
}

// The rows walk the edges of each type. 4294967295 fits u32 and one more doesn't, which is an
// "invalid value", as is -1; 1.5 and "3" are an "invalid type". Unknown keys such as `extra` are
// ignored, and arguments that aren't an object count as a missing key. In a list the text names
// the bad element and not the list. Cases are named by index, since command names repeat and test
// names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgKinds,
    testing::Values(
        ArgCase{"set_capture_delay", {{"seconds", 4294967295u}}, true, "4294967295"},
        ArgCase{"set_capture_delay", {{"seconds", 0}}, true, "0"},
        ArgCase{"set_capture_delay", {{"seconds", 4294967296u}}, false,
                "invalid args `seconds` for command `set_capture_delay`: invalid value: integer "
                "`4294967296`, expected u32"},
        ArgCase{"set_capture_delay", {{"seconds", -1}}, false,
                "invalid args `seconds` for command `set_capture_delay`: invalid value: integer "
                "`-1`, expected u32"},
        ArgCase{"set_capture_delay", {{"seconds", 1.5}}, false,
                "invalid args `seconds` for command `set_capture_delay`: invalid type: floating "
                "point `1.5`, expected u32"},
        ArgCase{"set_capture_delay", {{"seconds", "3"}}, false,
                "invalid args `seconds` for command `set_capture_delay`: invalid type: string "
                "\"3\", expected u32"},
        ArgCase{"set_capture_delay", Json::object(), false,
                "invalid args `seconds` for command `set_capture_delay`: command "
                "set_capture_delay missing required key seconds"},
        ArgCase{"copy_text", {{"text", nullptr}}, false,
                "invalid args `text` for command `copy_text`: invalid type: null, expected a string"},
        ArgCase{"copy_text", {{"text", 5}}, false,
                "invalid args `text` for command `copy_text`: invalid type: integer `5`, expected "
                "a string"},
        ArgCase{"copy_text", {{"text", "hola"}, {"extra", 1}}, true, "\"hola\""},
        ArgCase{"copy_text", Json::array(), false,
                "invalid args `text` for command `copy_text`: command copy_text missing required "
                "key text"},
        ArgCase{"send_webhook", {{"url", "u"}, {"image", nullptr}}, true, "\"u|<none>\""},
        ArgCase{"send_webhook", {{"url", "u"}}, true, "\"u|<none>\""},
        ArgCase{"send_webhook", {{"url", "u"}, {"image", "i"}}, true, "\"u|i\""},
        ArgCase{"send_webhook", {{"url", "u"}, {"image", false}}, false,
                "invalid args `image` for command `send_webhook`: invalid type: boolean `false`, "
                "expected a string"},
        ArgCase{"lan_set_pending", {{"n", 18446744073709551615u}}, true, "18446744073709551615"},
        ArgCase{"lan_set_pending", {{"n", -3}}, false,
                "invalid args `n` for command `lan_set_pending`: invalid value: integer `-3`, "
                "expected u64"},
        ArgCase{"existing_paths", {{"paths", {"a", "b"}}}, true, "[\"a\",\"b\"]"},
        ArgCase{"existing_paths", {{"paths", {"a", 1}}}, false,
                "invalid args `paths` for command `existing_paths`: invalid type: integer `1`, "
                "expected a string"},
        ArgCase{"flow_http_request", {{"headers", {{"X", "1"}}}}, true, "{\"X\":\"1\"}"},
        ArgCase{"flow_http_request", {{"headers", {{"X", 1}}}}, false,
                "invalid args `headers` for command `flow_http_request`: invalid type: integer "
                "`1`, expected a string"},
        ArgCase{"finish_region", {{"scale", 2}}, true, "2.0"},
        ArgCase{"finish_region", {{"scale", nullptr}}, true, "\"<none>\""},
        ArgCase{"mcp_set_tools", {{"tools", {{{"name", "x"}}}}}, true, "[{\"name\":\"x\"}]"},
        ArgCase{"mcp_set_tools", {{"tools", nullptr}}, true, "null"}),
    [](const testing::TestParamInfo<ArgCase>& i) { return std::to_string(i.index); });

TEST(Args, BytesPayloadIsRefusedWithItsText) {
  // The true marks the call's payload as raw bytes. No key can be looked up in that, and the text
  // says so instead of reporting a missing key.
  Args a("copy_text", Json(), true);
  auto r = a.get<std::string>("text");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "invalid args `text` for command `copy_text`: command copy_text expected a value for "
            "key text but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace cvl

namespace cvl {
namespace {

TEST(Reply, RecordsKeepTheirMemberOrderAndBadUtf8IsReplaced) {
  test::CommandHarness h;
  h.dispatcher.on_record("capture_primary", [](Ctx&, Args&) -> Result<OrderedJson> {
    OrderedJson o;
    o["image"] = "data:image/png;base64,";
    o["scale"] = 1.0;
    return o;
  });
  h.dispatcher.on_value("frontmost_app", [](Ctx&, Args&) -> Result<Json> {
    // The length is given as 2: the letter a and the byte 0xFF, which never occurs in UTF-8. It
    // has to arrive as U+FFFD, the bytes EF BF BD, while the rest of the string is kept.
    return Json(std::string("a\xff", 2));
  });
  auto a = h.call("capture_primary");
  EXPECT_EQ(a.text, R"({"image":"data:image/png;base64,","scale":1.0})");
  auto b = h.call("frontmost_app");
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.value, Json("a\xEF\xBF\xBD"));
}

}  // namespace
}  // namespace cvl

#include "core/utf8.hpp"

namespace cvl {
namespace {

TEST(Utf8, ValidityAndReplacementTable) {
  // prefix counts bytes, not characters: the second row has characters of 1, 2, 3 and 4 bytes, so
  // 10 in all.
  struct Case { std::string in; bool valid; std::size_t prefix; std::string replaced; };
  // Every byte of a broken sequence gets its own U+FFFD: the cut-off E2 82 gives two and the
  // surrogate three. F4 90 80 80 would be U+110000, just above the last code point, and gives
  // four. The literal "a\xff" "b" is split because the hex escape would otherwise swallow the b.
  for (const auto& c : std::vector<Case>{
           {"", true, 0, ""},
           {"añ€😀", true, 10, "añ€😀"},
           {"a\xff" "b", false, 1, "a\xEF\xBF\xBD" "b"},
           {"\xC0\xAF", false, 0, "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong
           {"\xED\xA0\x80", false, 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
           {"ok\xE2\x82", false, 2, "ok\xEF\xBF\xBD\xEF\xBF\xBD"},       // cut short
           {"\xF4\x90\x80\x80", false, 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
       }) {
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
    // For invalid input this is where the first bad sequence starts, not where it ends: "ok"
    // followed by E2 82 gives 2.
    EXPECT_EQ(valid_utf8_prefix_len(c.in), c.prefix) << c.in;
    EXPECT_EQ(to_valid_utf8(c.in), c.replaced) << c.in;
  }
}

}  // namespace
}  // namespace cvl
