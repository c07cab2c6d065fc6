#include "core/diag.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace cvl {

void diag(std::string_view line) {
  std::string s(line);
  s.push_back('\n');
  // One write so lines from several threads do not interleave.
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, s.data(), s.size());
}

void fatal(std::string_view line) {
  diag(line);
  std::_Exit(70);
}

}  // namespace cvl
