#pragma once
// PNG data URLs: every image that crosses the command boundary is a whole PNG file inside a
// "data:image/png;base64," text. Pure, reentrant functions.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/image.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace cvl::capture {

inline constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";

// RGBA 8-bit, colour type 6, only IHDR/IDAT/IEND, fast deflate, adaptive row filters.
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);
Result<std::string> encode_png_data_url(const RgbaImage& image);
// The bytes after the exact prefix ("data URL PNG inválida" without it); not checked to be PNG.
Result<std::vector<std::uint8_t>> decode_png_data_url(std::string_view text);

// Standard Base64 with padding; the decoder refuses anything else with its exact texts.
std::string base64_encode(std::span<const std::uint8_t> bytes);
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// What every capture command answers: {"image": PngDataUrl, "scale": number}, in that order.
struct CaptureImage {
  std::string image;
  double scale = 1.0;
  OrderedJson to_json() const;
};

}  // namespace cvl::capture
