#pragma once
// The loadable modules the executable carries inside itself: the windowed half (GTK, WebKit and
// every feature) and the recogniser (Tesseract). Only the road that needs one loads it, so the
// command-line words never map those libraries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cvl::app {

// Starts the windowed application from its module; the exit code, or the loading error.
Result<int> run_window_module(int argc, char** argv);

// Recognises the text of image bytes with the recogniser module.
Result<std::string> ocr_with_module(const std::uint8_t* data, std::size_t size);

}  // namespace cvl::app

// The modules' entry points (C linkage: they are looked up by name).
extern "C" {
using cvl_window_main_fn = int(int argc, char** argv);
// Calls answer(ctx, ok, text, size) exactly once: the text, or the error text when ok is 0.
using cvl_ocr_answer_fn = void(void* ctx, int ok, const char* text, std::size_t size);
using cvl_ocr_png_fn = void(const std::uint8_t* data, std::size_t size, cvl_ocr_answer_fn* answer,
                            void* ctx);
}
