// Switching the server on and off: tokens, rotation, ports, bind failures and stopping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "mcp_test_support.hpp"

namespace cvl::mcp::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string kPong = json_ok(R"({"id":1,"jsonrpc":"2.0","result":{}})");
const std::string k401 = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

bool running(McpHarness& m) {
  auto a = m.h.call("mcp_running");
  EXPECT_TRUE(a.ok);
  return a.value == true;
}

// Waits until the port can be bound again, up to `bound`.
bool port_freed_within(std::uint16_t port, std::chrono::milliseconds bound) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (port_bindable(port)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return port_bindable(port);
}

TEST(McpLifecycle, TokenLengthIsCountedInBytes) {
  McpHarness m;
  auto p = free_port();
  auto a = m.h.call("mcp_set_enabled", {{"enabled", true}, {"token", std::string(15, 'a')}, {"port", p}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "Token demasiado corto.");
  EXPECT_FALSE(running(m));
  EXPECT_EQ(m.state().token->copy(), "");
  EXPECT_TRUE(port_bindable(p));
  // Eight characters of two bytes each are 16 bytes.
  std::string token;
  for (int i = 0; i < 8; ++i) token += "ñ";
  auto port = m.start(token);
  EXPECT_TRUE(running(m));
  EXPECT_EQ(roundtrip(port, post(port, kPing, token)), kPong);
}

TEST(McpLifecycle, ShortTokenLeavesTheRunningServerAlone) {
  McpHarness m;
  auto port = m.start();
  auto a = m.h.call("mcp_set_enabled", {{"enabled", true}, {"token", "short"}, {"port", port}});
  EXPECT_EQ(a.error, "Token demasiado corto.");
  EXPECT_TRUE(running(m));
  EXPECT_EQ(roundtrip(port, post(port, kPing)), kPong);
}

TEST(McpLifecycle, ArgumentsAreRequiredInBothDirections) {
  McpHarness m;
  const std::string prefix = "invalid args `";
  struct Case {
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"token", kToken}, {"port", 1}}, "invalid args `enabled` for command `mcp_set_enabled`: command mcp_set_enabled missing required key enabled"},
      {{{"enabled", false}, {"port", 1}}, "invalid args `token` for command `mcp_set_enabled`: command mcp_set_enabled missing required key token"},
      {{{"enabled", false}, {"token", ""}}, "invalid args `port` for command `mcp_set_enabled`: command mcp_set_enabled missing required key port"},
      {{{"enabled", true}, {"token", kToken}, {"port", 65536}}, "invalid args `port` for command `mcp_set_enabled`: invalid value: integer `65536`, expected u16"},
      {{{"enabled", "yes"}, {"token", kToken}, {"port", 1}}, "invalid args `enabled` for command `mcp_set_enabled`: invalid type: string \"yes\", expected a boolean"},
  };
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    auto a = m.h.call("mcp_set_enabled", c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, c.error);
  }
  // Nothing happened: not even the stop line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(running(m));
}

TEST(McpLifecycle, RotationKeepsTheSocketAndSwitchesTokens) {
  McpHarness m;
  auto port = m.start();
  // A connection opened before the rotation keeps being served: nothing was rebound.
  RawClient kept(port);
  ASSERT_TRUE(kept.send(post(port, kPing)));
  ASSERT_EQ(kept.response(), kPong);

  const std::string fresh = "another-token-of-enough-bytes";
  testing::internal::CaptureStderr();
  auto a = m.h.call("mcp_set_enabled", {{"enabled", true}, {"token", fresh}, {"port", port}});
  auto err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, nullptr);
  EXPECT_EQ(err, "MCP token rotated (no rebind)\n");
  EXPECT_FALSE(port_bindable(port));

  ASSERT_TRUE(kept.send(post(port, kPing, fresh)));
  EXPECT_EQ(kept.response(), kPong);
  EXPECT_EQ(roundtrip(port, post(port, kPing)), k401);
  EXPECT_EQ(roundtrip(port, post(port, kPing, fresh)), kPong);
  // The token is never written out.
  EXPECT_THAT(err, Not(HasSubstr(fresh)));
}

TEST(McpLifecycle, AnotherPortStopsTheOldServerAndStartsANewOne) {
  McpHarness m;
  auto first = m.start();
  testing::internal::CaptureStderr();
  auto second = m.start();
  ASSERT_NE(first, second);
  EXPECT_TRUE(running(m));
  EXPECT_EQ(roundtrip(second, post(second, kPing)), kPong);
  EXPECT_TRUE(port_freed_within(first, 2s));
  auto err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("MCP server listening on 127.0.0.1:" + std::to_string(second) + "\n"));
  EXPECT_THAT(err, HasSubstr("MCP server thread exited\n"));
  EXPECT_THAT(err, Not(HasSubstr(kToken)));
}

