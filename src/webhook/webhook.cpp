/*
 * Builds the JSON body, posts it once and waits for the answer, which it reduces to a status and a
 * shortened text. Only a 2xx status is a result; transport errors and other statuses become
 * failures.
 */
#include "webhook/webhook.hpp"

#include <chrono>

#include "http/client.hpp"
#include "http/text.hpp"

namespace cvl::webhook {

std::string webhook_payload(const std::optional<std::string>& image,
                            const std::optional<std::string>& ocr_text) {
  Json body = {{"source", kSource}};
  if (image) body["image"] = *image;
  if (ocr_text) body["ocr_text"] = *ocr_text;
  // Invalid UTF-8 becomes U+FFFD; the default strict handler would throw.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<OrderedJson> send_webhook(const WebhookArgs& args) {
  const std::string url(http::trim_ws(args.url));
  if (url.empty()) return fail("URL del webhook vac\u00eda");

  http::Request req;
  req.method = "POST";
  req.url = url;
  req.body = webhook_payload(args.image, args.ocr_text);
  req.headers.push_back({"Content-Type", "application/json"});
  req.timeout = std::chrono::seconds(30);
  req.body_limit = kAnswerLimit;
  if (args.auth_header && args.auth_value) {
    std::string name(http::trim_ws(*args.auth_header)), value(http::trim_ws(*args.auth_value));
    // A name or value that is blank after trimming sends the request without this header.
    if (!name.empty() && !value.empty()) req.headers.push_back({name, value});
  }

  auto resp = http::shared_http_client().send(req);
  if (!resp) return fail(resp.error());
  std::string text = std::move(resp->body.text);
  // A truncated body gets the ellipsis even when it is under 500 characters.
  if (resp->body.truncated || http::char_count(text) > 500) {
    text = std::string(http::first_chars(text, 500)) + "\u2026";
  }
  if (resp->status < 200 || resp->status > 299) {
    return fail("HTTP " + std::to_string(resp->status) + " \u2014 " + text);
  }
  OrderedJson out;
  out["status"] = resp->status;
  out["body"] = std::move(text);
  return out;
}

}  // namespace cvl::webhook
