// The request checks and their answers, sent as raw HTTP over 127.0.0.1.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "mcp/front_door.hpp"
#include "mcp/http_server.hpp"
#include "mcp_test_support.hpp"

namespace cvl::mcp::test {
namespace {

const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string kPong = R"({"id":1,"jsonrpc":"2.0","result":{}})";

std::string empty_answer(int status, const char* reason, bool close) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: 0\r\n" +
         (close ? "Connection: close\r\n" : "") + "\r\n";
}

class FrontDoor : public ::testing::Test {
 protected:
  void SetUp() override { port = m.start(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port); }
  // A POST of the ping with the given head lines (Content-Length is added).
  std::string request(const std::string& start_line, const std::string& headers,
                      const std::string& body = kPing) const {
    return start_line + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  McpHarness m;
  std::uint16_t port = 0;
};

TEST_F(FrontDoor, RequestTableInCheckOrder) {
  const std::string auth = std::string("Authorization: Bearer ") + kToken + "\r\n";
  const std::string good_host = "Host: " + host() + "\r\n";
  // Refusals that leave a declared body unread close the connection after the answer.
  const std::string s403 = empty_answer(403, "Forbidden", true);
  const std::string s404 = empty_answer(404, "Not Found", true);
  const std::string s401 = empty_answer(401, "Unauthorized", true);
  const std::string s400 = empty_answer(400, "Bad Request", false);
  const std::string pong = json_ok(kPong);
  const std::string parse_error =
      "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 75\r\n\r\n"
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}})";

  struct Case {
    const char* name;
    std::string request;
    std::string answer;
  };
  const std::string P = std::to_string(port);
  const std::vector<Case> cases = {
      {"plain ping", request("POST /mcp HTTP/1.1", good_host + auth), pong},
      {"no Host", request("POST /mcp HTTP/1.1", auth), s403},
      {"Host without port", request("POST /mcp HTTP/1.1", "Host: 127.0.0.1\r\n" + auth), s403},
      {"Host with another port", request("POST /mcp HTTP/1.1", "Host: 127.0.0.1:1\r\n" + auth), s403},
      {"foreign Host", request("POST /mcp HTTP/1.1", "Host: example.com:" + P + "\r\n" + auth), s403},
      {"LOCALHOST in capitals", request("POST /mcp HTTP/1.1", "Host: LOCALHOST:" + P + "\r\n" + auth), pong},
      {"localhost", request("POST /mcp HTTP/1.1", "Host: localhost:" + P + "\r\n" + auth), pong},
      {"only the first Host counts",
       request("POST /mcp HTTP/1.1", "Host: evil:1\r\nHost: " + host() + "\r\n" + auth), s403},
      {"Origin localhost", request("POST /mcp HTTP/1.1", good_host + "Origin: http://localhost\r\n" + auth), pong},
      {"Origin 127.0.0.1 with port and path",
       request("POST /mcp HTTP/1.1", good_host + "Origin: HTTPS://127.0.0.1:3000/x\r\n" + auth), pong},
      {"Origin null", request("POST /mcp HTTP/1.1", good_host + "Origin: null\r\n" + auth), s403},
      {"Origin longer host",
       request("POST /mcp HTTP/1.1", good_host + "Origin: http://localhost.example.com\r\n" + auth), s403},
      {"Origin [::1]", request("POST /mcp HTTP/1.1", good_host + "Origin: http://[::1]:80\r\n" + auth), s403},
      {"Origin other scheme", request("POST /mcp HTTP/1.1", good_host + "Origin: ftp://localhost\r\n" + auth), s403},
      {"Origin with user part",
       request("POST /mcp HTTP/1.1", good_host + "Origin: http://me@localhost\r\n" + auth), s403},
      {"trailing slash", request("POST /mcp/ HTTP/1.1", good_host + auth), s404},
      {"query string", request("POST /mcp?x=1 HTTP/1.1", good_host + auth), s404},
      {"encoded path", request("POST /m%63p HTTP/1.1", good_host + auth), s404},
      {"absolute form", request("POST http://" + host() + "/mcp HTTP/1.1", good_host + auth), s404},
      {"GET", "GET /mcp HTTP/1.1\r\n" + good_host + auth + "\r\n", empty_answer(405, "Method Not Allowed", false)},
      {"GET of another path", "GET /x HTTP/1.1\r\n" + good_host + auth + "\r\n", empty_answer(404, "Not Found", false)},
      {"bad Host wins over bad path", request("POST /x HTTP/1.1", "Host: x:1\r\n"), s403},
      {"bad Origin wins over bad token", request("POST /mcp HTTP/1.1", good_host + "Origin: null\r\n"), s403},
      {"no Authorization", request("POST /mcp HTTP/1.1", good_host), s401},
      {"wrong token", request("POST /mcp HTTP/1.1", good_host + "Authorization: Bearer test-token-0123456789abcdeX\r\n"), s401},
      {"token prefix", request("POST /mcp HTTP/1.1", good_host + "Authorization: Bearer test-token\r\n"), s401},
      {"lower-case scheme", request("POST /mcp HTTP/1.1", good_host + "Authorization: bearer " + kToken + "\r\n"), s401},
      {"first Authorization wrong, second right",
       request("POST /mcp HTTP/1.1", good_host + "Authorization: Bearer nope\r\n" + auth), s401},
      {"first Authorization right, second wrong",
       request("POST /mcp HTTP/1.1", good_host + auth + "Authorization: Bearer nope\r\n"), pong},
      {"body not UTF-8", request("POST /mcp HTTP/1.1", good_host + auth, "{\"a\":\"\xff\"}"), s400},
      {"overlong UTF-8", request("POST /mcp HTTP/1.1", good_host + auth, "{\"a\":\"\xc0\xaf\"}"), s400},
      {"UTF-16 surrogate", request("POST /mcp HTTP/1.1", good_host + auth, "{\"a\":\"\xed\xa0\x80\"}"), s400},
      {"NUL ends what the reader sees",
       request("POST /mcp HTTP/1.1", good_host + auth,
               std::string("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\0garbage", 48)),
       parse_error},
      {"lone brace", request("POST /mcp HTTP/1.1", good_host + auth, "{"), parse_error},
      {"empty body", request("POST /mcp HTTP/1.1", good_host + auth, ""), parse_error},
      {"nesting too deep", request("POST /mcp HTTP/1.1", good_host + auth, std::string(100'000, '[') + std::string(100'000, ']')),
       parse_error},
      {"notification", request("POST /mcp HTTP/1.1", good_host + auth, R"({"jsonrpc":"2.0","method":"notifications/initialized"})"),
       empty_answer(202, "Accepted", false)},
      {"non-ASCII text is fine",
       request("POST /mcp HTTP/1.1", good_host + auth, "{\"jsonrpc\":\"2.0\",\"id\":\"ñ→😀\",\"method\":\"ping\"}"),
       json_ok("{\"id\":\"ñ→😀\",\"jsonrpc\":\"2.0\",\"result\":{}}")},
      {"malformed request line", "POST /mcp\r\n" + good_host + "\r\n", empty_answer(400, "Bad Request", true)},
      {"both Content-Length and chunked",
       "POST /mcp HTTP/1.1\r\n" + good_host + auth + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n",
       empty_answer(400, "Bad Request", true)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundtrip(port, c.request), c.answer) << c.name;
  }
}

