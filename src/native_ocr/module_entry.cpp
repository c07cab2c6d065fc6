// The entry of the recogniser module that the command line loads for "capture --ocr".
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "native_ocr/ocr.hpp"

extern "C" void cvl_ocr_png(const std::uint8_t* data, std::size_t size,
                            void (*answer)(void* ctx, int ok, const char* text, std::size_t n),
                            void* ctx) {
  auto r = cvl::native_ocr::ocr_png(std::span<const std::uint8_t>(data, size));
  const std::string& text = r ? *r : r.error();
  answer(ctx, r ? 1 : 0, text.data(), text.size());
}
