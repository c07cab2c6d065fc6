#include "native_ocr/ocr.hpp"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "capture/data_url.hpp"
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
  RgbaImage white;
  white.width = 64;
  white.height = 32;
  white.pixels.assign(static_cast<std::size_t>(white.width) * white.height * 4, 255);
  auto url = capture::encode_png_data_url(white);
  if (!url) return;
  auto bytes = capture::decode_png_data_url(*url);
  if (!bytes) return;
  const auto start = std::chrono::steady_clock::now();
  // The slow part of the first request is loading an engine: this one stays warm in the pool;
  // a larger request makes more as it needs them.
  (void)ocr_png(*bytes);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  diag("[ocr] precalentado en " + std::to_string(ms.count()) + " ms");
}

bool start_ocr_warm_up() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return false;
  std::thread(warm_up_ocr).detach();
  return true;
}

}  // namespace cvl::native_ocr
