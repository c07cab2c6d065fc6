#pragma once
// Small UTF-8 text helpers of the LAN module.
#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace cvl::lan {

// Removes leading and trailing white space (the Unicode White_Space characters, not only ASCII).
std::string trim_white_space(std::string_view s);

}  // namespace cvl::lan
