#include "mcp/mcp_state.hpp"

namespace cvl::mcp {

McpState::~McpState() {
  {
    std::lock_guard l(server.mu);
    if (server.flag) server.flag->store(false);
    server.flag.reset();
  }
  {
    // Dropping the senders wakes every waiting call at once.
    std::lock_guard l(pending_calls.mu);
    pending_calls.closing = true;
    pending_calls.calls.clear();
  }
  std::vector<ServerThread> list;
  {
    std::lock_guard l(threads.mu);
    list.swap(threads.list);
  }
  for (auto& t : list) {
    if (t.thread.joinable()) t.thread.join();
  }
}

}  // namespace cvl::mcp
