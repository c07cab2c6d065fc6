/*
 * Decides from a request's method, path, query and window label whether a call with a byte body
 * may go ahead, and extracts its operation and arguments. Checks run from the sender to the path,
 * method, permission and finally the arguments, and the first that fails sets the HTTP status. The
 * body itself is not touched here; check_body_length judges its length once it has been read.
 */
#include "shell/body_call.hpp"

#include <glib.h>

#include <memory>

namespace cvl::shell {
namespace {

BodyCallRefusal refuse(int status, std::string text) { return {status, std::move(text)}; }

// The "args" member of the query, percent-decoded; nullopt when missing or malformed.
std::optional<std::string> args_text(std::string_view query) {
  if (query.empty()) return std::nullopt;
  std::string q(query);
  // GLib decodes the escapes and answers null for a malformed query. The table owns its strings,
  // so the value is copied before the table is released.
  std::unique_ptr<GHashTable, void (*)(GHashTable*)> params(
      g_uri_parse_params(q.c_str(), -1, "&", G_URI_PARAMS_NONE, nullptr), g_hash_table_unref);
  if (!params) return std::nullopt;
  const auto* value = static_cast<const char*>(g_hash_table_lookup(params.get(), "args"));
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

bool is_body_call_path(std::string_view path) { return path.starts_with(kBodyCallPath); }

std::expected<BodyCall, BodyCallRefusal> read_body_call(std::string_view method, std::string_view path,
                                                        std::string_view query,
                                                        const std::optional<std::string>& label,
                                                        const Permissions& permissions) {
  if (!label) return std::unexpected(refuse(403, "origen no permitido"));
  if (!is_body_call_path(path)) return std::unexpected(refuse(404, "mensaje inválido"));
  std::string op(path.substr(kBodyCallPath.size()));
  // The operation is a single path segment: "/_facility/a/b" is refused with 404, as is an empty
  // name.
  if (op.empty() || op.find('/') != std::string::npos) return std::unexpected(refuse(404, "mensaje inválido"));
  if (method != "POST") return std::unexpected(refuse(405, "mensaje inválido"));
  if (!permissions.allowed(*label, op)) {
    return std::unexpected(refuse(403, "operación no permitida en la ventana " + *label + ": " + op));
  }
  Json args = Json::object();
  if (auto text = args_text(query)) {
    // Exceptions are switched off, so bad JSON comes back as a discarded value and is answered
    // with 400.
    args = Json::parse(*text, nullptr, false);
    if (args.is_discarded() || !args.is_object()) return std::unexpected(refuse(400, "mensaje inválido"));
  } else if (!query.empty()) {
    // No query at all means empty arguments, but a query without a usable "args" is an error.
    return std::unexpected(refuse(400, "mensaje inválido"));
  }
  return BodyCall{std::move(op), std::move(args)};
}

std::optional<BodyCallRefusal> check_body_length(std::size_t read, std::size_t expected) {
  // Too many bytes are refused just as too few are.
  if (read == expected) return std::nullopt;
  return refuse(400, "los datos no coinciden con el tamaño declarado");
}

}  // namespace cvl::shell
