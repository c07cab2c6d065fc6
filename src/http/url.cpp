/*
 * Splits a URL with libcurl's own parser, so the checks made on the parts agree with what libcurl
 * later requests. parse_url lower-cases scheme and host and fills in a known default port, which
 * lets callers compare these fields directly.
 */
#include "http/url.hpp"

#include <curl/curl.h>

#include <charconv>
#include <memory>

namespace cvl::http {
namespace {

struct UrlHandleFree {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct CurlStrFree {
  void operator()(char* s) const { curl_free(s); }
};
using CurlStr = std::unique_ptr<char, CurlStrFree>;

// Gives nothing when the part is absent or cannot be read. libcurl allocates the string, so it is
// copied and then freed by its owner.
std::optional<std::string> get_part(CURLU* h, CURLUPart part, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(h, part, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
  CurlStr owned(out);
  return std::string(owned.get());
}

std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

Result<UrlParts> parse_url(std::string_view url) {
  std::string prepared;
  prepared.reserve(url.size());
  // Spaces become "%20" before parsing, in the path and the query alike.
  for (char c : url) {
    if (c == ' ') {
      prepared += "%20";
    } else {
      prepared += c;
    }
  }
  std::unique_ptr<CURLU, UrlHandleFree> h(curl_url());
  if (!h) return fail("invalid URL: out of memory");
  // Unknown schemes are accepted here, which lets send() refuse them with a message naming the
  // scheme. No default scheme is supplied, so a URL without one fails.
  CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, prepared.c_str(),
                              CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
  if (rc != CURLUE_OK) return fail(std::string("invalid URL: ") + curl_url_strerror(rc));

  UrlParts parts;
  parts.scheme = lower_ascii(get_part(h.get(), CURLUPART_SCHEME).value_or(""));
  if (auto host = get_part(h.get(), CURLUPART_HOST); host && !host->empty()) {
    parts.host = lower_ascii(*host);
  }
  if (auto port = get_part(h.get(), CURLUPART_PORT)) {
    unsigned value = 0;
    auto [p, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
    // The range is checked before narrowing to 16 bits, where 65536 would turn into 0.
    if (ec != std::errc() || value > 65535) return fail("invalid URL: bad port number");
    parts.port = static_cast<std::uint16_t>(value);
  } else {
    parts.port = default_port(parts.scheme);
  }
  parts.path_and_query = get_part(h.get(), CURLUPART_PATH).value_or("/");
  if (auto q = get_part(h.get(), CURLUPART_QUERY)) parts.path_and_query += "?" + *q;
  parts.text = get_part(h.get(), CURLUPART_URL).value_or(std::string(url));
  return parts;
}

}  // namespace cvl::http
