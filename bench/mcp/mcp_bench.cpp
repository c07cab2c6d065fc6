// Agent server figures: request latency over loopback, relay overhead, stop and start times.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/command.hpp"
#include "core/runtime.hpp"
#include "core/shell_api.hpp"
#include "core/states.hpp"
#include "mcp/mcp_state.hpp"
#include "support/loopback_ports.hpp"

namespace cvl::mcp {
void register_commands(Dispatcher& d);
}

namespace {

using namespace cvl;
using namespace std::chrono_literals;

// Given to the server when it is enabled and sent by each client request; the two must match.
constexpr const char* kToken = "bench-token-0123456789abcdef";

// A front end that answers every tool call at once, on the server thread.
struct InstantShell final : ShellApi {
  // Set by the Rig constructor before the server can start; emit_to uses it without a check.
  mcp::McpState* state = nullptr;
  Status emit_all(std::string_view, const Json&) override { return {}; }
  Status emit_to(std::string_view, std::string_view, const Json& payload) override {
    // Held across lookup, answer and removal, so the entry cannot change in between.
    std::lock_guard l(state->pending_calls.mu);
    auto it = state->pending_calls.calls.find(payload["id"].get<std::uint64_t>());
    if (it != state->pending_calls.calls.end()) {
      // The answer goes out before the erase, which destroys the object it is sent through. An id
      // that is not waiting is ignored.
      it->second.send({true, R"({"ok":true})"});
      state->pending_calls.calls.erase(it);
    }
    return {};
  }
  // From here on the interface gives fixed answers, with one visible window called main, and
  // touches no real display.
  bool window_exists(std::string_view) override { return true; }
  std::vector<std::string> window_labels() override { return {"main"}; }
  Result<bool> window_is_visible(std::string_view) override { return true; }
  Status window_show(std::string_view) override { return {}; }
  Status window_hide(std::string_view) override { return {}; }
  Status window_focus(std::string_view) override { return {}; }
  Status window_unminimize(std::string_view) override { return {}; }
  void window_close(std::string_view) override {}
  void close_windows_with_prefix(std::string_view) override {}
  Status build_window(const WindowDef&) override { return {}; }
  std::optional<WindowDef::Rect> window_rect(std::string_view) override { return std::nullopt; }
  void sync_display() override {}
  Result<std::vector<ShellMonitor>> monitors() override { return std::vector<ShellMonitor>{}; }
  Status clipboard_set_text(std::string) override { return {}; }
  Status clipboard_set_png(std::vector<uint8_t>) override { return {}; }
  void set_theme(std::string_view) override {}
  void exit(int) override {}
  void restart() override {}
};

// Records a command's outcome. Since ok starts false, a command that never replies counts as
// failed.
struct Sink : ReplySink {
  bool ok = false;
  std::string error;
  void resolve(const Json&) override { ok = true; }
  void reject(const std::string& m) override { error = m; }
};

using cvl::test::free_port;
using cvl::test::port_bindable;

// Holds one connection for its whole life and closes it on destruction, so it must not be copied.
// A failed connect does not throw; it shows in ok() and as empty answers from rpc.
class Client {
 public:
  explicit Client(std::uint16_t port) : port_(port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { ::close(fd_); }
  bool ok() const { return ok_; }
  // Sends one JSON-RPC body and reads the whole answer; answers its status line.
  std::string rpc(const std::string& body) {
    std::string req = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                      "\r\nAuthorization: Bearer " + kToken + "\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would end the process
    // with SIGPIPE. A partial send is treated as a failure.
    if (::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size())) return "";
    std::string in;
    char b[8192];
    for (;;) {
      auto end = in.find("\r\n\r\n");
      if (end != std::string::npos) {
        auto pos = in.find("Content-Length: ");
        // The number starts 16 characters after the header name, and parsing stops at the line
        // end. With the blank line found at offset 80 and a length of 20, the answer is complete
        // at 104 bytes.
        std::size_t len = std::stoul(in.substr(pos + 16));
        if (in.size() >= end + 4 + len) return in.substr(0, in.find("\r\n"));
      }
      ssize_t n = ::recv(fd_, b, sizeof b, 0);
      // A closed connection or an error gives an empty string, which never equals the expected
      // status line.
      if (n <= 0) return "";
      in.append(b, std::size_t(n));
    }
  }

