#pragma once
// Release versions: MAJOR.MINOR.PATCH with an optional pre-release ("-rc.1") and build
// ("+abc") part, an optional leading "v". Ordered by semantic-versioning precedence: a
// pre-release sorts before its release; build data does not count.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace cvl::autoupdate {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers; empty for a release
  std::string text;              // as given, without the leading "v"
};

Result<Version> parse_version(std::string_view text);
// <0, 0, >0 by precedence.
int compare_versions(const Version& a, const Version& b);

}  // namespace cvl::autoupdate
