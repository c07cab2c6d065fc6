#pragma once
// The shell's monitor list taken from XRandR, the same list (and order) the screen captures use,
// so overlay ids, recaptures and the countdown's placement agree with what is grabbed. GDK may
// list fewer monitors than the server has (it skips some RandR outputs).
#include <vector>

#include "core/result.hpp"
#include "core/shell_api.hpp"

namespace cvl::shell {

// Physical rectangles; every monitor gets the display's scale (platform::display_scale), the
// one the captures carry too.
Result<std::vector<ShellMonitor>> randr_shell_monitors();

}  // namespace cvl::shell
