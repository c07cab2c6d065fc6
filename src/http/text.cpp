#include "http/text.hpp"

#include <glib.h>

#include <cstdint>
#include <memory>

namespace cvl::http {
namespace {

// Decodes one code point at `i`; answers its length, 0 when the sequence is invalid or cut.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t* out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    *out = b0;
    return 1;
  }
  std::size_t len;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *out = cp;
  return len;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::size_t valid_utf8_prefix_len(std::string_view bytes) {
  std::size_t i = 0;
  char32_t cp;
  while (i < bytes.size()) {
    std::size_t n = decode_one(bytes, i, &cp);
    if (n == 0) break;
    i += n;
  }
  return i;
}

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix_len(bytes) == bytes.size(); }

std::string_view trim_ws(std::string_view text) {
  std::size_t start = 0;
  char32_t cp;
  while (start < text.size()) {
    std::size_t n = decode_one(text, start, &cp);
    if (n == 0 || !is_white_space(cp)) break;
    start += n;
  }
  // Scan forward, remembering where the last non-space character ended.
  std::size_t end = start;
  std::size_t i = start;
  while (i < text.size()) {
    std::size_t n = decode_one(text, i, &cp);
    if (n == 0) {
      end = text.size();
      break;
    }
    i += n;
    if (!is_white_space(cp)) end = i;
  }
  return text.substr(start, end - start);
}

bool is_blank(std::string_view text) { return trim_ws(text).empty(); }

std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  char32_t cp;
  for (std::size_t k = 0; k < n && i < text.size(); ++k) {
    std::size_t len = decode_one(text, i, &cp);
    i += len == 0 ? 1 : len;
  }
  return text.substr(0, i);
}

std::size_t char_count(std::string_view text) {
  std::size_t i = 0, count = 0;
  char32_t cp;
  while (i < text.size()) {
    std::size_t len = decode_one(text, i, &cp);
    i += len == 0 ? 1 : len;
    ++count;
  }
  return count;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string to_upper_full(std::string_view text) {
  if (!is_valid_utf8(text)) return std::string(text);
  std::unique_ptr<gchar, decltype(&g_free)> up(
      g_utf8_strup(text.data(), static_cast<gssize>(text.size())), &g_free);
  return up ? std::string(up.get()) : std::string(text);
}

std::string to_lower_full(std::string_view text) {
  if (!is_valid_utf8(text)) return std::string(text);
  std::unique_ptr<gchar, decltype(&g_free)> down(
      g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), &g_free);
  return down ? std::string(down.get()) : std::string(text);
}

}  // namespace cvl::http
