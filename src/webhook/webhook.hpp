#pragma once
// The one-click webhook: POSTs the capture and its text as one JSON document.
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace cvl::webhook {

inline constexpr std::size_t kAnswerLimit = 8'192;
inline constexpr std::string_view kSource = "corvalinth-screen-capture";

struct WebhookArgs {
  std::string url;
  std::optional<std::string> auth_header;
  std::optional<std::string> auth_value;
  std::optional<std::string> image;
  std::optional<std::string> ocr_text;
};

// {"image"?, "ocr_text"?, "source"}, compact, members in that order.
std::string webhook_payload(const std::optional<std::string>& image,
                            const std::optional<std::string>& ocr_text);

// WebhookResult {status, body} or the error text.
Result<OrderedJson> send_webhook(const WebhookArgs& args);

}  // namespace cvl::webhook
