/*
 * Finds a monitor by primary flag, point or id and turns it into an encoded image, or picks a
 * shell monitor when the caller has no target. The selecting functions list the platform's
 * monitors afresh on each call and pass the match to capture_monitor_handle, which grabs the
 * pixels and encodes them. The chooser works on the shell's own list instead and returns a monitor
 * without capturing it.
 */
#include "capture/monitors.hpp"

#include <cmath>
#include <limits>

#include "platform/screen_grab.hpp"

namespace cvl::capture {
namespace {

// The right and bottom edges are exclusive, so side by side monitors don't both claim a border:
// with x 0 and width 1920, 1919 is inside and 1920 is not.
bool shell_contains(const ShellMonitor& m, std::int64_t x, std::int64_t y) {
  return x >= m.x && y >= m.y && x < std::int64_t{m.x} + m.width && y < std::int64_t{m.y} + m.height;
}

// NaN and out-of-range values are handled before the cast, which would be undefined behaviour for
// them.
std::int32_t round_saturated(double v) {
  if (std::isnan(v)) return 0;
  v = std::round(v);  // halves away from zero
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(v);
}

}  // namespace

OrderedJson monitor_info_json(const platform::Monitor& m) {
  OrderedJson o;
  o["id"] = m.id;
  o["name"] = m.name;
  o["x"] = m.x;
  o["y"] = m.y;
  o["width"] = m.width;
  o["height"] = m.height;
  o["is_primary"] = m.primary;
  return o;
}

double monitor_scale(const platform::Monitor&) { return platform::display_scale(); }

Result<CaptureImage> capture_monitor_handle(const platform::Monitor& m) {
  const double scale = monitor_scale(m);
  auto grabber = CVL_TRY(platform::ScreenGrabber::create());
  auto pixels = CVL_TRY(grabber.grab({m.x, m.y, m.width, m.height}));
  auto url = CVL_TRY(encode_png_data_url(pixels));
  return CaptureImage{std::move(url), scale};
}

Result<CaptureImage> capture_primary_monitor() {
  auto monitors = CVL_TRY(platform::list_monitors());
  for (const auto& m : monitors) {
    if (m.primary) return capture_monitor_handle(m);
  }
  return fail("No se encontró el monitor primario");
}

Result<CaptureImage> capture_monitor_at_point(std::int32_t x, std::int32_t y) {
  // A failed listing is not returned here: it falls through to the primary monitor, which lists
  // again and reports its own error. A failed capture of the matching monitor is returned as it
  // is.
  auto monitors = platform::list_monitors();
  if (monitors) {
    for (const auto& m : *monitors) {
      if (m.contains(x, y)) return capture_monitor_handle(m);
    }
  }
  return capture_primary_monitor();
}

Result<CaptureImage> capture_monitor_by_id(std::uint32_t id) {
  auto monitors = CVL_TRY(platform::list_monitors());
  for (const auto& m : monitors) {
    if (m.id == id) return capture_monitor_handle(m);
  }
  return fail("Monitor " + std::to_string(id) + " no encontrado");
}

Result<ShellMonitor> choose_capture_monitor(ShellApi& shell) {
  auto monitors = shell.monitors();
  if (auto cursor = platform::cursor_position(); cursor && monitors) {
    for (const auto& m : *monitors) {
      if (shell_contains(m, cursor->first, cursor->second)) return m;
    }
  }
  if (shell.window_exists("main") && monitors) {
    if (auto r = shell.window_rect("main")) {
      // The monitor that holds most of the window, as a window manager would place it.
      const ShellMonitor* best = nullptr;
      // Starting at 0 with a strict comparison leaves best null for a window off every monitor,
      // and gives a tie to the earlier one.
      std::int64_t best_area = 0;
      for (const auto& m : *monitors) {
        std::int64_t x0 = std::max<std::int64_t>(m.x, r->x), y0 = std::max<std::int64_t>(m.y, r->y);
        std::int64_t x1 = std::min<std::int64_t>(std::int64_t{m.x} + m.width, std::int64_t{r->x} + r->width);
        std::int64_t y1 = std::min<std::int64_t>(std::int64_t{m.y} + m.height, std::int64_t{r->y} + r->height);
        // Both extents are checked because two negative ones would multiply to a positive area. A
        // window at x 1800, 400 wide, overlaps a monitor spanning 0 to 1920 by 120 columns and its
        // right neighbour by 280.
        std::int64_t area = (x1 > x0 && y1 > y0) ? (x1 - x0) * (y1 - y0) : 0;
        if (area > best_area) best = &m, best_area = area;
      }
      if (best) return *best;
    }
  }
  if (!monitors) return fail(monitors.error());
  for (const auto& m : *monitors) {
    if (m.primary) return m;
  }
  if (!monitors->empty()) return monitors->front();  // none flagged: the first serves as primary
  return fail("no hay monitor");
}

std::pair<std::int32_t, std::int32_t> monitor_centre(const ShellMonitor& m) {
  const double s = m.scale;
  // Halves the size in logical units, then scales back: x 1920, width 2560 and scale 2 give 2 *
  // (960 + 640) = 3200. A scale of 0 yields NaN, which round_saturated turns into 0.
  const double cx = s * (m.x / s + (m.width / s) * 0.5);
  const double cy = s * (m.y / s + (m.height / s) * 0.5);
  return {round_saturated(cx), round_saturated(cy)};
}

}  // namespace cvl::capture
