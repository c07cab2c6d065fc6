#pragma once
// The parts of a URL that the client and its redirect rule look at.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cvl::http {

struct UrlParts {
  std::string scheme;               // lower case
  std::optional<std::string> host;  // lower-cased ASCII; IPv6 addresses in brackets
  std::optional<std::uint16_t> port;  // the effective port: explicit, else the scheme's default
  std::string path_and_query;       // as it goes on the request line
  std::string text;                 // the normalised URL the client sends
};

// Parses an absolute URL of any scheme. Spaces are sent as %20 and bytes above 0x7F are
// percent-encoded. The error is a one-line description that never repeats the URL.
Result<UrlParts> parse_url(std::string_view url);

// 80 for http and ws, 443 for https and wss, 21 for ftp; none for other schemes.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace cvl::http
