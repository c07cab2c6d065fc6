#pragma once
// Small UTF-8 text helpers shared by the modules that talk HTTP: answers are cut by characters,
// trimmed by Unicode white space and upper-cased with full case mapping.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace cvl::http {


// Removes Unicode white space (the White_Space property) at both ends of valid UTF-8 text.
std::string_view trim_ws(std::string_view text);
// True when the text holds nothing but Unicode white space.
bool is_blank(std::string_view text);

// The first `n` characters (code points) of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t n);
std::size_t char_count(std::string_view text);

// Equality ignoring ASCII case (header names).
bool ascii_iequals(std::string_view a, std::string_view b);

// Full Unicode upper-casing ("ß" becomes "SS").
std::string to_upper_full(std::string_view text);
// Full Unicode lower-casing.
std::string to_lower_full(std::string_view text);

}  // namespace cvl::http
