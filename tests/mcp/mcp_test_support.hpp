#pragma once
// Helpers of the agent server tests: a harness with the server's state and commands, free
// loopback ports, raw HTTP over 127.0.0.1, and a stand-in for the front end's tool answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "mcp/mcp_state.hpp"
#include "support/command_harness.hpp"
#include "support/loopback_ports.hpp"

namespace cvl::mcp {
void register_commands(Dispatcher& d);
}

namespace cvl::mcp::test {

using namespace std::chrono_literals;

inline constexpr const char* kToken = "test-token-0123456789abcdef";

using cvl::test::free_port;
using cvl::test::port_bindable;

// A client connection over loopback with whole-response reads.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(std::size_t(n));
    }
    return true;
  }

  // One whole response (head and Content-Length body) as raw bytes; "" when the connection
  // ends or nothing complete arrives within the timeout.
  std::string response(std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto end = buf_.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::size_t body = 0;
        auto head = buf_.substr(0, end);
        auto pos = head.find("Content-Length: ");
        if (pos != std::string::npos) body = std::stoul(head.substr(pos + 16));
        // An interim 100 answer has no body.
        if (head.starts_with("HTTP/1.1 100 ")) body = 0;
        if (buf_.size() >= end + 4 + body) {
          std::string out = buf_.substr(0, end + 4 + body);
          buf_.erase(0, end + 4 + body);
          return out;
        }
      }
      if (!fill(deadline)) return "";
    }
  }

  // True when the server closes the connection (no further bytes) within the timeout.
  bool closed_by_peer(std::chrono::milliseconds timeout = 5s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (buf_.empty()) {
      if (!fill(deadline)) return eof_;
    }
    return false;
  }

 private:
  bool fill(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) return false;
    char b[65536];
    ssize_t n = ::recv(fd_, b, sizeof b, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    buf_.append(b, std::size_t(n));
    return true;
  }
  int fd_ = -1;
  bool connected_ = false;
  bool eof_ = false;
  std::string buf_;
};

// "POST /mcp" with the usual headers and a JSON body; `extra` are more header lines (each with
// its CRLF).
inline std::string post(std::uint16_t port, const std::string& body, const std::string& token = kToken,
                        const std::string& extra = "") {
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nAuthorization: Bearer " + token + "\r\nContent-Type: application/json\r\n" + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string json_ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One request on a fresh connection.
inline std::string roundtrip(std::uint16_t port, const std::string& request) {
  RawClient c(port);
  if (!c.connected() || !c.send(request)) return "<no connection>";
  return c.response();
}

// The harness with the server's state and commands. The relay limits are long enough for a
// loaded machine; tests of the time-outs shorten them.
struct McpHarness {
  explicit McpHarness(RelayLimits limits = {10s, 20s}) {
    h.states.manage<McpState>(limits);
    register_commands(h.dispatcher);
  }
  McpState& state() { return h.states.get<McpState>(); }

  // Starts the server on a free port (retrying when another program took the port first).
  std::uint16_t start(const std::string& token = kToken) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      auto p = free_port();
      auto a = h.call("mcp_set_enabled", {{"enabled", true}, {"token", token}, {"port", p}});
      if (a.ok) return p;
    }
    ADD_FAILURE() << "no server could be started";
    return 0;
  }

  // Answers the recorded agent-action events through mcp_action_result until `done` holds:
  // `answer` gets the event payload and returns {ok, payload}, or nothing to leave it unanswered.
  using Answerer = std::function<std::optional<std::pair<bool, std::string>>(const Json&)>;
  void serve_front_end(const Answerer& answer, const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = 60s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t seen = 0;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      auto events = h.shell.events();
      for (; seen < events.size(); ++seen) {
        const auto& e = events[seen];
        if (e.name != "agent-action") continue;
        if (auto r = answer(e.payload)) {
          auto a = h.call("mcp_action_result",
                          {{"id", e.payload["id"]}, {"ok", r->first}, {"payload", r->second}});
          EXPECT_TRUE(a.ok) << a.error;
        }
      }
      std::this_thread::sleep_for(2ms);
    }
  }

  // Waits until `n` agent-action events were recorded.
  std::vector<cvl::test::FakeShell::Event> wait_events(std::size_t n, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto ev = h.shell.events();
      if (ev.size() >= n || std::chrono::steady_clock::now() >= deadline) return ev;
      std::this_thread::sleep_for(1ms);
    }
  }

  cvl::test::CommandHarness h;
};

}  // namespace cvl::mcp::test