 private:
  std::uint16_t port_;
  int fd_ = -1;
  bool ok_ = false;
};

struct Rig {
  Rig() {
    state = &states.manage<mcp::McpState>();
    shell.state = state;
    mcp::register_commands(dispatcher);
  }
  // Reads the result right after dispatching, so it relies on the command replying before dispatch
  // returns; a later reply would look like a failure.
  bool set(bool enabled, std::uint16_t port) {
    auto sink = std::make_shared<Sink>();
    dispatcher.dispatch("mcp_set_enabled", Json{{"enabled", enabled}, {"token", kToken}, {"port", port}}, Reply(sink));
    return sink->ok;
  }
  std::uint16_t start() {
    // Another process can take a port between finding it free and binding it, so up to 20 ports
    // are tried. Zero means none worked.
    for (int i = 0; i < 20; ++i) {
      auto p = free_port();
      if (set(true, p)) return p;
    }
    return 0;
  }
  ManualMainLoop loop;
  // Member order matters: the runtime is built on the loop, and the dispatcher on the runtime,
  // shell and states, so each must be declared after what it refers to.
  Runtime runtime{loop};
  InstantShell shell;
  States states;
  Dispatcher dispatcher{Ctx{runtime, shell, states}};
  mcp::McpState* state = nullptr;
};

void BM_PingKeepAlive(benchmark::State& st) {
  Rig rig;
  auto port = rig.start();
  // One connection serves all iterations, so connecting is not in the figure.
  Client c(port);
  for (auto _ : st) {
    if (c.rpc(R"({"jsonrpc":"2.0","id":1,"method":"ping"})") != "HTTP/1.1 200 OK") st.SkipWithError("bad answer");
  }
}
BENCHMARK(BM_PingKeepAlive)->Unit(benchmark::kMicrosecond);

// The shell answers instantly, so the extra time over a ping is what relaying a call costs.
void BM_ToolCallRelay(benchmark::State& st) {
  Rig rig;
  auto port = rig.start();
  Client c(port);
  for (auto _ : st) {
    if (c.rpc(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"x","arguments":{}}})") !=
        "HTTP/1.1 200 OK") {
      st.SkipWithError("bad answer");
    }
  }
}
BENCHMARK(BM_ToolCallRelay)->Unit(benchmark::kMicrosecond);

void BM_StopUntilPortFree(benchmark::State& st) {
  Rig rig;
  double worst = 0;
  for (auto _ : st) {
    st.PauseTiming();
    auto port = rig.start();
    // Let the server settle into its idle poll at a random phase.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::rand() % 400));
    st.ResumeTiming();
    // A clock of its own is needed for the slowest stop, as the library reports just an average.
    auto t0 = std::chrono::steady_clock::now();
    // The time runs until the port can be bound again, not merely until the command returns. It is
    // checked every 200 µs, which limits the precision.
    rig.set(false, port);
    while (!port_bindable(port)) std::this_thread::sleep_for(200us);
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  st.counters["worst_ms"] = worst;
}
BENCHMARK(BM_StopUntilPortFree)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_StartServer(benchmark::State& st) {
  Rig rig;
  for (auto _ : st) {
    auto port = rig.start();
    Client c(port);
    // Ends the measured start with a real answer, proving that the server is serving and not just
    // listening.
    if (c.rpc(R"({"jsonrpc":"2.0","id":1,"method":"ping"})") != "HTTP/1.1 200 OK") st.SkipWithError("bad answer");
    st.PauseTiming();
    // Stopping is left out of the time, and happens while the client's connection is still open.
    rig.set(false, port);
    st.ResumeTiming();
  }
}
BENCHMARK(BM_StartServer)->Unit(benchmark::kMicrosecond)->Iterations(50)->UseRealTime();

// An agent connecting while another local process holds connections that never send a byte
// (64 fill the connection cap; 256 go well past it): from connecting to the ping's answer.
void BM_AgentPastSilentConnections(benchmark::State& st) {
  Rig rig;
  auto port = rig.start();
  std::vector<std::unique_ptr<Client>> silent;
  for (int i = 0; i < st.range(0); ++i) silent.push_back(std::make_unique<Client>(port));
  // Gives the server time to take in the silent connections before the first agent arrives.
  std::this_thread::sleep_for(200ms);
  double worst = 0;
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    // Connecting is inside the measured time, so any wait behind the silent connections counts.
    Client agent(port);
    if (agent.rpc(R"({"jsonrpc":"2.0","id":1,"method":"ping"})") != "HTTP/1.1 200 OK") st.SkipWithError("bad answer");
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    // The silent side opens a new connection for every one it lost.
    st.PauseTiming();
    // Dropping the oldest closes its socket, and adding one keeps the number of silent clients at
    // 64 or 256 throughout.
    silent.erase(silent.begin());
    silent.push_back(std::make_unique<Client>(port));
    st.ResumeTiming();
  }
  st.counters["worst_ms"] = worst;
}
BENCHMARK(BM_AgentPastSilentConnections)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
