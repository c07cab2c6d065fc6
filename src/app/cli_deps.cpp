#include "app/cli_deps.hpp"

#include "capture/atomic_write.hpp"
#include "capture/data_url.hpp"
#include "capture/monitors.hpp"
#include "native_ocr/ocr.hpp"

namespace cvl::app {

cli::CaptureDeps cli_capture_deps() {
  cli::CaptureDeps d;
  d.capture_primary_data_url = []() -> Result<std::string> {
    auto capture = CVL_TRY(capture::capture_primary_monitor());
    return std::move(capture.image);
  };
  d.decode_data_url = [](std::string_view url) -> Result<std::vector<std::uint8_t>> {
    return capture::decode_png_data_url(url);
  };
  d.ocr_png = [](const std::vector<std::uint8_t>& png) -> Result<std::string> {
    return native_ocr::ocr_png(png);
  };
  d.write_file = [](const std::string& path, const std::vector<std::uint8_t>& bytes) -> Status {
    return capture::atomic_write_file(path, bytes);
  };
  return d;
}

}  // namespace cvl::app
