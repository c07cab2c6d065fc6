// The text-recognition commands.
#include "capture/data_url.hpp"
#include "core/command.hpp"
#include "native_ocr/ocr.hpp"

namespace cvl::native_ocr {

void register_commands(Dispatcher& d) {
  // Runs on the blocking pool (the dispatcher's table says so).
  d.on_value("native_ocr", [](Ctx&, Args& a) -> Result<Json> {
    auto data_url = CVL_TRY(a.get<std::string>("dataUrl"));
    auto bytes = CVL_TRY(capture::decode_png_data_url(data_url));
    return Json(CVL_TRY(ocr_png(bytes)));
  });
  // Runs on the main thread: only looks for the language files, never starts an engine.
  d.on_value("native_ocr_engine", [](Ctx&, Args&) -> Result<Json> {
    return engine_available() ? Json(std::string(kEngineName)) : Json(nullptr);
  });
}

}  // namespace cvl::native_ocr
