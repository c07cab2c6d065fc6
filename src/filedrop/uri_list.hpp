#pragma once
// The "text/uri-list" of a drag: one URI per line (CR LF between them), lines starting with "#"
// are comments. Only local files have a path.
#include <string>
#include <string_view>
#include <vector>

namespace cvl::filedrop {

// The local paths named by the list, in its order; URIs of other schemes (or of other hosts) and
// malformed lines are left out.
std::vector<std::string> paths_from_uri_list(std::string_view list);

}  // namespace cvl::filedrop
