#pragma once
// Facility calls that carry a body of bytes: the page POSTs the bytes (a finished picture's
// pixels, tens of megabytes) to "<origin>/_facility/<operation>?args=<JSON object>" on the
// application's own scheme, since the message route carries only JSON text and a typed array
// posted there arrives as a plain object. The same rules as the message route hold: only a page
// of ours in one of our windows, only the operations the window's permission set grants.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "shell/app_config.hpp"

namespace cvl::shell {

inline constexpr std::string_view kBodyCallPath = "/_facility/";

bool is_body_call_path(std::string_view path);

struct BodyCall {
  std::string op;
  Json args;  // always an object
};

// Why a call is refused: the HTTP status the page sees and the text of its error.
struct BodyCallRefusal {
  int status;
  std::string text;
};

// Reads and checks a request before any of its body is read. `label` is the requesting window's
// when the request comes from a page of ours in one of our windows, empty otherwise; `query` is
// the URI's query, still percent-encoded.
std::expected<BodyCall, BodyCallRefusal> read_body_call(std::string_view method, std::string_view path,
                                                        std::string_view query,
                                                        const std::optional<std::string>& label,
                                                        const Permissions& permissions);

// The refusal when the body read is not the length the facility asked for.
std::optional<BodyCallRefusal> check_body_length(std::size_t read, std::size_t expected);

}  // namespace cvl::shell
