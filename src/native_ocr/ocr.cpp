#include "native_ocr/ocr.hpp"

#include <chrono>
#include <string>

#include "core/diag.hpp"
#include "imaging/decode.hpp"
#include "native_ocr/recognize.hpp"
#include "native_ocr/tessdata.hpp"

namespace cvl::native_ocr {

Result<std::string> ocr_png(std::span<const std::uint8_t> bytes) {
  // Without language data nothing is decoded: the answer names what to install.
  if (!engine_available()) return fail(std::string(kNotAvailableText));
  RgbaImage image = CVL_TRY(imaging::decode_image_limited(bytes));
  return recognize_image(image);
}

void warm_up_ocr() {
  const auto start = std::chrono::steady_clock::now();
  // The slow part of the first request is making an engine: this one stays warm in the pool;
  // a larger request makes more as it needs them. (Recognising a blank image would make none:
  // a page with nothing marked on it never reaches an engine.)
  if (engine_available()) (void)warm_one_engine();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  diag("[ocr] precalentado en " + std::to_string(ms.count()) + " ms");
}

}  // namespace cvl::native_ocr
