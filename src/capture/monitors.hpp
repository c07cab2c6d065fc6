#pragma once
// Monitor capture: the operations that every full-monitor capture goes through, and the
// monitor chooser for captures without an explicit target.
#include <cstdint>
#include <vector>

#include "capture/data_url.hpp"
#include "core/json.hpp"
#include "core/shell_api.hpp"
#include "platform/display.hpp"

namespace cvl::capture {

// {"id", "name", "x", "y", "width", "height", "is_primary"}
// MonitorInfo with its members in their defined order.
OrderedJson monitor_info_json(const platform::Monitor& m);

// The monitor's scale: the display's (platform::display_scale), the same value the shell's
// monitor list carries.
double monitor_scale(const platform::Monitor& m);

// Grabs one monitor at its physical size and encodes it.
Result<CaptureImage> capture_monitor_handle(const platform::Monitor& m);
// The monitor that contains the point, else the primary one.
Result<CaptureImage> capture_monitor_at_point(std::int32_t x, std::int32_t y);
// "No se encontró el monitor primario" when the display lists no monitor. Needs no window,
// shell or runtime.
Result<CaptureImage> capture_primary_monitor();
// "Monitor {} no encontrado"
Result<CaptureImage> capture_monitor_by_id(std::uint32_t id);

// The shell's monitor under the pointer, else the one the main window is on, else the primary
// one ("no hay monitor" when the shell lists none).
Result<ShellMonitor> choose_capture_monitor(ShellApi& shell);
// The physical centre of a shell monitor, rounded half away from zero and saturated.
std::pair<std::int32_t, std::int32_t> monitor_centre(const ShellMonitor& m);

}  // namespace cvl::capture
