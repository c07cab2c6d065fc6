/*
 * Checks flow targets purely as text, without looking at the disk, and builds the coded refusal
 * for the first test that fails.
 */
#include "flows/flow_path.hpp"

namespace cvl::flows {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string flow_error(std::string_view code, std::string_view detail) {
  std::string out = "flowErr:";
  out += code;
  out += ':';
  out += detail;
  return out;
}

Status validate_flow_path(std::string_view path) {
  // Must come before the next test, since "//host/x" also starts with "/" and would pass it.
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    return fail(flow_error("networkPath", path));
  }
  if (path.empty() || path[0] != '/') return fail(flow_error("relativePath", path));
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    // Only a whole component counts: "/a/../b" is refused, "/a/..b" passes.
    if (path.substr(start, end - start) == "..") return fail(flow_error("parentDir", path));
    start = end + 1;
  }
  return ok();
}

}  // namespace cvl::flows
