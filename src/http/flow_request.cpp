/*
 * Turns a flow step's arguments into one HTTP request and its answer into JSON. flow_http_request
 * cleans the URL, method and headers, picks a multipart form or a raw body, and hands the request
 * to the shared client. Failures to send and statuses outside 200 to 299 both become error texts;
 * only a 2xx answer yields the JSON record.
 */
#include "http/flow_request.hpp"

#include <algorithm>
#include <cstdio>
#include <random>

#include "capture/data_url.hpp"
#include "http/client.hpp"
#include "http/text.hpp"

namespace cvl::http {
namespace {

// Names and file names go inside a quoted parameter: a quote or a line break there would end
// the parameter or start a header of its own, so they are percent-escaped as browsers do.
std::string escape_form_param(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "%22"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string make_multipart_boundary() {
  std::random_device rd;
  std::string out;
  for (int i = 0; i < 4; ++i) {
    // Each call gives 32 random bits, so two fill one number. The result is 4 * 16 digits plus 3
    // dashes, 67 characters, within the 70 that a multipart boundary may have.
    const std::uint64_t v = (static_cast<std::uint64_t>(rd()) << 32) | rd();
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    if (i > 0) out += '-';
    out += buf;
  }
  return out;
}

// A part named "a" holding "1", with boundary B, becomes "--B", the disposition line, a blank
// line, "1" and the closing "--B--", each ended by CRLF. Data is copied byte for byte, so the
// boundary must not occur in it; the content type is written without escaping.
std::string build_multipart_body(const std::vector<FormPart>& parts, const std::string& boundary) {
  std::string out;
  if (parts.empty()) return out;
  for (const auto& p : parts) {
    out += "--" + boundary + "\r\n";
    out += "Content-Disposition: form-data; name=\"" + escape_form_param(p.name) + "\"";
    if (p.filename) out += "; filename=\"" + escape_form_param(*p.filename) + "\"";
    out += "\r\n";
    if (p.content_type) out += "Content-Type: " + *p.content_type + "\r\n";
    out += "\r\n";
    out += p.data;
    out += "\r\n";
  }
  out += "--" + boundary + "--\r\n";
  return out;
}

Result<OrderedJson> flow_http_request(const FlowRequestArgs& args) {
  const std::string url(trim_ws(args.url));
  if (url.empty()) return fail("flowErr:emptyUrl:");
  const std::string method = to_upper_full(args.method.value_or("POST"));
  if (!is_http_token(method)) return fail("flowErr:badMethod:" + method);

  Request req;
  req.method = method;
  req.url = url;
  // A year stands for "no practical limit" and keeps the deadline arithmetic in range.
  req.timeout = std::chrono::seconds(std::min<std::uint64_t>(args.timeout_secs.value_or(180),
                                                             366ull * 24 * 3600));
  req.body_limit = kFlowBodyLimit;

  // Either argument selects the form, even an empty field map, and args.body is then ignored.
  const bool multipart = args.multipart_image.has_value() || args.multipart_fields.has_value();
  for (const auto& [name, value] : args.headers) {
    std::string n(trim_ws(name)), v(trim_ws(value));
    // Headers left blank after trimming are dropped here, so an empty name does not make send()
    // fail the request.
    if (n.empty() || v.empty()) continue;
    // The form sets its own content type; sending the caller's as well would make two.
    if (multipart && ascii_iequals(n, "content-type")) continue;
    req.headers.push_back({std::move(n), std::move(v)});
  }
  const bool has_content_type = std::any_of(req.headers.begin(), req.headers.end(), [](auto& h) {
    return ascii_iequals(h.name, "content-type");
  });

  if (multipart) {
    std::vector<FormPart> parts;
    if (args.multipart_fields) {
      for (const auto& [name, value] : *args.multipart_fields) {
        parts.push_back({name, std::nullopt, std::nullopt, value});
      }
    }
    if (args.multipart_image) {
      auto png = CVL_TRY(capture::decode_png_data_url(*args.multipart_image));
      // The string is built from the byte range, not from a C string, because PNG data contains
      // zero bytes.
      parts.push_back({"image", "captura.png", "image/png", std::string(png.begin(), png.end())});
    }
    const std::string boundary = make_multipart_boundary();
    req.headers.push_back({"Content-Type", "multipart/form-data; boundary=" + boundary});
    req.body = build_multipart_body(parts, boundary);
  } else if (args.body) {
    if (!has_content_type) req.headers.push_back({"Content-Type", "application/json"});
    req.body = *args.body;
  }

  auto resp = shared_http_client().send(req);
  if (!resp) return fail("flowErr:unreachable:" + resp.error());
  // Redirect statuses that the client did not follow, such as 304, end up here as errors too. The
  // text is cut to 500 characters, not bytes, so no character is split.
  if (resp->status < 200 || resp->status > 299) {
    return fail("HTTP " + std::to_string(resp->status) + " \u2014 " +
                std::string(first_chars(resp->body.text, 500)));
  }
  OrderedJson out;
  out["status"] = resp->status;
  out["body"] = std::move(resp->body.text);
  out["truncated"] = resp->body.truncated;
  out["limitKb"] = kFlowBodyLimit / 1024;
  return out;
}

}  // namespace cvl::http