TEST(McpLifecycle, BindFailureTextAndState) {
  McpHarness m;
  auto old_port = m.start();
  // Another program holds this port.
  int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
  auto taken = ntohs(a.sin_port);

  const std::string fresh = "token-after-the-failed-bind";
  auto r = m.h.call("mcp_set_enabled", {{"enabled", true}, {"token", fresh}, {"port", taken}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "No se pudo abrir el puerto " + std::to_string(taken) +
                         ": Address already in use (os error 98). Si acabás de apagar el agente, esperá un "
                         "segundo y volvé a prender: el server anterior tarda hasta ~400 ms en soltar el puerto.");
  EXPECT_FALSE(running(m));
  // The previous server was told to stop; the new token is in force anyway.
  EXPECT_TRUE(port_freed_within(old_port, 2s));
  EXPECT_EQ(m.state().token->copy(), fresh);
  {
    std::lock_guard l(m.state().config.mu);
    EXPECT_TRUE(m.state().config.enabled);
    EXPECT_EQ(m.state().config.port, old_port);
  }
  ::close(holder);
  // Once the port is free a later call starts the server there (no plain rotation).
  testing::internal::CaptureStderr();
  auto again = m.h.call("mcp_set_enabled", {{"enabled", true}, {"token", fresh}, {"port", taken}});
  auto err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(again.ok) << again.error;
  EXPECT_THAT(err, Not(HasSubstr("rotated")));
  EXPECT_EQ(roundtrip(taken, post(taken, kPing, fresh)), kPong);
}

TEST(McpLifecycle, StopWhenNothingRuns) {
  McpHarness m;
  testing::internal::CaptureStderr();
  auto a = m.h.call("mcp_set_enabled", {{"enabled", false}, {"token", ""}, {"port", 0}});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "MCP server stopped\n");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, nullptr);
  EXPECT_FALSE(running(m));
}

TEST(McpLifecycle, StoppedServerReleasesItsPortAndCanBeStartedAgain) {
  McpHarness m;
  auto port = m.start();
  // A kept-alive connection does not hold the server up.
  RawClient idle(port);
  ASSERT_TRUE(idle.send(post(port, kPing)));
  ASSERT_EQ(idle.response(), kPong);

  ASSERT_TRUE(m.h.call("mcp_set_enabled", {{"enabled", false}, {"token", "ignored"}, {"port", port}}).ok);
  EXPECT_FALSE(running(m));
  EXPECT_EQ(m.state().token->copy(), kToken);  // stopping leaves the token alone
  // Idle, the server notices within its 400 ms poll; allow generous slack on a busy machine.
  EXPECT_TRUE(port_freed_within(port, 3s));
  EXPECT_TRUE(idle.closed_by_peer());

  // Same port and token again: a new server, not a rotation.
  testing::internal::CaptureStderr();
  auto a = m.h.call("mcp_set_enabled", {{"enabled", true}, {"token", kToken}, {"port", port}});
  auto err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_THAT(err, Not(HasSubstr("rotated")));
  EXPECT_TRUE(running(m));
  EXPECT_EQ(roundtrip(port, post(port, kPing)), kPong);
}

TEST(McpLifecycle, ServerBusyWithACallStopsOnlyAfterItsAnswer) {
  McpHarness m(RelayLimits{5'000ms, 5'000ms});
  auto port = m.start();
  auto call = std::async(std::launch::async, [&] {
    return roundtrip(port, post(port, R"({"id":1,"method":"tools/call","params":{"name":"x"}})"));
  });
  m.wait_events(1);
  ASSERT_TRUE(m.h.call("mcp_set_enabled", {{"enabled", false}, {"token", ""}, {"port", port}}).ok);
  std::this_thread::sleep_for(600ms);
  EXPECT_FALSE(port_bindable(port));  // still answering the call
  ASSERT_TRUE(m.h.call("mcp_action_result", {{"id", 1}, {"ok", true}, {"payload", "fine"}}).ok);
  EXPECT_EQ(call.get(),
            json_ok(R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"fine","type":"text"}],"isError":false}})"));
  EXPECT_TRUE(port_freed_within(port, 3s));
}

}  // namespace
}  // namespace cvl::mcp::test
