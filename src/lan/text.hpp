#pragma once
// Small UTF-8 text helpers of the LAN module.
#include <string>
#include <string_view>

namespace cvl::lan {

// True when the bytes are well-formed UTF-8.
bool valid_utf8(std::string_view s);
// Removes leading and trailing white space (the Unicode White_Space characters, not only ASCII).
std::string trim_white_space(std::string_view s);

}  // namespace cvl::lan
