#pragma once
// The HTTP request step of automation flows: any method, the caller's headers, a raw body
// (JSON unless the caller names a content type) or a multipart form with text fields and the
// capture as "captura.png"; the answer's body is read up to 1 MiB.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace cvl::http {

inline constexpr std::size_t kFlowBodyLimit = 1'048'576;

struct FlowRequestArgs {
  std::string url;
  std::optional<std::string> method;
  std::map<std::string, std::string> headers;
  std::optional<std::string> body;
  std::optional<std::map<std::string, std::string>> multipart_fields;
  std::optional<std::string> multipart_image;
  std::optional<std::uint64_t> timeout_secs;
};

// Answers HttpRequestResult {status, body, truncated, limitKb} or the step's error text.
Result<OrderedJson> flow_http_request(const FlowRequestArgs& args);

// Four random 64-bit numbers as 16 lower-case hex digits each, joined by "-".
std::string make_multipart_boundary();

struct FormPart {
  std::string name;
  std::optional<std::string> filename;
  std::optional<std::string> content_type;
  std::string data;
};
// The multipart/form-data body for the parts; an empty list gives an empty body.
std::string build_multipart_body(const std::vector<FormPart>& parts, const std::string& boundary);

}  // namespace cvl::http
