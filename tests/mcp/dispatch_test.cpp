// JSON-RPC answers (byte-exact over HTTP), the tool result's image rule, and the relay of tool
// calls to a stand-in for the front end.
#include <gtest/gtest.h>

#include <future>

#include "mcp/dispatch.hpp"
#include "mcp_test_support.hpp"

namespace cvl::mcp::test {
namespace {

// Checks MCP request handling through HTTP exchanges with a running server, through tool calls for
// which the test plays the front end, and through direct calls to the underlying functions. A
// relayed call holds its HTTP request open, so the tests send it on another thread, wait for the
// agent-action event, answer it with mcp_action_result and then collect the response. Relay ids
// start at 1 in each harness and go up by one, and several tests rely on that. Expected answers
// are compared as whole strings with object members in sorted order.
class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override { port = m.start(); }
  // The body of the answer to one JSON-RPC text; "202" for an empty 202 answer.
  std::string rpc(const std::string& body) {
    auto raw = roundtrip(port, post(port, body));
    // The whole head is compared, so an added or reordered header makes the test fail.
    if (raw.starts_with("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n")) return "202";
    auto json_head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ";
    // Returned as text so that the failing comparison prints what the server really sent.
    if (!raw.starts_with(json_head)) return "unexpected: " + raw;
    return raw.substr(raw.find("\r\n\r\n") + 4);
  }
  // Sends a request on a thread of its own (the server blocks while the front end works).
  std::future<std::string> rpc_async(const std::string& body) {
    // The body is copied because the caller's string may be gone before the thread reads it. The
    // future's destructor waits for the thread, so dropping one while a call is pending blocks
    // until that call ends.
    return std::async(std::launch::async, [this, body] { return rpc(body); });
  }
  std::vector<cvl::test::FakeShell::Event> agent_events() {
    std::vector<cvl::test::FakeShell::Event> out;
    for (auto& e : m.h.shell.events()) {
      if (e.name == "agent-action") out.push_back(e);
    }
    return out;
  }
  McpHarness m;
  std::uint16_t port = 0;
};

TEST_F(Dispatch, HousekeepingAnswersAreByteExact) {
  const std::string server_info = R"("serverInfo":{"name":"corvalinth-screencapture","version":"1.7.0"})";
  struct Case {
    std::string request, answer;
  };
  // An "id" member makes a request, even when it is null, and it comes back with its JSON type
  // kept. The request may leave out "jsonrpc". A protocolVersion that is a string is echoed; a
  // missing one or another type gives "2025-03-26".
  const std::vector<Case> cases = {
      {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
      {R"({"method":"ping","id":null})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":"a\"b","method":"ping","params":[1]})", R"({"id":"a\"b","jsonrpc":"2.0","result":{}})"},
      {R"({"id":{"z":1,"a":[true]},"method":"ping"})", R"({"id":{"a":[true],"z":1},"jsonrpc":"2.0","result":{}})"},
      {R"({"id":1.5,"method":"ping"})", R"({"id":1.5,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize"})",
       R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-03-26",)" + server_info + "}}"},
      {R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{}}})",
       R"({"id":2,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05",)" + server_info + "}}"},
      {R"({"id":3,"method":"initialize","params":{"protocolVersion":20250326}})",
       R"({"id":3,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-03-26",)" + server_info + "}}"},
      {R"({"id":4,"method":"initialize","params":{"protocolVersion":""}})",
       R"({"id":4,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"",)" + server_info + "}}"},
      {R"({"id":5,"method":"initialize","params":"2024-11-05"})",
       R"({"id":5,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-03-26",)" + server_info + "}}"},
      {R"({"id":1,"method":"tools/list"})", R"({"id":1,"jsonrpc":"2.0","result":{"tools":[]}})"},
      {R"({"id":1,"method":"resources/list"})",
       R"({"error":{"code":-32601,"message":"method not found: resources/list"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"PING"})", R"({"error":{"code":-32601,"message":"method not found: PING"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1})", R"({"error":{"code":-32601,"message":"method not found: "},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":5})", R"({"error":{"code":-32601,"message":"method not found: "},"id":1,"jsonrpc":"2.0"})"},
      // Notifications and everything that is not an object get no answer.
      {R"({"jsonrpc":"2.0","method":"ping"})", "202"},
      {R"({"method":"nonsense"})", "202"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", "202"},
      {R"("ping")", "202"},
      {"null", "202"},
  };
  for (const auto& c : cases) EXPECT_EQ(rpc(c.request), c.answer) << c.request;
}

