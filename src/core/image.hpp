#pragma once
// An RGBA image in memory: 8 bits per channel, straight alpha, rows top to bottom, no padding
// (pixels.size() == width * height * 4).
#include <cstdint>
#include <vector>

namespace cvl {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace cvl
