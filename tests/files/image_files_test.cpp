/*
 * Loads pictures through the commands and compares the decoded answers with the pixels that were
 * written, then tests the thumbnail arithmetic by itself. A fixture image goes to a temporary
 * folder, the command answers with a PNG data URL, and image_of turns that back into pixels.
 * Sparse files play the part of files around the size limit, so no large content has to be
 * written. The last test runs loads in parallel and reads the highest number that were inside the
 * gate together.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <vector>

#include "capture/data_url.hpp"
#include "files/image_files.hpp"
#include "image_fixtures.hpp"
#include "imaging/decode.hpp"
#include "support/async_call.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace cvl::files {
void register_commands(Dispatcher& d);
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::TempDir;
using test_images::Format;

// The image inside a PNG data URL answer.
RgbaImage image_of(const Json& answer) {
  // EXPECT is used because ASSERT returns without a value and so does not compile in a function
  // that returns an image.
  auto bytes = capture::decode_png_data_url(answer.get<std::string>());
  EXPECT_TRUE(bytes) << bytes.error();
  EXPECT_TRUE(answer.get<std::string>().starts_with("data:image/png;base64,"));
  auto img = imaging::decode_image_limited(*bytes);
  EXPECT_TRUE(img) << img.error();
  return *img;
}

// Points at the four RGBA bytes of a pixel in row-major order, and is valid only while the image
// lives. Widening y first keeps the product from wrapping at 32 bits.
const std::uint8_t* pixel(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  return &img.pixels[(std::size_t{y} * img.width + x) * 4];
}

// Bytes this process has read through read() and the like so far.
std::uint64_t bytes_read_by_process() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  // Each line reads "key: value", and the colon stays attached to the key.
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

// ftruncate extends the new file with a hole that reads as zeros, so its size is large while
// hardly any disk space is used. A failed ASSERT leaves this helper only, not the calling test.
void make_sparse(const fs::path& p, off_t size) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override { register_commands(h.dispatcher); }
  CommandHarness h;
  TempDir dir{"cvl-files-img"};
};

TEST_F(ImageFiles, EachFormatComesBackAsAPngOfTheSameSize) {
  const auto src = test_images::quadrants(64, 48);
  for (Format f : {Format::Png, Format::Jpeg, Format::Gif, Format::Bmp, Format::Tiff, Format::Webp}) {
    SCOPED_TRACE(test_images::name_of(f));
    auto path = dir / (std::string("img.") + test_images::name_of(f));
    ASSERT_TRUE(test_images::write_image(path, src, f));
    auto a = h.call("load_image_file", {{"path", path.native()}});
    ASSERT_TRUE(a.ok) << a.error;
    auto img = image_of(a.value);
    EXPECT_EQ(img.width, 64u);
    EXPECT_EQ(img.height, 48u);
    // Quadrant centres keep their colour (JPEG within a small tolerance), alpha opaque.
    const std::uint32_t xs[] = {16, 48}, ys[] = {12, 36};
    // The low bit of q picks the column and the high bit the row: q = 2 gives x = 16, y = 36, the
    // centre of the lower left quadrant.
    for (int q = 0; q < 4; ++q) {
      const auto* got = pixel(img, xs[q % 2], ys[q / 2]);
      const auto* want = pixel(src, xs[q % 2], ys[q / 2]);
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], f == Format::Jpeg ? 8 : 0) << q << c;
    }
  }
}

TEST_F(ImageFiles, AFileOverTheLimitIsRefusedWithoutBeingRead) {
  auto big = dir / "huge.png";
  // 300,000,000 / 1,048,576 is 286.1, which the message gives as 286.
  make_sparse(big, 300'000'000);
  const auto before = bytes_read_by_process();
  auto a = h.call("load_image_file", {{"path", big.native()}});
  auto t = h.call("load_image_thumb", {{"path", big.native()}, {"maxSide", 240}});
  const auto after = bytes_read_by_process();
  EXPECT_EQ(a.error, "el archivo pesa 286 MB; el máximo es 256 MB");
  EXPECT_EQ(t.error, a.error);
  // Both refused calls together may read less than 1 MiB; reading the file even once would add
  // about 300 million.
  EXPECT_LT(after - before, 1u << 20);

  make_sparse(big, 268'435'457);  // one byte over reports 256 as its size
  EXPECT_EQ(h.call("load_image_file", {{"path", big.native()}}).error,
            "el archivo pesa 256 MB; el máximo es 256 MB");
}

TEST_F(ImageFiles, AFileOfExactlyTheLimitIsReadAndGoesToTheDecoder) {
  auto edge = dir / "edge.png";
  // 256 × 1,048,576 is 268,435,456, so the limit itself is still allowed. The zeros are no image,
  // so the call must fail with some error other than the size message.
  make_sparse(edge, 268'435'456);
  auto a = h.call("load_image_file", {{"path", edge.native()}});
  EXPECT_FALSE(a.ok);
  EXPECT_FALSE(a.error.starts_with("el archivo pesa")) << a.error;
}

TEST_F(ImageFiles, ReadAndDecodeFailures) {
  EXPECT_EQ(h.call("load_image_file", {{"path", (dir / "missing.png").native()}}).error,
            "No such file or directory (os error 2)");
  EXPECT_EQ(h.call("load_image_file", {{"path", dir.path().native()}}).error,
            "Is a directory (os error 21)");
  test::write_file(dir / "text.png", "hello, not an image");
  auto a = h.call("load_image_file", {{"path", (dir / "text.png").native()}});
  EXPECT_FALSE(a.ok);
  EXPECT_FALSE(a.error.empty());
  EXPECT_FALSE(h.call("load_image_thumb", {{"path", "x"}, {"maxSide", -1}}).ok);
}

TEST(ThumbnailSize, Table) {
  struct Case {
    std::uint32_t w, h, s, ew, eh;
  };
  // The longer side becomes the limit and the other is scaled and rounded down, but not below 1:
  // 241×100 gives 100 × 240 / 241 = 99.6, so 99, and 40000×3 gives 0.02, so 1. A limit of 0 also
  // ends at 1×1. Sizes within the limit stay as they are.
  const Case cases[] = {
      {100, 50, 240, 100, 50},     {4000, 3000, 240, 240, 180}, {4000, 1000, 240, 240, 60},
      {3000, 4000, 240, 180, 240}, {500, 500, 0, 1, 1},         {1, 40000, 240, 1, 240},
      {40000, 3, 240, 240, 1},     {240, 100, 240, 240, 100},   {241, 100, 240, 240, 99},
      {40000, 40000, 4294967295u, 40000, 40000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(thumbnail_size(c.w, c.h, c.s), (Size{c.ew, c.eh})) << c.w << "x" << c.h << " " << c.s;
  }
}

TEST(AreaAverage, FractionalEdgesAndAlphaWeighting) {
  // Three grey levels into two: [0,1.5) and [1.5,3) of the source.
  RgbaImage row{3, 1, {0, 0, 0, 255, 90, 90, 90, 255, 180, 180, 180, 255}};
  // Each target pixel covers 1.5 source pixels: (0 + 90 × 0.5) / 1.5 = 30 and (90 × 0.5 + 180) /
  // 1.5 = 150.
  auto out = reduce_area_average(row, {2, 1});
  EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{30, 30, 30, 255, 150, 150, 150, 255}));

  // A transparent pixel lends no colour, only its share of coverage.
  RgbaImage pair{2, 1, {255, 0, 0, 255, 0, 0, 255, 0}};
  // Colour is weighted by alpha, so the blue counts for nothing and red stays 255. Alpha is the
  // plain mean, 127.5, rounded up to 128.
  out = reduce_area_average(pair, {1, 1});
  EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{255, 0, 0, 128}));

  // Two dimensions at once: a 4×2 block of four 2×1 colours into 2×1.
  RgbaImage block{4, 2, {}};
  for (int y = 0; y < 2; ++y) {
    for (std::uint8_t v : {10, 30, 200, 220}) block.pixels.insert(block.pixels.end(), {v, v, v, 255});
  }
  // Each target pixel covers 2×2 source pixels, giving (10 + 30) / 2 = 20 and (200 + 220) / 2 =
  // 210.
  out = reduce_area_average(block, {2, 1});
  EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{20, 20, 20, 255, 210, 210, 210, 255}));
}

TEST_F(ImageFiles, ThumbnailsShrinkByAreaAndNeverGrow) {
  auto path = dir / "q.png";
  ASSERT_TRUE(test_images::write_image(path, test_images::quadrants(400, 300), Format::Png));
  struct Case {
    std::uint32_t max_side, w, h;
  };
  for (auto c : {Case{40, 40, 30}, Case{240, 240, 180}, Case{400, 400, 300}, Case{10000, 400, 300},
                 Case{0, 1, 1}}) {
    auto a = h.call("load_image_thumb", {{"path", path.native()}, {"maxSide", c.max_side}});
    ASSERT_TRUE(a.ok) << a.error;
    auto img = image_of(a.value);
    EXPECT_EQ(img.width, c.w) << c.max_side;
    EXPECT_EQ(img.height, c.h) << c.max_side;
  }
  // 40×30 of four flat quadrants: quadrant colours stay exact away from the middle lines.
  auto img = image_of(h.call("load_image_thumb", {{"path", path.native()}, {"maxSide", 40}}).value);
  // At a tenth of the size, pixel (5, 5) covers source columns and rows 50 to 59, well inside the
  // red quadrant.
  EXPECT_EQ(std::vector<std::uint8_t>(pixel(img, 5, 5), pixel(img, 5, 5) + 4),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(pixel(img, 35, 25), pixel(img, 35, 25) + 4),
            (std::vector<std::uint8_t>{255, 255, 255, 255}));
  // 1×1 of the whole picture: the mean of the four colours.
  auto one = image_of(h.call("load_image_thumb", {{"path", path.native()}, {"maxSide", 0}}).value);
  // Each colour channel is 255 in two of the four quadrants, so its mean is 127.5, rounded to 128.
  EXPECT_EQ(one.pixels, (std::vector<std::uint8_t>{128, 128, 128, 255}));
}

TEST_F(ImageFiles, AtMostTwoLoadsDecodeAtOnce) {
  auto path = dir / "big.png";
  ASSERT_TRUE(test_images::write_image(path, test_images::quadrants(1500, 1500), Format::Png));
  std::vector<std::future<test::Answer>> calls;
  for (int i = 0; i < 8; ++i) {
    calls.push_back(test::call_async(h.dispatcher, i % 2 ? "load_image_file" : "load_image_thumb",
                                     {{"path", path.native()}, {"maxSide", 100}}));
  }
  // All answers are collected before the peak is read, so no load is still running by then.
  for (auto& c : calls) {
    auto a = c.get();
    EXPECT_TRUE(a.ok) << a.error;
  }
  EXPECT_LE(image_load_gate().peak(), kMaxParallelImageLoads);
  // A peak of 0 would satisfy the upper bound without any load having passed through the gate.
  EXPECT_GE(image_load_gate().peak(), 1);
}

}  // namespace
}  // namespace cvl::files
