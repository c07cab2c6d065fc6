#pragma once
// Cutting a rectangle out of an image: the clamping rule shared by every crop, the crop of a
// data URL and of pixels in memory.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/image.hpp"
#include "core/result.hpp"

namespace cvl::region {

struct CropRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const CropRect&) const = default;
};

// Moves a rectangle into a W x H image: a start outside goes to the last column or row, a
// rectangle running over the edge is cut there, and a zero side becomes 1. Empty for an empty
// image.
CropRect clamp_crop(std::uint32_t image_width, std::uint32_t image_height, CropRect r);

// The clamped rectangle of an RGBA image, copied without resampling.
RgbaImage crop_pixels(const RgbaImage& image, CropRect r);

// Decodes a PNG data URL (any image format behind the prefix is read from its content), crops
// it by the rule and answers an RGBA PNG data URL. Blocking.
Result<std::string> crop_data_url(std::string_view data_url, CropRect r);

}  // namespace cvl::region
