#pragma once
// One-line diagnostics on standard error; failures to write are ignored. Never pass command
// arguments, tokens or header values here.
#include <string_view>

namespace cvl {
void diag(std::string_view line);
// Internal invariant broken: one diagnostic line, then the process ends at once.
[[noreturn]] void fatal(std::string_view line);
}  // namespace cvl
