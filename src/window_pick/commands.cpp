// capture_window: pick a window with the mouse, capture it, and answer it with the scale of the
// monitor under the press point.
#include "capture/data_url.hpp"
#include "window_pick/commands.hpp"
#include "core/shell_api.hpp"
#include "core/states.hpp"
#include "platform/window_capture.hpp"
#include "platform/window_pick.hpp"

namespace cvl::window_pick {
namespace {

using platform::PickState;
using platform::Point;

// The shell's scale factor of the monitor that contains the point; 1.0 without one.
double scale_at(ShellApi& shell, Point p) {
  auto monitors = shell.monitors();
  if (!monitors) return 1.0;
  for (const auto& m : *monitors) {
    const double x = p.x, y = p.y;
    if (x >= m.x && y >= m.y && x < double(m.x) + m.width && y < double(m.y) + m.height) {
      return m.scale > 0 ? m.scale : 1.0;
    }
  }
  return 1.0;
}

// The window's pixels through the platform's window capture, as a PNG data URL.
Result<std::string> capture_window_blocking(std::uint32_t window) {
  auto px = CVL_TRY(platform::capture_window_pixels(window));
  return capture::encode_png_data_url(px.image);
}

}  // namespace

void register_commands(Dispatcher& d) {
  d.on_value("capture_window", [](Ctx& ctx, Args&) -> Result<Json> {
    auto picked = CVL_TRY(platform::pick_window_blocking(ctx.states.get<PickState>()));
    if (!picked) return Json(nullptr);
    auto image = CVL_TRY(capture_window_blocking(picked->window));
    return Json(capture::CaptureImage{std::move(image), scale_at(ctx.shell, picked->point)}.to_json());
  });
}

}  // namespace cvl::window_pick
