#include "lan/text.hpp"

#include <cstdint>

#include "core/utf8.hpp"

namespace cvl::lan {

std::string trim_white_space(std::string_view s) {
  // Walk code points; remember the span between the first and the last non-space one. Bytes
  // that do not decode count as text, so nothing malformed is ever cut in half.
  std::size_t begin = s.size(), end = 0;
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    std::size_t n = decode_utf8(s, i, cp);
    bool space = n != 0 && is_unicode_white_space(cp);
    if (n == 0) n = 1;
    if (!space) {
      if (begin == s.size()) begin = i;
      end = i + n;
    }
    i += n;
  }
  if (begin >= end) return {};
  return std::string(s.substr(begin, end - begin));
}

}  // namespace cvl::lan