TEST_F(Dispatch, ToolListIsWhatTheFrontEndSetUnchanged) {
  Json tools = Json::parse(R"([{"name":"capture_screen","description":"Captura","inputSchema":{"type":"object","properties":{}}},
                               {"name":"lienzo","description":"Canvas","inputSchema":{"type":"object"}}])");
  ASSERT_TRUE(m.h.call("mcp_set_tools", {{"tools", tools}}).ok);
  // Built with dump() because parsing sorts the members: the text above has "name" first, but the
  // answer has "description" first.
  EXPECT_EQ(rpc(R"({"id":9,"method":"tools/list"})"),
            R"({"id":9,"jsonrpc":"2.0","result":{"tools":)" + tools.dump() + "}}");
  // No check of its shape.
  ASSERT_TRUE(m.h.call("mcp_set_tools", {{"tools", "whatever"}}).ok);
  EXPECT_EQ(rpc(R"({"id":9,"method":"tools/list"})"), R"({"id":9,"jsonrpc":"2.0","result":{"tools":"whatever"}})");
  // Any value is accepted for "tools", but the key itself must be there.
  EXPECT_FALSE(m.h.call("mcp_set_tools", Json::object()).ok);
}

TEST_F(Dispatch, NotificationsAndBatchesAreNeverRelayed) {
  EXPECT_EQ(rpc(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"x"}})"), "202");
  EXPECT_EQ(rpc(R"([{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"x"}}])"), "202");
  // The 202 answers alone would not show this: a call could be forwarded and still be answered at
  // once.
  EXPECT_TRUE(agent_events().empty());
}

TEST_F(Dispatch, RelayCarriesTheCallToMainAndTheAnswerBack) {
  // The response comes only after mcp_action_result below, so a direct rpc() here would block
  // until the relay limit ran out.
  auto first = rpc_async(R"({"jsonrpc":"2.0","id":"c1","method":"tools/call","params":{"name":"echo","arguments":{"b":[1,2],"a":"x"}}})");
  // The argument is the total number of events since the start, not the number of new ones, hence
  // 2 and 3 further down.
  auto events = m.wait_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "main");
  EXPECT_EQ(events[0].name, "agent-action");
  // The front end sees the relay's own id, 1, and not the client's "c1", which appears again only
  // in the HTTP answer.
  EXPECT_EQ(events[0].payload.dump(), R"({"args":{"a":"x","b":[1,2]},"id":1,"tool":"echo"})");
  // The payload is a string that holds JSON. It goes into the "text" member as a string, which is
  // why its quotes are escaped in the expected answer.
  ASSERT_TRUE(m.h.call("mcp_action_result", {{"id", 1}, {"ok", true}, {"payload", R"({"done":true})"}}).ok);
  EXPECT_EQ(first.get(),
            R"({"id":"c1","jsonrpc":"2.0","result":{"content":[{"text":"{\"done\":true}","type":"text"}],"isError":false}})");

  // The next call gets the next id; no params at all: empty name, empty object.
  auto second = rpc_async(R"({"jsonrpc":"2.0","id":2,"method":"tools/call"})");
  events = m.wait_events(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].payload.dump(), R"({"args":{},"id":2,"tool":""})");
  ASSERT_TRUE(m.h.call("mcp_action_result", {{"id", 2}, {"ok", false}, {"payload", "unknown tool: "}}).ok);
  // A tool that fails is still a JSON-RPC result, marked by isError, and not a JSON-RPC error like
  // the one for an unknown method.
  EXPECT_EQ(second.get(),
            R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"unknown tool: ","type":"text"}],"isError":true}})");

  // Arguments of any type are passed on unchanged; a name that is not a string is empty.
  auto third = rpc_async(R"({"id":3,"method":"tools/call","params":{"name":7,"arguments":[null,"s"]}})");
  events = m.wait_events(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].payload.dump(), R"({"args":[null,"s"],"id":3,"tool":""})");
  ASSERT_TRUE(m.h.call("mcp_action_result", {{"id", 3}, {"ok", true}, {"payload", "null"}}).ok);
  EXPECT_EQ(third.get(),
            R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"null","type":"text"}],"isError":false}})");
}

