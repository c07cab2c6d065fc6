// Crops of data URLs by the clamping rule, and images copied to the clipboard.
#include <gtest/gtest.h>

#include "region/crop.hpp"
#include "region/region.hpp"
#include "region_test_util.hpp"
#include "support/command_harness.hpp"

namespace cvl::region {
namespace {

using testutil::data_url_of;
using testutil::position_image;
using testutil::read_data_url;

// The origin is clamped first, to the last column and row, and the size then to what remains from
// there, with at least one pixel.
TEST(CropRule, ClampsIntoTheImage) {
  struct Case {
    const char* name;
    std::uint32_t w, h;
    CropRect in, want;
  };
  // Over both edges, 100 - 90 leaves a width of 10 and 50 - 45 a height of 5. The huge numbers
  // guard against adding origin and size in 32 bits, where the sum would wrap. An empty image is
  // the one exception to the one-pixel minimum, as it has no last column to clamp to.
  const Case cases[] = {
      {"inside", 100, 50, {10, 5, 20, 10}, {10, 5, 20, 10}},
      {"x beyond the width", 100, 50, {500, 5, 20, 10}, {99, 5, 1, 10}},
      {"y beyond the height", 100, 50, {10, 50, 20, 10}, {10, 49, 20, 1}},
      {"runs over both edges", 100, 50, {90, 45, 20, 10}, {90, 45, 10, 5}},
      {"zero width and height", 100, 50, {3, 4, 0, 0}, {3, 4, 1, 1}},
      {"huge numbers", 100, 50, {4294967295u, 4294967295u, 4294967295u, 4294967295u}, {99, 49, 1, 1}},
      {"one pixel image", 1, 1, {7, 7, 7, 7}, {0, 0, 1, 1}},
      {"empty image", 0, 0, {7, 7, 7, 7}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clamp_crop(c.w, c.h, c.in), c.want) << c.name;
  }
}

class CropCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The commands look up their state when called, so it is managed before any test makes a call.
    manage_states(h.states);
    register_commands(h.dispatcher);
  }
  test::CommandHarness h;
};

TEST_F(CropCommands, CropImageCutsThePixelsWithoutResampling) {
  // Each pixel of this picture holds its own column in the first channel and its row in the
  // second, so a crop shows where it was cut from. Both sides stay below 256 so that every
  // position fits in a byte.
  const auto src = data_url_of(position_image(120, 80));
  auto a = h.call("crop_image", {{"dataUrl", src}, {"x", 30}, {"y", 20}, {"width", 40}, {"height", 25}});
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_TRUE(a.value.is_string());
  auto img = read_data_url(a.value.get<std::string>());
  ASSERT_EQ(img.width, 40u);
  ASSERT_EQ(img.height, 25u);
  for (std::uint32_t y = 0; y < img.height; ++y) {
    for (std::uint32_t x = 0; x < img.width; ++x) {
      // Rows are packed with no padding, four bytes to a pixel.
      const auto* p = &img.pixels[(std::size_t{y} * img.width + x) * 4];
      // Exact equality rules out any blending: the first pixel must be (30, 20) and the last (69,
      // 44).
      ASSERT_EQ(p[0], 30 + x);
      ASSERT_EQ(p[1], 20 + y);
    }
  }
}

TEST_F(CropCommands, CropImageClampsOutOfRangeRectangles) {
  const auto src = data_url_of(position_image(120, 80));
  // x beyond the width: a one-pixel strip from the last column.
  auto a = h.call("crop_image", {{"dataUrl", src}, {"x", 1000}, {"y", 0}, {"width", 50}, {"height", 80}});
  ASSERT_TRUE(a.ok) << a.error;
  auto img = read_data_url(a.value.get<std::string>());
  ASSERT_EQ(img.width, 1u);
  ASSERT_EQ(img.height, 80u);
  // Column 119 is the last of 120, where x = 1000 is clamped to.
  EXPECT_EQ(img.pixels[0], 119);
  // Width 0: one pixel wide.
  a = h.call("crop_image", {{"dataUrl", src}, {"x", 5}, {"y", 6}, {"width", 0}, {"height", 3}});
  ASSERT_TRUE(a.ok) << a.error;
  img = read_data_url(a.value.get<std::string>());
  EXPECT_EQ(img.width, 1u);
  EXPECT_EQ(img.height, 3u);
  EXPECT_EQ(img.pixels[0], 5);
  EXPECT_EQ(img.pixels[1], 6);
}

TEST_F(CropCommands, CropImageRefusesWhatIsNotAPngDataUrl) {
  struct Case {
    const char* name;
    std::string url;
    std::string want_prefix;
  };
  // The rows fail at different stages: the prefix, which is case-sensitive, then the base64 text,
  // then the image reader, which gets bytes that decode well but are no picture. The empty prefix
  // matches any message, so for bad base64 only a non-empty error is required.
  const Case cases[] = {
      {"jpeg prefix", "data:image/jpeg;base64,/9j/4AAQ", "data URL PNG inválida"},
      {"upper-case prefix", "DATA:image/png;base64,AAAA", "data URL PNG inválida"},
      {"bad base64", "data:image/png;base64,@@@@", ""},
      {"not an image", "data:image/png;base64,aGVsbG8gd29ybGQ=", "la imagen no se pudo leer"},
  };
  for (const auto& c : cases) {
    auto a = h.call("crop_image", {{"dataUrl", c.url}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}});
    ASSERT_FALSE(a.ok) << c.name;
    EXPECT_TRUE(a.error.starts_with(c.want_prefix)) << c.name << ": " << a.error;
    EXPECT_FALSE(a.error.empty());
  }
  // The data URL is invalid too, yet the error names `x`: argument types are checked before the
  // image is looked at.
  auto a = h.call("crop_image", {{"dataUrl", "x"}, {"x", -1}, {"y", 0}, {"width", 1}, {"height", 1}});
  EXPECT_TRUE(a.error.starts_with("invalid args `x`")) << a.error;
  // A fraction is refused, not rounded.
  a = h.call("crop_image", {{"dataUrl", "x"}, {"x", 0}, {"y", 0}, {"width", 1.5}, {"height", 1}});
  EXPECT_TRUE(a.error.starts_with("invalid args `width`")) << a.error;
}

TEST_F(CropCommands, CopyImagePutsTheFullPictureOnTheClipboardAsPng) {
  const auto img = position_image(200, 150);
  auto a = h.call("copy_image", {{"dataUrl", data_url_of(img)}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(a.value.is_null());
  auto back = testutil::read_png(h.shell.clipboard_png);
  EXPECT_EQ(back.width, 200u);
  EXPECT_EQ(back.height, 150u);
  // Pixels are compared after decoding, since the PNG bytes may differ from the source's for the
  // same picture.
  EXPECT_EQ(back.pixels, img.pixels);
}

TEST_F(CropCommands, CopyImageOfAJpegDataUrlFailsAndLeavesTheClipboard) {
  // Marker bytes that no copy would produce, so any write to the clipboard shows up at the end.
  h.shell.clipboard_png = {1, 2, 3};
  auto a = h.call("copy_image", {{"dataUrl", "data:image/jpeg;base64,/9j/4AAQ"}});
  EXPECT_EQ(a.error, "data URL PNG inválida");
  // This one has the right prefix and fails later, which shows that the clipboard is written only
  // after the image has been accepted.
  a = h.call("copy_image", {{"dataUrl", "data:image/png;base64,aGVsbG8="}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(h.shell.clipboard_png, (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace cvl::region
