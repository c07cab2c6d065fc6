#pragma once
// Small UTF-8 text helpers of the LAN module.
#include <string>
#include <string_view>

namespace cvl::lan {

// True when the bytes are well-formed UTF-8.
bool valid_utf8(std::string_view s);
// The text with every byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string to_valid_utf8(std::string_view s);
// Removes leading and trailing white space (the Unicode White_Space characters, not only ASCII).
std::string trim_white_space(std::string_view s);

}  // namespace cvl::lan
