/*
 * Trims, cuts, counts and compares text. The functions that work by character step through it with
 * decode_one, which gives the bytes used or 0 where the text cannot be decoded; each loop handles
 * that 0 itself, so malformed input cannot stall it. Case mapping is left to GLib and skipped for
 * invalid UTF-8.
 */
#include "http/text.hpp"

#include <glib.h>

#include <cstdint>
#include <memory>

#include "core/utf8.hpp"

namespace cvl::http {
namespace {

std::size_t decode_one(std::string_view s, std::size_t i, char32_t* out) {
  return decode_utf8(s, i, *out);
}

bool is_white_space(char32_t c) { return is_unicode_white_space(c); }

}  // namespace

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
    // Undecodable bytes end the scan and everything from there on is kept, trailing blanks
    // included.
    if (n == 0) {
      end = text.size();
      break;
    }
    i += n;
    // For "  a b " the start is 2; end becomes 3 after "a", stays there over the blank, and
    // becomes 5 after "b", giving "a b".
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
    // A byte that cannot be decoded counts as one character.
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

// Works on bytes and ignores the locale; bytes outside A-Z and a-z must match exactly.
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
  // g_utf8_strup requires valid UTF-8, so other text is returned unchanged.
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
