#pragma once
// UTF-8 reading shared by every module that handles outside text (peers, servers, files).
#include <cstddef>
#include <string>
#include <string_view>

namespace cvl {

// Decodes one well-formed code point at s[i] into cp; answers its length in bytes, or 0 when
// the sequence there is malformed, overlong, a surrogate or cut short.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp);
// Unicode White_Space.
bool is_unicode_white_space(char32_t c);
// Length of the longest prefix that is valid UTF-8.
std::size_t valid_utf8_prefix_len(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Each byte that does not start a well-formed sequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace cvl