TEST_F(FrontDoor, OversizedDeclaredBodyIsRefusedBeforeAnythingElse) {
  // No token, no Host, and the body is never sent: only the declared length counts.
  RawClient c(port);
  ASSERT_TRUE(c.send("PUT /elsewhere HTTP/1.1\r\nContent-Length: 262145\r\n\r\n"));
  EXPECT_EQ(c.response(), empty_answer(413, "Content Too Large", true));
  EXPECT_TRUE(c.closed_by_peer());

  // The client keeps sending its body: it still reads the whole answer, not a reset.
  RawClient d(port);
  ASSERT_TRUE(d.send("POST /mcp HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n"));
  ASSERT_TRUE(d.send(std::string(200'000, ' ')));
  EXPECT_EQ(d.response(), empty_answer(413, "Content Too Large", true));

  // Exactly the limit is accepted.
  std::string body = kPing + std::string(262'144 - kPing.size(), ' ');
  EXPECT_EQ(roundtrip(port, post(port, body)), json_ok(kPong));
}

TEST_F(FrontDoor, ManyOversizedRequestsAtOnceAreAllAnsweredAndTheServerGoesOn) {
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 40; ++i) {
    clients.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(clients.back()->send("POST /mcp HTTP/1.1\r\nContent-Length: 10000000\r\n\r\n"));
  }
  for (auto& c : clients) EXPECT_EQ(c->response(), empty_answer(413, "Content Too Large", true));
  EXPECT_EQ(roundtrip(port, post(port, kPing)), json_ok(kPong));
}

std::string chunked(const std::string& body, std::size_t piece) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); i += piece) {
    auto part = body.substr(i, piece);
    char size[32];
    std::snprintf(size, sizeof size, "%zx", part.size());
    out += std::string(size) + "\r\n" + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

TEST_F(FrontDoor, BodiesWithoutDeclaredLength) {
  const std::string head = "POST /mcp HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: Bearer " + kToken +
                           "\r\nTransfer-Encoding: chunked\r\n\r\n";
  // A chunked body, then a second request on the same connection.
  {
    RawClient c(port);
    ASSERT_TRUE(c.send(head + chunked(kPing, 7)));
    EXPECT_EQ(c.response(), json_ok(kPong));
    ASSERT_TRUE(c.send(post(port, kPing)));
    EXPECT_EQ(c.response(), json_ok(kPong));
  }
  // Longer than the limit: cut there, not an error; the unread rest ends the connection.
  {
    std::string body = kPing + std::string(300'000, ' ');
    RawClient c(port);
    ASSERT_TRUE(c.send(head + chunked(body, 50'000)));
    auto expected = json_ok(kPong);
    expected.insert(expected.find("\r\n\r\n") + 2, "Connection: close\r\n");
    EXPECT_EQ(c.response(), expected);
    EXPECT_TRUE(c.closed_by_peer());
  }
  // A cut inside a two-byte character is not UTF-8.
  {
    std::string body = "{\"a\":\"" + std::string(262'143 - 6, 'x') + "é\"}";
    ASSERT_EQ(body.substr(262'143, 1), "\xc3");
    EXPECT_EQ(roundtrip(port, head + chunked(body, 65'536)), empty_answer(400, "Bad Request", true));
  }
  // A broken chunk size is a body read error.
  EXPECT_EQ(roundtrip(port, head + "zz\r\nabc\r\n0\r\n\r\n"), empty_answer(400, "Bad Request", true));
}

TEST_F(FrontDoor, KeepAlivePipeliningAndContinue) {
  // Two requests in one write: answered in order on the same connection.
  RawClient c(port);
  ASSERT_TRUE(c.send(post(port, kPing) + post(port, R"({"jsonrpc":"2.0","id":2,"method":"ping"})")));
  EXPECT_EQ(c.response(), json_ok(kPong));
  EXPECT_EQ(c.response(), json_ok(R"({"id":2,"jsonrpc":"2.0","result":{}})"));

  // A client that waits for 100 (Continue) before it sends the body.
  RawClient d(port);
  std::string req = post(port, kPing, kToken, "Expect: 100-continue\r\n");
  auto split = req.find("\r\n\r\n") + 4;
  ASSERT_TRUE(d.send(req.substr(0, split)));
  EXPECT_EQ(d.response(), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(d.send(req.substr(split)));
  EXPECT_EQ(d.response(), json_ok(kPong));

  // A refused client is not asked for its body.
  RawClient e(port);
  std::string refused = post(port, kPing, "wrong-token-wrong-token", "Expect: 100-continue\r\n");
  ASSERT_TRUE(e.send(refused.substr(0, refused.find("\r\n\r\n") + 4)));
  EXPECT_EQ(e.response(), empty_answer(401, "Unauthorized", true));
}

TEST_F(FrontDoor, TokenIsComparedWhole) {
  EXPECT_TRUE(bearer_matches(std::string("Bearer ") + kToken, kToken));
  for (const std::string& bad : {std::string("Bearer ") + kToken + "x", std::string("Bearer ") + kToken + " ",
                                std::string("Bearer  ") + kToken, std::string(" Bearer ") + kToken,
                                std::string("Basic ") + kToken, std::string("Bearer"), std::string()}) {
    EXPECT_FALSE(bearer_matches(bad, kToken)) << bad;
  }
  // An empty token still needs the exact scheme.
  EXPECT_TRUE(bearer_matches("Bearer ", ""));
  EXPECT_FALSE(bearer_matches("Bearer", ""));
}

TEST_F(FrontDoor, RequestsWaitTheirTurn) {
  // A request whose head is complete but whose body stalls holds the server; another
  // connection's ping is answered only after it.
  RawClient slow(port);
  std::string req = post(port, kPing);
  ASSERT_TRUE(slow.send(req.substr(0, req.size() - 5)));
  std::this_thread::sleep_for(100ms);
  RawClient quick(port);
  ASSERT_TRUE(quick.send(post(port, R"({"jsonrpc":"2.0","id":2,"method":"ping"})")));
  EXPECT_EQ(quick.response(300ms), "");
  ASSERT_TRUE(slow.send(req.substr(req.size() - 5)));
  EXPECT_EQ(slow.response(), json_ok(kPong));
  EXPECT_EQ(quick.response(), json_ok(R"({"id":2,"jsonrpc":"2.0","result":{}})"));
}

TEST_F(FrontDoor, SilentConnectionsCannotLockAgentsOut) {
  // Twice the connection cap of connections that never send a byte, all still open: an agent
  // that connects afterwards is answered at once, because the longest-waiting silent
  // connection makes room for it.
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 2 * http::kMaxConnections; ++i) silent.push_back(std::make_unique<RawClient>(port));
  std::this_thread::sleep_for(200ms);
  RawClient agent(port);
  ASSERT_TRUE(agent.send(post(port, kPing)));
  EXPECT_EQ(agent.response(10s), json_ok(kPong));

  // A connection that sends only part of a request head is closed within seconds, well before
  // the idle limit of a kept-alive connection.
  RawClient partial(port);
  ASSERT_TRUE(partial.send("POST /mcp HTTP/1.1\r\nHost: " + host() + "\r\n"));
  EXPECT_TRUE(partial.closed_by_peer(15s));

  // A kept-alive connection that just got an answer is not closed by that first-head limit.
  RawClient kept(port);
  ASSERT_TRUE(kept.send(post(port, kPing)));
  ASSERT_EQ(kept.response(), json_ok(kPong));
  std::this_thread::sleep_for(4s);
  ASSERT_TRUE(kept.send(post(port, kPing)));
  EXPECT_EQ(kept.response(), json_ok(kPong));
}

}  // namespace
}  // namespace cvl::mcp::test
