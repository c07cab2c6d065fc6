#pragma once
// The one rule every flow file action applies to its target: an absolute local path without a
// parent-folder component. Refusals travel as "flowErr:{code}:{path}" so the front end can
// translate them.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cvl::flows {

// "flowErr:" + code + ":" + detail.
std::string flow_error(std::string_view code, std::string_view detail);

// Tests in order, the first failure decides: two leading slashes or backslashes in any mix
// (networkPath); not starting with "/" (relativePath, the empty path included); a component
// that is exactly ".." when split on "/" and "\" (parentDir). The path is never changed.
Status validate_flow_path(std::string_view path);

}  // namespace cvl::flows
