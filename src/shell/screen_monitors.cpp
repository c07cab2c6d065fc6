/*
 * Converts the platform's monitor list to the shell's type in the same order, with one
 * display-wide scale; a listing failure goes to the caller.
 */
#include "shell/screen_monitors.hpp"

#include "platform/display.hpp"

namespace cvl::shell {

Result<std::vector<ShellMonitor>> randr_shell_monitors() {
  auto monitors = CVL_TRY(platform::list_monitors());
  const double scale = platform::display_scale();
  std::vector<ShellMonitor> out;
  out.reserve(monitors.size());
  for (const auto& m : monitors) {
    out.push_back(ShellMonitor{m.name, m.x, m.y, m.width, m.height, scale, m.primary});
  }
  return out;
}

}  // namespace cvl::shell
