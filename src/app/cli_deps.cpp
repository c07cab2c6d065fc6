#include "app/cli_deps.hpp"

#include "app/cli_modules.hpp"
#include "capture/atomic_write.hpp"
#include "capture/data_url.hpp"
#include "platform/display.hpp"
#include "platform/screen_grab.hpp"

namespace cvl::app {

cli::CaptureDeps cli_capture_deps() {
  cli::CaptureDeps d;
  // The primary monitor's pixels straight to PNG bytes: the scale and the data URL that the
  // windowed captures carry are of no use here.
  d.capture_primary_png = []() -> Result<std::vector<std::uint8_t>> {
    auto monitors = CVL_TRY(platform::list_monitors());
    for (const auto& m : monitors) {
      if (!m.primary) continue;
      auto grabber = CVL_TRY(platform::ScreenGrabber::create());
      auto pixels = CVL_TRY(grabber.grab({m.x, m.y, m.width, m.height}));
      return capture::encode_png(pixels);
    }
    return fail("No se encontró el monitor primario");
  };
  d.ocr_png = [](const std::vector<std::uint8_t>& png) -> Result<std::string> {
    return ocr_with_module(png.data(), png.size());
  };
  d.write_file = [](const std::string& path, const std::vector<std::uint8_t>& bytes) -> Status {
    return capture::atomic_write_file(path, bytes);
  };
  return d;
}

}  // namespace cvl::app
