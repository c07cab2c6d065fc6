// The one conversion of X11 pixels to RGBA, shared by screen grabs and window captures.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/linux/pixels.hpp"

namespace cvl::platform::x11 {
namespace {

// 16-bit r5g6b5 pixels: channels are scaled to 8 bits with rounding, so (16, 32, 16) is
// (132, 130, 132), not the truncated (131, 129, 131); the extremes stay 0 and 255.
TEST(PixelConversion, NarrowChannelsAreScaledWithRounding) {
  PixelLayout l;
  l.bits_per_pixel = 16;
  l.scanline_pad = 32;
  l.masks[0] = 0xF800, l.masks[1] = 0x07E0, l.masks[2] = 0x001F;
  struct Case {
    std::uint16_t pixel;
    std::array<int, 4> rgba;
  } cases[] = {
      {std::uint16_t(16 << 11 | 32 << 5 | 16), {132, 130, 132, 255}},
      {0x0000, {0, 0, 0, 255}},
      {0xFFFF, {255, 255, 255, 255}},
      {std::uint16_t(1 << 11 | 1 << 5 | 1), {8, 4, 8, 255}},
  };
  for (const auto& c : cases) {
    // Two pixels in a row padded to 32 bits, least significant byte first.
    std::vector<std::uint8_t> src = {std::uint8_t(c.pixel & 0xFF), std::uint8_t(c.pixel >> 8),
                                     std::uint8_t(c.pixel & 0xFF), std::uint8_t(c.pixel >> 8)};
    ASSERT_EQ(pixel_stride(l, 2), 4u);
    std::vector<std::uint8_t> out(8);
    convert_to_rgba(l, src.data(), 4, 2, 1, out.data());
    for (int px = 0; px < 2; ++px)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(out[px * 4 + k], c.rgba[k]) << std::hex << c.pixel << " channel " << k;
  }
  // The same pixel stored most significant byte first reads the same.
  l.msb_first = true;
  const std::uint16_t p = 16 << 11 | 32 << 5 | 16;
  std::vector<std::uint8_t> be = {std::uint8_t(p >> 8), std::uint8_t(p & 0xFF), 0, 0};
  std::vector<std::uint8_t> out(4);
  convert_to_rgba(l, be.data(), 4, 1, 1, out.data());
  EXPECT_EQ(out, (std::vector<std::uint8_t>{132, 130, 132, 255}));
}

}  // namespace
}  // namespace cvl::platform::x11
