#include "countdown/countdown.hpp"

#include <cmath>

#include "capture/monitors.hpp"

namespace cvl::countdown {

WindowDef countdown_window_def(const ShellMonitor& m, std::uint32_t seconds) {
  const double s = m.scale > 0 && std::isfinite(m.scale) ? m.scale : 1.0;
  const double half = kSide / 2.0;
  WindowDef def;
  def.label = kLabel;
  def.page = "index.html?countdown=" + std::to_string(seconds);
  def.title = "";
  def.x = static_cast<int>(std::lround(m.x / s + m.width / s * 0.5 - half));
  def.y = static_cast<int>(std::lround(m.y / s + m.height / s * 0.5 - half));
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
