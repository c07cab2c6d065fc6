/*
 * Turns one parsed JSON-RPC message into its answer, and for `tools/call` carries the call to the
 * front end and waits. relay registers a reply channel under a fresh id, emits the event with that
 * id, then blocks; mcp_action_result, on the main thread, finds the id and sends the reply through
 * the channel. The pending map is shared under its mutex, which is not held while waiting, since
 * the answering command needs it.
 */
#include "mcp/dispatch.hpp"

#include <limits>
#include <mutex>

#include "core/identity.hpp"
#include "core/json_limits.hpp"

namespace cvl::mcp {
namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
  bool ok = false;
  std::string text;  // the success payload or the error text
};

Json tool_result(const Outcome& o) {
  if (!o.ok) return Json{{"content", text_content(o.text)}, {"isError", true}};
  return Json{{"content", success_content(o.text)}, {"isError", false}};
}

Outcome relay(const Json& params, McpState& state, ShellApi& shell) {
  std::string name;
  Json args = Json::object();
  if (params.is_object()) {
    if (auto it = params.find("name"); it != params.end() && it->is_string()) name = it->get<std::string>();
    if (auto it = params.find("arguments"); it != params.end()) args = *it;
  }
  auto limit = relay_limit(name, args, state.relay_limits);

  // The id is registered before the event goes out, so even an immediate answer finds its channel.
  std::uint64_t id = state.next_id.fetch_add(1);
  auto [sender, receiver] = make_reply_channel();
  {
    std::lock_guard l(state.pending_calls.mu);
    // A state being torn down waits for nobody: the dropped sender closes the channel at once.
    if (!state.pending_calls.closing) state.pending_calls.calls.emplace(id, std::move(sender));
  }
  // Erasing destroys the stored sender, which is why the second wait below can do without a
  // deadline.
  auto forget = [&] {
    std::lock_guard l(state.pending_calls.mu);
    state.pending_calls.calls.erase(id);
  };

  Json event{{"args", std::move(args)}, {"id", id}, {"tool", name}};
  if (!shell.emit_to("main", "agent-action", event)) {
    forget();
    return {false, std::string(kUnreachableText)};
  }

  std::optional<Clock::time_point> deadline;
  auto now = Clock::now();
  // A limit too large to add to the clock would overflow, so it becomes a wait without a deadline.
  if (limit < std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now)) {
    deadline = now + limit;
  }
  auto reply = receiver.wait(deadline);
  if (!reply) {
    forget();
    // The channel is closed now; a reply that slipped in between is still taken.
    reply = receiver.wait(std::nullopt);
    if (!reply) return {false, std::string(kNoAnswerText)};
  }
  return {reply->ok, std::move(reply->payload)};
}

}  // namespace

Json jsonrpc_result(const Json& id, Json result) {
  return Json{{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

Json text_content(std::string text) {
  return Json::array({Json{{"text", std::move(text)}, {"type", "text"}}});
}

Json success_content(const std::string& payload) {
  // Nesting is checked before parsing, so a payload that is too deep is passed on as plain text,
  // as is one that is no object or lacks a well-formed `_image`.
  if (!json_depth_within(payload)) return text_content(payload);
  Json value = Json::parse(payload, nullptr, false);
  if (value.is_discarded() || !value.is_object() || !value.contains("_image")) {
    return text_content(payload);
  }
  const Json& image = value["_image"];
  auto data = image.is_object() ? image.find("data") : image.end();
  auto mime = image.is_object() ? image.find("mimeType") : image.end();
  if (!image.is_object() || data == image.end() || !data->is_string() || mime == image.end() ||
      !mime->is_string()) {
    return text_content(payload);
  }
  // Copied before the erase below, which destroys what `image`, `data` and `mime` refer to.
  Json image_item{{"data", *data}, {"mimeType", *mime}, {"type", "image"}};
  value.erase("_image");
  // {"_image":{"data":"QQ==","mimeType":"image/png"},"w":5} yields the text {"w":5} followed by
  // the image item. Invalid UTF-8 is replaced because dump would otherwise throw.
  Json content = text_content(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  content.push_back(std::move(image_item));
  return content;
}

std::chrono::milliseconds relay_limit(const std::string& tool, const Json& args, const RelayLimits& limits) {
  // Only these three `lienzo` verbs get the slow limit; "create" under another tool name, or a
  // verb that is not a string, gets the normal one.
  if (tool == "lienzo" && args.is_object() && !args.empty()) {
    auto verb = args.find("verb");
    if (verb != args.end() && verb->is_string()) {
      const auto& v = verb->get_ref<const std::string&>();
      if (v == "create" || v == "set_page" || v == "export_pdf") return limits.slow;
    }
  }
  return limits.normal;
}

std::optional<Json> handle_mcp_request(const Json& message, const Json& tools, McpState& state,
                                       ShellApi& shell) {
  if (!message.is_object()) return std::nullopt;
  auto id_it = message.find("id");
  // Without an id the message is a notification: nothing is done, whatever its method.
  if (id_it == message.end()) return std::nullopt;
  // An id of null still counts as present, so such a message is answered.
  const Json& id = *id_it;

  std::string method;
  if (auto m = message.find("method"); m != message.end() && m->is_string()) method = m->get<std::string>();
  const Json* params = nullptr;
  if (auto p = message.find("params"); p != message.end()) params = &*p;

  if (method == "ping") return jsonrpc_result(id, Json::object());
  if (method == "initialize") {
    // A string version from the client is echoed back as it is; the default serves when there is
    // none.
    Json version = std::string(kDefaultProtocolVersion);
    if (params && params->is_object()) {
      auto v = params->find("protocolVersion");
      if (v != params->end() && v->is_string()) version = *v;
    }
    return jsonrpc_result(id, Json{{"capabilities", {{"tools", Json::object()}}},
                                   {"protocolVersion", std::move(version)},
                                   {"serverInfo", {{"name", kServerName}, {"version", kVersion}}}});
  }
  if (method == "tools/list") return jsonrpc_result(id, Json{{"tools", tools}});
  if (method == "tools/call") {
    return jsonrpc_result(id, tool_result(relay(params ? *params : Json(nullptr), state, shell)));
  }
  return Json{{"error", {{"code", -32601}, {"message", "method not found: " + method}}},
              {"id", id},
              {"jsonrpc", "2.0"}};
}

}  // namespace cvl::mcp
