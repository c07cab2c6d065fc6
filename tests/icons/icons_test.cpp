/*
 * Checks that each app icon decodes to a square of its declared size, in a fixed order, and that
 * the default window icon is the 32 pixel one.
 */
#include "icons/icons.hpp"

#include <gtest/gtest.h>

namespace cvl::icons {
namespace {

TEST(Icons, TheSetHoldsSixSquareImagesInItsOrder) {
  std::vector<int> sizes;
  for (const auto& icon : app_icon_pngs()) {
    sizes.push_back(icon.size);
    auto img = decode_icon_png(icon.png);
    ASSERT_TRUE(img) << icon.size << ": " << img.error();
    EXPECT_EQ(img->width, static_cast<std::uint32_t>(icon.size));
    EXPECT_EQ(img->height, static_cast<std::uint32_t>(icon.size));
  }
  EXPECT_EQ(sizes, (std::vector<int>{32, 16, 24, 48, 64, 256}));
}

TEST(Icons, DefaultWindowIconIsThe32PixelImageWithTransparentCorners) {
  auto img = default_window_icon();
  ASSERT_TRUE(img) << img.error();
  ASSERT_EQ(img->width, 32u);
  ASSERT_EQ(img->height, 32u);
  ASSERT_EQ(img->pixels.size(), 32u * 32u * 4u);
  // Pixels are four bytes each, row by row, with alpha last: (16, 16) reads byte (16 * 32 + 16) *
  // 4 + 3 = 2115.
  auto alpha = [&](int x, int y) { return img->pixels[(static_cast<std::size_t>(y) * 32 + x) * 4 + 3]; };
  // Rounded corners: transparent outside, opaque in the middle.
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 16), 255);
}

}  // namespace
}  // namespace cvl::icons
