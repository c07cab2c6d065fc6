#pragma once
// The program's own region selector: every monitor frozen at one moment and covered by a
// borderless, always-on-top window that shows the frozen picture.
#include <cstdint>
#include <string>
#include <vector>

#include "core/command.hpp"
#include "core/shell_api.hpp"

namespace cvl::region {

inline constexpr const char* kOverlayTitle = "Seleccionar región";
// The longest wait for the hidden main window to leave the screen before the screens are frozen.
inline constexpr int kHideWaitMs = 120;

// One monitor's overlay window: logical rectangle from the physical one and its scale, the
// physical rectangle it must cover, and the capture point (the physical centre, reached
// through logical units, rounded half away from zero and saturated).
WindowDef overlay_window_def(const ShellMonitor& m, std::uint32_t index, bool coords);
std::pair<std::int32_t, std::int32_t> overlay_capture_point(const ShellMonitor& m);

// Guards against a second opening, hides `main` when hide_on_capture is set (then waits until
// it is gone, at most 120 ms), captures every monitor on a thread of its own, stores the frozen
// screens and stages the overlay window of every captured monitor (warm_overlays.hpp).
// Blocking: runs inside the command's pool task.
Status open_overlay_windows(Ctx& ctx, bool coords);

}  // namespace cvl::region
