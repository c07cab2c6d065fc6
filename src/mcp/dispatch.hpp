#pragma once
// JSON-RPC 2.0 dispatch of one agent message, and the relay of tool calls to the front end.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/shell_api.hpp"
#include "mcp/mcp_state.hpp"

namespace cvl::mcp {

inline constexpr std::string_view kServerName = "corvalinth-screencapture";
inline constexpr std::string_view kDefaultProtocolVersion = "2025-03-26";
inline constexpr std::string_view kUnreachableText = "No se pudo alcanzar la app.";
inline constexpr std::string_view kNoAnswerText =
    "La acción no respondió a tiempo (¿está corriendo la app?).";

// {"id": id, "jsonrpc": "2.0", "result": result}
Json jsonrpc_result(const Json& id, Json result);
// A one-element content list holding one text item.
Json text_content(std::string text);
// The content of a tool's successful answer: its `_image` member becomes an image item.
Json success_content(const std::string& payload);
// How long a call of `tool` with `args` waits for the front end.
std::chrono::milliseconds relay_limit(const std::string& tool, const Json& args, const RelayLimits& limits);

// One parsed message to at most one answer (none for notifications). Runs on the server thread
// and blocks it while a relayed tool call waits for the front end.
std::optional<Json> handle_mcp_request(const Json& message, const Json& tools, McpState& state,
                                       ShellApi& shell);

}  // namespace cvl::mcp