// The body of the answer to one JSON-RPC text sent on a thread of its own.
std::future<std::string> call_async(std::uint16_t port, const std::string& body) {
  // Both values are captured by copy, so the thread depends on nothing in the caller's scope.
  return std::async(std::launch::async, [port, body] {
    auto raw = roundtrip(port, post(port, body));
    return raw.substr(raw.find("\r\n\r\n") + 4);
  });
}

TEST(RelayTimeout, NoAnswerInTimeGivesTheTimeoutTextAndALateAnswerIsDropped) {
  // The slow limit is long: the second call (a slow carousel verb) is surely answered in time.
  McpHarness m(RelayLimits{300ms, 10s});
  auto port = m.start();
  auto t0 = std::chrono::steady_clock::now();
  // Nobody answers this call, so get() below returns only when the 300 ms limit has passed.
  auto call = call_async(port, R"({"id":1,"method":"tools/call","params":{"name":"slow"}})");
  EXPECT_EQ(call.get(), std::string(R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":")") +
                            std::string(kNoAnswerText) + R"(","type":"text"}],"isError":true}})");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);  // the (shortened) limit was waited
  // A call that times out must take its own entry out, or entries would pile up and a late answer
  // would find a waiter that has gone.
  EXPECT_TRUE(m.state().pending_calls.calls.empty());

  // The late answer finds nobody; the next call gets only its own answer.
  auto late = m.h.call("mcp_action_result", {{"id", 1}, {"ok", true}, {"payload", "late"}});
  EXPECT_TRUE(late.ok);
  // An answer nobody waits for is a success with a null value, so the front end is not told that
  // it came too late.
  EXPECT_EQ(late.value, nullptr);
  auto next = call_async(port, R"({"id":2,"method":"tools/call","params":{"name":"lienzo","arguments":{"verb":"create"}}})");
  // Waits for two because the event of the timed-out call is still in the list.
  auto events = m.wait_events(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].payload["id"], 2);
  ASSERT_TRUE(m.h.call("mcp_action_result", {{"id", 2}, {"ok", true}, {"payload", "mine"}}).ok);
  EXPECT_EQ(next.get(), R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"mine","type":"text"}],"isError":false}})");
  // A second answer to the same id is dropped too.
  EXPECT_TRUE(m.h.call("mcp_action_result", {{"id", 2}, {"ok", true}, {"payload", "again"}}).ok);
}

TEST(RelayTimeout, SlowCarouselVerbsGetTheLongLimit) {
  // Answered after 1 s: past the normal limit (300 ms), well within the slow one (6 s).
  McpHarness m(RelayLimits{300ms, 6000ms});
  auto port = m.start();
  // Sends one call, answers it late and tells from isError whether the answer was still accepted.
  // It gives back string literals, hence EXPECT_STREQ below.
  auto answer_late = [&](const std::string& args) {
    // Counted before the call is sent, so that the wait is for this call's event and not for one
    // left from an earlier round.
    auto before = m.h.shell.events().size();
    auto call = call_async(port, R"({"id":1,"method":"tools/call","params":{"name":"lienzo","arguments":)" + args + "}}");
    auto events = m.wait_events(before + 1);
    // The answer comes after 1 s, or sooner once the call has given up waiting.
    (void)call.wait_for(1s);
    // The last event belongs to this call because only one is in flight. If the call has already
    // timed out, this answer is dropped.
    m.h.call("mcp_action_result", {{"id", events.back().payload["id"]}, {"ok", true}, {"payload", "ok"}});
    return Json::parse(call.get())["result"]["isError"].get<bool>() ? "timed out" : "answered";
  };
  // "export_pdf" has 6 s, so the answer at 1 s arrives in time. "get" has 300 ms, so its future is
  // ready early and the result is already the timeout text.
  EXPECT_STREQ(answer_late(R"({"verb":"export_pdf"})"), "answered");
  EXPECT_STREQ(answer_late(R"({"verb":"get"})"), "timed out");
}

