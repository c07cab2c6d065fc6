#pragma once
// The recognition pipeline behind ocr_png, after decoding.
#include <cstdint>

#include "core/image.hpp"
#include "core/result.hpp"
#include "native_ocr/page.hpp"

namespace cvl::native_ocr {

// Grey copy, scale-down to what Tesseract accepts, polarity normalisation, regions laid out in
// parallel, text lines recognised in parallel on the pool's engines, reading order kept.
Result<std::string> recognize_image(const RgbaImage& image,
                                    std::uint32_t max_side = kMaxImageSide);

// Makes one engine, which goes back to the pool and stays there as its warm engine; reads
// nothing.
Status warm_one_engine();

// One engine, one full-page call on the image as it is: the plain way, kept as the
// benchmark's baseline.
Result<std::string> recognize_single_engine(const RgbaImage& image);

// The line texts of Tesseract's answer, blank lines dropped, joined by "\n".
std::string tidy_lines(std::string_view text);

}  // namespace cvl::native_ocr
