// The agent server's commands: switching the server, its state, the tool list and the front
// end's answers to relayed tool calls. All four run on the main thread.
#include <string>
#include <system_error>
#include <thread>

#include "core/command.hpp"
#include "core/diag.hpp"
#include "core/states.hpp"
#include "mcp/front_door.hpp"
#include "mcp/http_server.hpp"
#include "mcp/mcp_state.hpp"

namespace cvl::mcp {
namespace {

constexpr std::size_t kMinTokenBytes = 16;

bool is_running(McpState& st) {
  std::lock_guard l(st.server.mu);
  return st.server.flag && st.server.flag->load();
}

// Takes the current server's flag out and tells that server to stop.
void stop_current(McpState& st) {
  std::lock_guard l(st.server.mu);
  if (st.server.flag) st.server.flag->store(false);
  st.server.flag.reset();
}

std::string bind_failure_text(std::uint16_t port, const std::string& error) {
  return "No se pudo abrir el puerto " + std::to_string(port) + ": " + error +
         ". Si acabás de apagar el agente, esperá un segundo y volvé a prender: el server anterior "
         "tarda hasta ~400 ms en soltar el puerto.";
}

Result<Json> enable(Ctx& ctx, McpState& st, std::string token, std::uint16_t port) {
  bool running = is_running(st);
  bool rotation;
  {
    std::lock_guard l(st.config.mu);
    rotation = running && st.config.enabled && st.config.port == port;
  }
  if (token.size() < kMinTokenBytes) return fail("Token demasiado corto.");
  {
    std::lock_guard l(st.token->mu);
    st.token->text = std::move(token);
  }
  if (rotation) {
    diag("MCP token rotated (no rebind)");
    return nullptr;
  }
  stop_current(st);

  auto bound = http::Server::bind_loopback(port);
  if (!bound) return fail(bind_failure_text(port, bound.error()));

  auto flag = std::make_shared<std::atomic<bool>>(true);
  {
    std::lock_guard l(st.server.mu);
    st.server.flag = flag;
  }
  {
    std::lock_guard l(st.config.mu);
    st.config.enabled = true;
    st.config.port = port;
  }

  std::lock_guard l(st.threads.mu);
  // Servers that have ended are joined here, so their threads do not pile up.
  std::erase_if(st.threads.list, [](McpState::ServerThread& t) {
    if (!t.done->load()) return false;
    t.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([server = std::move(*bound), flag, &st, &shell = ctx.shell, port, done]() mutable {
      run_server(std::move(server), flag, st, shell, port);
      done->store(true);
    });
    st.threads.list.push_back({std::move(thread), done});
  } catch (const std::system_error& e) {
    flag->store(false);
    return fail(os_error_text(e.code().value()));
  }
  return nullptr;
}

}  // namespace

void register_commands(Dispatcher& d) {
  d.on_value("mcp_set_enabled", [](Ctx& ctx, Args& a) -> Result<Json> {
    bool enabled = CVL_TRY(a.get<bool>("enabled"));
    std::string token = CVL_TRY(a.get<std::string>("token"));
    std::uint16_t port = CVL_TRY(a.get<std::uint16_t>("port"));
    auto& st = ctx.states.get<McpState>();
    if (enabled) return enable(ctx, st, std::move(token), port);
    stop_current(st);
    {
      std::lock_guard l(st.config.mu);
      st.config.enabled = false;
    }
    diag("MCP server stopped");
    return nullptr;
  });

  d.on_value("mcp_running", [](Ctx& ctx, Args&) -> Result<Json> {
    return is_running(ctx.states.get<McpState>());
  });

  d.on_value("mcp_set_tools", [](Ctx& ctx, Args& a) -> Result<Json> {
    Json tools = CVL_TRY(a.get<Json>("tools"));
    auto& st = ctx.states.get<McpState>();
    {
      std::lock_guard l(st.tools.mu);
      st.tools.value.swap(tools);
    }
    return nullptr;  // the old list is freed here, outside the lock
  });

  d.on_value("mcp_action_result", [](Ctx& ctx, Args& a) -> Result<Json> {
    std::uint64_t id = CVL_TRY(a.get<std::uint64_t>("id"));
    bool ok = CVL_TRY(a.get<bool>("ok"));
    std::string payload = CVL_TRY(a.get<std::string>("payload"));
    auto& st = ctx.states.get<McpState>();
    std::lock_guard l(st.pending_calls.mu);
    auto it = st.pending_calls.calls.find(id);
    // Nobody waits for this id (never relayed, or the call already gave up): dropped.
    if (it == st.pending_calls.calls.end()) return nullptr;
    it->second.send({ok, std::move(payload)});
    st.pending_calls.calls.erase(it);
    return nullptr;
  });
}

}  // namespace cvl::mcp
