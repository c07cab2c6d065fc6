/*
 * Runs the server thread's request loop and guards the dispatcher behind a fixed series of checks.
 * Each request passes declared size, Host, Origin, path, method and token before its body is read,
 * so a refused one costs no body read and reaches no tool. The loop serves one exchange at a time;
 * a relayed tool call therefore holds up the requests behind it. `running` is shared with the
 * commands that start and stop the server.
 */
#include "mcp/front_door.hpp"

#include <exception>
#include <string>

#include "core/diag.hpp"
#include "core/utf8.hpp"
#include "mcp/dispatch.hpp"
#include "core/json_limits.hpp"

namespace cvl::mcp {
namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 400ms;

std::string trimmed_lower(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

bool host_allowed(std::string_view host, std::uint16_t port) {
  auto h = trimmed_lower(host);
  auto p = std::to_string(port);
  return h == "127.0.0.1:" + p || h == "localhost:" + p;
}

bool origin_allowed(std::string_view origin) {
  auto o = trimmed_lower(origin);
  std::string_view rest(o);
  if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
  } else {
    return false;
  }
  rest = rest.substr(0, rest.find('/'));
  if (auto colon = rest.rfind(':'); colon != std::string_view::npos) rest = rest.substr(0, colon);
  return rest == "localhost" || rest == "127.0.0.1";
}

http::Response empty(int status) { return {status, "", ""}; }

// The checks, in order, then the dispatch. The token is copied once, before anything else.
void answer(http::Exchange& ex, McpState& state, ShellApi& shell, std::uint16_t port) {
  const std::string token = state.token->copy();
  const auto& req = ex.request();

  // A chunked request has no declared length and passes here; read_body applies the limit to it.
  if (req.content_length && *req.content_length > kMaxRequestBody) {
    ex.reject_oversized();
    return;
  }
  const std::string* host = req.first("Host");
  if (!host || !host_allowed(*host, port)) return ex.respond(empty(403));
  // A request without Origin goes on; one that has it must name a loopback host.
  if (const std::string* origin = req.first("Origin"); origin && !origin_allowed(*origin)) {
    return ex.respond(empty(403));
  }
  if (req.target != "/mcp") return ex.respond(empty(404));
  if (req.method != "POST") return ex.respond(empty(405));
  const std::string* auth = req.first("Authorization");
  if (!auth || !bearer_matches(*auth, token)) return ex.respond(empty(401));

  auto body = ex.read_body(kMaxRequestBody);
  if (!body || !is_valid_utf8(*body)) return ex.respond(empty(400));

  Json message = parse_outside_json(*body);
  if (message.is_discarded()) {
    return ex.respond({400, "application/json", std::string(kParseErrorBody)});
  }

  Json tools;
  {
    // Copied so the lock is free during a relayed call; otherwise mcp_set_tools would block the
    // main thread, which has to deliver the answer.
    std::lock_guard l(state.tools.mu);
    tools = state.tools.value;
  }
  auto reply = handle_mcp_request(message, tools, state, shell);
  if (!reply) return ex.respond(empty(202));
  ex.respond({200, "application/json", reply->dump(-1, ' ', false, Json::error_handler_t::replace)});
}

}  // namespace

bool bearer_matches(std::string_view authorization, std::string_view token) {
  constexpr std::string_view kScheme = "Bearer ";
  // Equal lengths are required first so the loop can index the token; differences are gathered in
  // `diff` without an early exit.
  if (authorization.size() != kScheme.size() + token.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < authorization.size(); ++i) {
    unsigned char want = i < kScheme.size() ? kScheme[i] : token[i - kScheme.size()];
    diff |= static_cast<unsigned char>(authorization[i]) ^ want;
  }
  return diff == 0;
}

void run_server(std::unique_ptr<http::Server> server, RunningFlag running, McpState& state,
                ShellApi& shell, std::uint16_t port) {
  diag("MCP server listening on 127.0.0.1:" + std::to_string(port));
  while (running->load()) {
    auto next = server->next(kPollInterval);
    if (std::holds_alternative<http::Server::Timeout>(next)) continue;
    if (std::holds_alternative<http::Server::Failure>(next)) break;
    auto& ex = *std::get<std::unique_ptr<http::Exchange>>(next);
    try {
      answer(ex, state, shell, port);
    } catch (const std::exception&) {
      // A bad request never ends the loop.
      ex.respond(empty(500));
    }
  }
  // Also needed after a Failure, so that mcp_running reports false although nobody asked for a
  // stop.
  running->store(false);
  diag("MCP server thread exited");
  server.reset();
}

}  // namespace cvl::mcp
