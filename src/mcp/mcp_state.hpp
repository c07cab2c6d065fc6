#pragma once
// The agent server's managed state. Each part has a lock (or an atomic) of its own and no code
// path holds two of them at once. Registered once at start-up:
//   states.manage<cvl::mcp::McpState>();
// and reached with ctx.states.get<cvl::mcp::McpState>().
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "mcp/reply_channel.hpp"

namespace cvl::mcp {

// How long a relayed tool call waits for the front end: the carousel's slow verbs get the long
// limit. Tests shorten both.
struct RelayLimits {
  std::chrono::milliseconds normal{15'000};
  std::chrono::milliseconds slow{180'000};
};

// The bearer token; the holder is shared with every server thread started.
struct TokenHolder {
  std::mutex mu;
  std::string text;
  std::string copy() {
    std::lock_guard l(mu);
    return text;
  }
};

// Set while a server should run; the server thread clears it when it ends.
using RunningFlag = std::shared_ptr<std::atomic<bool>>;

class McpState {
 public:
  McpState() = default;
  explicit McpState(RelayLimits limits) : relay_limits(limits) {}
  // Tells every server to stop, gives up every waiting call and waits for the server threads.
  ~McpState();
  McpState(const McpState&) = delete;
  McpState& operator=(const McpState&) = delete;

  const RelayLimits relay_limits;

  std::shared_ptr<TokenHolder> token = std::make_shared<TokenHolder>();

  struct {
    std::mutex mu;
    Json value = Json::array();
  } tools;

  struct {
    std::mutex mu;
    std::map<std::uint64_t, ReplySender> calls;
    bool closing = false;  // set by the destructor: no call waits any more
  } pending_calls;

  std::atomic<std::uint64_t> next_id{1};

  struct {
    std::mutex mu;
    RunningFlag flag;  // nothing when no server was started or the last one was told to stop
  } server;

  struct {
    std::mutex mu;
    bool enabled = false;
    std::uint16_t port = 0;
  } config;

  // Server threads started so far; finished ones are joined when the next one starts.
  struct ServerThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  struct {
    std::mutex mu;
    std::vector<ServerThread> list;
  } threads;
};

}  // namespace cvl::mcp
