#pragma once
// Offline text recognition with Tesseract. The side panel, the flows, the agent, the region
// text capture and the command line all come through ocr_png.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cvl::native_ocr {

// What native_ocr_engine answers when the language data are there.
inline constexpr std::string_view kEngineName = "Tesseract";

// Recognition without language data.
extern const std::string_view kNotAvailableText;

// Recognises the text of an image file (PNG, or any format the bounded decoder reads from the
// content): one line per recognised text line, in reading order, joined by "\n", with no
// trailing newline and no blank lines; "" when there is no text. Blocking; safe to call from
// several threads at once.
Result<std::string> ocr_png(std::span<const std::uint8_t> bytes);

// The cheap probe behind native_ocr_engine: whether the language data files exist. Creates no
// engine and caches nothing.
bool engine_available();

// Makes the engine the pool keeps warm, then prints
// "[ocr] precalentado en {} ms" on standard error. Failures are dropped. Blocking: the region
// text capture runs it once per process on a thread of its own.
void warm_up_ocr();

}  // namespace cvl::native_ocr
