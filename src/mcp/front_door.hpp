#pragma once
// The server thread: takes requests one at a time, checks each, and answers it.
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/shell_api.hpp"
#include "mcp/http_server.hpp"
#include "mcp/mcp_state.hpp"

namespace cvl::mcp {

// Largest request body taken; a larger declared body is refused with 413.
inline constexpr std::size_t kMaxRequestBody = 262'144;

// The fixed answer to a body that is not JSON (75 bytes).
inline constexpr std::string_view kParseErrorBody =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}})";

// The loop of one server: runs until `running` is cleared (noticed within 400 ms when idle) or
// the HTTP server fails; clears `running` on the way out and releases the port last.
void run_server(std::unique_ptr<http::Server> server, RunningFlag running, McpState& state,
                ShellApi& shell, std::uint16_t port);

// `authorization` equals "Bearer " + token; the time taken does not depend on where the first
// differing byte is.
bool bearer_matches(std::string_view authorization, std::string_view token);

}  // namespace cvl::mcp
