#include "countdown/countdown.hpp"

#include <cmath>

#include "capture/monitors.hpp"

namespace cvl::countdown {

WindowDef countdown_window_def(const ShellMonitor& m, std::uint32_t seconds) {
  WindowDef def;
  def.label = kLabel;
  def.page = "index.html?countdown=" + std::to_string(seconds);
  def.title = "";
  // Given as the monitor's physical centre: the shell places it in its own units, which need
  // not be the monitor's scale (1.25 at 120 dpi while GTK draws at 1). An unknown scale counts
  // as 1.
  ShellMonitor known = m;
  if (!(m.scale > 0) || !std::isfinite(m.scale)) known.scale = 1.0;
  const auto [cx, cy] = capture::monitor_centre(known);
  def.centre = WindowDef::Point{cx, cy};
  def.width = kSide;
  def.height = kSide;
  def.decorations = false;
  def.resizable = false;
  def.always_on_top = true;
  def.skip_taskbar = true;
  def.shadow = false;
  // The user's focus stays with the program in front.
  def.focused = false;
  def.focusable = false;
  def.visible = true;
  def.transparent = false;
  return def;
}

Status open_countdown(ShellApi& shell, std::uint32_t seconds) {
  if (shell.window_exists(kLabel)) return {};
  auto monitor = CVL_TRY(capture::choose_capture_monitor(shell));
  return shell.build_window(countdown_window_def(monitor, seconds));
}

void close_countdown(ShellApi& shell) {
  if (shell.window_exists(kLabel)) shell.window_close(kLabel);
}

void register_commands(Dispatcher& d) {
  d.on_value("open_countdown", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto seconds = CVL_TRY(a.get<std::uint32_t>("seconds"));
    CVL_TRY_VOID(open_countdown(ctx.shell, seconds));
    return Json(nullptr);
  });
  d.on_value("close_countdown", [](Ctx& ctx, Args&) -> Result<Json> {
    close_countdown(ctx.shell);
    return Json(nullptr);
  });
}

}  // namespace cvl::countdown