TEST_F(Dispatch, OtherRequestsWaitWhileACallIsPending) {
  auto call = rpc_async(R"({"id":1,"method":"tools/call","params":{"name":"x"}})");
  // Makes sure that the tool call is already being relayed before the ping goes out; otherwise the
  // ping could be served first.
  m.wait_events(1);
  auto ping = rpc_async(R"({"id":2,"method":"ping"})");
  // The ping needs no front end, so only the pending call can hold it back for these 200 ms. It is
  // answered as soon as that call gets its result.
  EXPECT_EQ(ping.wait_for(200ms), std::future_status::timeout);
  m.h.call("mcp_action_result", {{"id", 1}, {"ok", true}, {"payload", "{}"}});
  EXPECT_EQ(ping.get(), R"({"id":2,"jsonrpc":"2.0","result":{}})");
  call.get();
}

TEST_F(Dispatch, ActionResultArguments) {
  struct Case {
    Json args;
    std::string error;
  };
  // Each case spoils one argument and leaves the others valid, so the message must name that one.
  // A missing key and a value of the wrong kind give different texts.
  const std::vector<Case> cases = {
      {{{"ok", true}, {"payload", ""}}, "invalid args `id` for command `mcp_action_result`: command mcp_action_result missing required key id"},
      {{{"id", -1}, {"ok", true}, {"payload", ""}}, "invalid args `id` for command `mcp_action_result`: invalid value: integer `-1`, expected u64"},
      {{{"id", 1}, {"payload", ""}}, "invalid args `ok` for command `mcp_action_result`: command mcp_action_result missing required key ok"},
      {{{"id", 1}, {"ok", true}, {"payload", nullptr}}, "invalid args `payload` for command `mcp_action_result`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    auto a = m.h.call("mcp_action_result", c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, c.error);
  }
  // A well-formed id that matches no waiting call is not an error, unlike the malformed ones
  // above.
  auto nobody = m.h.call("mcp_action_result", {{"id", 424242}, {"ok", false}, {"payload", "x"}});
  EXPECT_TRUE(nobody.ok);
  EXPECT_EQ(nobody.value, nullptr);
}

// ---- The image rule and the limits, as plain functions ---------------------------------------

TEST(ToolResult, ImageRule) {
  struct Case {
    std::string payload;
    std::string content;
  };
  // Builds the expected single text item with the same helper the code offers, so these cases
  // check which form is chosen rather than how text is escaped.
  auto text = [](const std::string& t) { return text_content(t).dump(); };
  // When "_image" holds both strings, the payload becomes two items: the object without that
  // member as text, then the image. The last case nests 10,000 arrays and must come back as
  // received without exhausting the stack.
  const std::vector<Case> cases = {
      {R"({"captureId":"c-1","_image":{"data":"iVBORw0KGgo=","mimeType":"image/png"}})",
       R"([{"text":"{\"captureId\":\"c-1\"}","type":"text"},{"data":"iVBORw0KGgo=","mimeType":"image/png","type":"image"}])"},
      // The rest of the object is written compactly with sorted members; the image is not checked.
      {R"({ "z": 1, "a": {"y":2,"b":3}, "_image": {"data":"", "mimeType":"nonsense/x", "extra":1} })",
       R"([{"text":"{\"a\":{\"b\":3,\"y\":2},\"z\":1}","type":"text"},{"data":"","mimeType":"nonsense/x","type":"image"}])"},
      {R"({"_image":{"data":"AA==","mimeType":"image/jpeg"}})",
       R"([{"text":"{}","type":"text"},{"data":"AA==","mimeType":"image/jpeg","type":"image"}])"},
      // Anything short of both strings: the payload as received, "_image" included.
      {R"({"captureId":"c-1","_image":{"data":"AA=="}})", text(R"({"captureId":"c-1","_image":{"data":"AA=="}})")},
      {R"({"_image":{"data":1,"mimeType":"image/png"}})", text(R"({"_image":{"data":1,"mimeType":"image/png"}})")},
      {R"({"_image":"AA=="})", text(R"({"_image":"AA=="})")},
      {R"({"_image":null})", text(R"({"_image":null})")},
      {R"({  "x" : 1 })", text(R"({  "x" : 1 })")},
      {"null", text("null")},
      {R"([{"_image":{"data":"AA==","mimeType":"image/png"}}])", text(R"([{"_image":{"data":"AA==","mimeType":"image/png"}}])")},
      {"not json {", text("not json {")},
      {"", text("")},
      {std::string(10'000, '[') + std::string(10'000, ']'), text(std::string(10'000, '[') + std::string(10'000, ']'))},
  };
  for (const auto& c : cases) EXPECT_EQ(success_content(c.payload).dump(), c.content) << c.payload;
}

TEST(ToolResult, RelayLimits) {
  RelayLimits limits{15'000ms, 180'000ms};
  struct Case {
    std::string tool;
    Json args;
    std::chrono::milliseconds limit;
  };
  // The long limit needs the exact tool name "lienzo" and an object whose "verb" is one of the
  // slow ones, compared with case. So "Create", the number 1 and the array ["create"] all fall
  // back to 15 s, and so does a slow verb given to another tool.
  const std::vector<Case> cases = {
      {"lienzo", {{"verb", "create"}}, 180'000ms},
      {"lienzo", {{"verb", "set_page"}, {"page", 2}}, 180'000ms},
      {"lienzo", {{"verb", "export_pdf"}}, 180'000ms},
      {"lienzo", {{"verb", "get"}}, 15'000ms},
      {"lienzo", {{"verb", "Create"}}, 15'000ms},
      {"lienzo", {{"verb", 1}}, 15'000ms},
      {"lienzo", Json::object(), 15'000ms},
      {"lienzo", Json::array({"create"}), 15'000ms},
      {"Lienzo", {{"verb", "create"}}, 15'000ms},
      {"capture_screen", {{"verb", "create"}}, 15'000ms},
  };
  for (const auto& c : cases) EXPECT_EQ(relay_limit(c.tool, c.args, limits), c.limit) << c.tool << c.args.dump();
}

// A front end that cannot be reached: the call fails at once.
struct UnreachableShell : cvl::test::FakeShell {
  // Replaces the fake's sending with a failure, so the relay learns at once that nobody will
  // answer.
  Status emit_to(std::string_view, std::string_view, const Json&) override { return fail("no main window"); }
};

TEST(Relay, FailedSendIsReportedAtOnce) {
  // No server is needed here: the handler is called directly on this thread with its own state.
  McpState state(RelayLimits{10'000ms, 10'000ms});
  UnreachableShell shell;
  auto t0 = std::chrono::steady_clock::now();
  auto answer = handle_mcp_request(Json::parse(R"({"id":1,"method":"tools/call","params":{"name":"x"}})"),
                                   Json::array(), state, shell);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->dump(), std::string(R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":")") +
                                std::string(kUnreachableText) + R"(","type":"text"}],"isError":true}})");
  // Half of the 10 s limit, so passing shows that the call did not wait for an answer, with room
  // for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  // The entry for the waiting call must be removed on this path too, not only after an answer or a
  // timeout.
  EXPECT_TRUE(state.pending_calls.calls.empty());
  // Ids start at 1, and the failed call used that one up. It is not handed out again.
  EXPECT_EQ(state.next_id.load(), 2u);
}

}  // namespace
}  // namespace cvl::mcp::test
