#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "imaging/codecs.hpp"
#include "imaging/decode.hpp"
#include "imaging/fixtures.hpp"
#include "support/temp_dir.hpp"

namespace cvl::imaging {
namespace {

using test::Bytes;

std::string too_large(std::uint32_t w, std::uint32_t h) {
  return "la imagen es demasiado grande (" + std::to_string(w) + "×" + std::to_string(h) +
         "); el máximo es 80 megapíxeles y 40000 px de lado";
}

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::array<int, 4> pixel(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The corner pattern of the fixtures, with a tolerance for lossy formats.
void expect_corners(const RgbaImage& img, std::uint32_t w, std::uint32_t h, int alpha_br, int tol,
                    const std::string& what) {
  ASSERT_EQ(img.width, w) << what;
  ASSERT_EQ(img.height, h) << what;
  ASSERT_EQ(img.pixels.size(), std::size_t(w) * h * 4) << what;
  auto near = [&](std::array<int, 4> got, std::array<int, 4> want, const char* where) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " " << where << " channel " << i;
  };
  near(pixel(img, 0, 0), {255, 0, 0, 255}, "top-left");
  near(pixel(img, w - 1, 0), {0, 255, 0, 255}, "top-right");
  near(pixel(img, 0, h - 1), {0, 0, 255, 255}, "bottom-left");
  near(pixel(img, w - 1, h - 1), {255, 255, 255, alpha_br}, "bottom-right");
  if (w > 2) near(pixel(img, 1, 0), {128, 128, 128, 255}, "inside");
}

TEST(GuessImageFormat, FollowsTheSignatureTableInOrder) {
  struct Case {
    std::string bytes;
    std::optional<ImageFormat> want;
  };
  using F = ImageFormat;
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1a\n", 8) + "rest", F::Png},
      {std::string("\x89PNG\r\n\x1a", 7), std::nullopt},
      {"\xff\xd8\xff\xe0", F::Jpeg},
      {"\xff\xd8", std::nullopt},
      {"GIF89a", F::Gif},
      {"GIF87a....", F::Gif},
      {"GIF88a", std::nullopt},
      {"RIFF\x01\x02\x03\x04WEBPVP8 ", F::Webp},
      {"RIFFxxxxWAVE", std::nullopt},
      {std::string("MM\x00\x2a", 4), F::Tiff},
      {std::string("II\x2a\x00", 4), F::Tiff},
      {std::string("II\x00\x2a", 4), std::nullopt},
      {"DDS |", F::Dds},
      {"BMxxxx", F::Bmp},
      {"BM", F::Bmp},
      {std::string("\x00\x00\x01\x00", 4), F::Ico},
      {"#?RADIANCE\n", F::Hdr},
      {std::string("\x00\x00\x00\x1c" "ftypavif", 12), F::Avif},
      {std::string("\x00\x00\xab\xcd" "ftypavif", 12), F::Avif},
      {std::string("\x00\x00\x00\x1c" "ftypheic", 12), std::nullopt},
      {"\x76\x2f\x31\x01", F::OpenExr},
      {"qoif", F::Qoi},
      {"P1\n", F::Pnm}, {"P4", F::Pnm}, {"P7\n", F::Pnm}, {"P8", std::nullopt},
      {"farbfeld", F::Farbfeld},
      {"", std::nullopt},
      {"hello, world", std::nullopt},
  };
  for (const auto& c : cases) {
    auto b = bytes_of(c.bytes);
    EXPECT_EQ(guess_image_format(b), c.want) << "case " << testing::PrintToString(c.bytes);
  }
  // Only the first 16 bytes count: a signature that needs more cannot match a longer prefix.
  Bytes long_input(1000, 'x');
  std::memcpy(long_input.data(), "farbfeld", 8);
  EXPECT_EQ(guess_image_format(long_input), F::Farbfeld);
}

TEST(DecodeImageLimited, RecognisedFormatsWithoutADecoderAndNonImagesAreUnreadable) {
  const std::string inputs[] = {
      "qoif\x00\x00\x00\x04\x00\x00\x00\x04\x04\x00",
      std::string("\x00\x00\x01\x00\x01\x00\x10\x10\x00\x00\x01\x00\x20\x00", 14),
      "P6\n4 4\n255\n" + std::string(48, '\x7f'),
      "P1\n2 2\n0 1 1 0\n",
      "DDS " + std::string(124, '\0'),
      "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n",
      std::string("\x00\x00\x00\x1c" "ftypavif", 12) + std::string(40, '\0'),
      "\x76\x2f\x31\x01" + std::string(40, '\0'),
      "farbfeld" + std::string(8, '\0'),
      "",
      "just some text, not an image\n",
  };
  for (const auto& in : inputs) {
    auto r = decode_image_limited(bytes_of(in));
    ASSERT_FALSE(r) << testing::PrintToString(in);
    EXPECT_EQ(r.error(), "la imagen no se pudo leer") << testing::PrintToString(in);
  }
}

TEST(DecodeImageLimited, DecodesEveryFormatFromItsContent) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::uint32_t w, h;
    int alpha_br;  // alpha of the bottom-right pixel
    int tolerance;
  };
  test::PngFixture palette;
  palette.color_type = 3;
  palette.palette = {128, 128, 128, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  palette.trns = {255, 255, 255, 255, 128};
  palette.raw = {1, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 4};
  test::PngFixture rgb16;
  rgb16.color_type = 2;
  rgb16.bit_depth = 16;
  {
    auto px = test::corner_pixels(4, 3, false);
    for (std::size_t i = 0; i < px.size(); ++i) {
      if (i % 4 == 3) continue;
      rgb16.raw.push_back(px[i]);
      rgb16.raw.push_back(px[i]);  // big-endian 16-bit: v * 257
    }
  }
  test::PngFixture interlaced;
  interlaced.width = 9;
  interlaced.height = 9;
  interlaced.interlace = true;

  const Case cases[] = {
      {"png rgba", test::make_png({}), 4, 3, 128, 0},
      {"png palette with tRNS", test::make_png(palette), 4, 3, 128, 0},
      {"png 16-bit rgb", test::make_png(rgb16), 4, 3, 255, 0},
      {"png interlaced", test::make_png(interlaced), 9, 9, 128, 0},
      {"jpeg rgb", test::make_jpeg(8, 8, 3), 8, 8, 255, 12},
      {"jpeg progressive", test::make_jpeg(8, 8, 3, 100, std::nullopt, true), 8, 8, 255, 12},
      {"gif", test::make_gif(5, 4, false, false), 5, 4, 255, 0},
      {"gif interlaced", test::make_gif(5, 9, true, false), 5, 9, 255, 0},
      {"bmp 24-bit bottom-up", test::make_bmp24(5, 3, false), 5, 3, 255, 0},
      {"bmp 24-bit top-down", test::make_bmp24(5, 3, true), 5, 3, 255, 0},
      {"bmp 32-bit alpha", test::make_bmp32_alpha(4, 3), 4, 3, 128, 0},
      {"bmp 8-bit palette", test::make_bmp8_palette(5, 3), 5, 3, 255, 0},
      {"bmp rle8", test::make_bmp_rle8(5, 3), 5, 3, 255, 0},
      {"tiff rgba 8-bit", test::make_tiff({}), 4, 3, 128, 1},
      {"tiff rgb 16-bit", test::make_tiff({.samples = 3, .bits = 16}), 4, 3, 255, 0},
      {"tiff lzw", test::make_tiff({.samples = 3, .compression = 5}), 4, 3, 255, 0},
      {"tiff tiled", test::make_tiff({.width = 20, .height = 18, .samples = 3, .tiled = true}), 20, 18, 255, 0},
      {"tiff float rgba", test::make_tiff({.floating = true}), 4, 3, 128, 0},
      {"tiff float rgb tiled", test::make_tiff({.width = 20, .height = 18, .samples = 3, .floating = true, .tiled = true}), 20, 18, 255, 0},
      {"webp lossless", test::make_webp(4, 3), 4, 3, 128, 0},
  };
  for (const auto& c : cases) {
    auto r = decode_image_limited(c.bytes);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    expect_corners(*r, c.w, c.h, c.alpha_br, c.tolerance, c.name);
  }
  // Lossy WebP blurs single pixels: the size and the flat inside are what can be checked.
  auto lossy = decode_image_limited(test::make_webp(16, 16, true));
  ASSERT_TRUE(lossy);
  EXPECT_EQ(lossy->width, 16u);
  EXPECT_EQ(lossy->height, 16u);
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(pixel(*lossy, 8, 8)[ch], 128, 6);
  // CMYK JPEG (Adobe's inverted inks), 1-bit and 16-bit 565 BMPs.
  auto cmyk = decode_image_limited(test::make_jpeg_cmyk_red(8, 8));
  ASSERT_TRUE(cmyk);
  auto red = pixel(*cmyk, 4, 4);
  EXPECT_NEAR(red[0], 255, 3);
  EXPECT_NEAR(red[1], 0, 3);
  EXPECT_NEAR(red[2], 0, 3);
  auto mono = decode_image_limited(test::make_bmp1(35, 2));
  ASSERT_TRUE(mono);
  EXPECT_EQ(pixel(*mono, 0, 1), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(*mono, 1, 1), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(*mono, 34, 0), (std::array<int, 4>{0, 0, 0, 255}));
  auto bmp16 = decode_image_limited(test::make_bmp16_565(8, 2));
  ASSERT_TRUE(bmp16);
  EXPECT_EQ(pixel(*bmp16, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*bmp16, 2, 0), (std::array<int, 4>{0, 255, 0, 255}));
  EXPECT_EQ(pixel(*bmp16, 4, 1), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(*bmp16, 7, 1), (std::array<int, 4>{255, 255, 255, 255}));
  // Grey sources come out as grey RGB.
  auto grey = decode_image_limited(test::make_jpeg(8, 8, 1));
  ASSERT_TRUE(grey);
  auto p = pixel(*grey, 0, 0);
  EXPECT_NEAR(p[0], 85, 10);
  EXPECT_EQ(p[0], p[1]);
  EXPECT_EQ(p[1], p[2]);
  EXPECT_EQ(p[3], 255);
}

TEST(DecodeImageLimited, AMisleadingFileNameChangesNothing) {
  test::TempDir dir;
  const std::pair<std::string, Bytes> files[] = {
      {"photo.jpg", test::make_png({})},
      {"picture.png", test::make_bmp24(5, 3, false)},
      {"notes.txt", test::make_webp(4, 3)},
      {"scan", test::make_tiff({})},
  };
  for (const auto& [name, bytes] : files) {
    test::write_file(dir / name, std::string(bytes.begin(), bytes.end()));
    auto read = test::read_file(dir / name);
    auto r = decode_image_limited(bytes_of(read));
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(pixel(*r, 0, 0)[0], 255) << name;
  }
}

TEST(DecodeImageLimited, FirstFrameOrPageOnly) {
  auto gif = decode_image_limited(test::make_gif(5, 4, false, true));
  ASSERT_TRUE(gif);
  EXPECT_EQ(pixel(*gif, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*gif, 2, 2), (std::array<int, 4>{128, 128, 128, 255}));
  // Index 3 is transparent in the first frame: the canvas shows through.
  EXPECT_EQ(pixel(*gif, 0, 3)[3], 0);

  auto tiff = decode_image_limited(test::make_tiff({.samples = 3, .pages = 3}));
  ASSERT_TRUE(tiff);
  EXPECT_EQ(pixel(*tiff, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));

  auto webp = decode_image_limited(test::make_webp_animated(6, 5));
  ASSERT_TRUE(webp) << webp.error();
  expect_corners(*webp, 6, 5, 128, 0, "animated webp");
}

TEST(DecodeImageLimited, OrientationTagsAreNotApplied) {
  // A quarter turn asked by EXIF: the JPEG stays as stored.
  auto jpeg = decode_image_limited(test::make_jpeg(8, 4, 3, 100, 6));
  ASSERT_TRUE(jpeg);
  expect_corners(*jpeg, 8, 4, 255, 12, "jpeg orientation 6");
  // A TIFF stored bottom-up keeps its first stored row at the top.
  auto tiff = decode_image_limited(test::make_tiff({.samples = 3, .orientation = 4}));
  ASSERT_TRUE(tiff);
  expect_corners(*tiff, 4, 3, 255, 0, "tiff orientation botleft");
}

// Caps the address space just above what the process uses now, so that any pixel buffer of
// the oversized images below would fail to allocate; restored at the end of the scope.
class AddressSpaceCap {
 public:
  explicit AddressSpaceCap(std::uint64_t headroom) {
    getrlimit(RLIMIT_AS, &old_);
    std::ifstream status("/proc/self/status");
    std::string line;
    std::uint64_t vm_kb = 0;
    while (std::getline(status, line)) {
      if (line.rfind("VmSize:", 0) == 0) vm_kb = std::stoull(line.substr(7));
    }
    rlimit cap = old_;
    cap.rlim_cur = vm_kb * 1024 + headroom;
    setrlimit(RLIMIT_AS, &cap);
  }
  ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &old_); }

 private:
  rlimit old_{};
};

TEST(DecodeImageLimited, DimensionLimitsAreCheckedFromTheHeaderAlone) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::uint32_t w, h;
  };
  const Case too_big[] = {
      {"png 40001x1", test::make_png_header_only(40001, 1, 8, 6), 40001, 1},
      {"png 1x40001", test::make_png_header_only(1, 40001, 8, 0), 1, 40001},
      {"png 20000x4001", test::make_png_header_only(20000, 4001, 8, 6), 20000, 4001},
      {"png 50000x10", test::make_png_header_only(50000, 10, 8, 2), 50000, 10},
      {"png beyond libpng's default limit", test::make_png_header_only(2'000'000, 1, 8, 0), 2'000'000, 1},
      {"jpeg 40001x1", test::make_jpeg_header_only(40001, 1), 40001, 1},
      {"jpeg 40000x2001", test::make_jpeg_header_only(40000, 2001), 40000, 2001},
      {"gif 40001x1", test::make_gif_header_only(40001, 1), 40001, 1},
      {"gif 40000x2001", test::make_gif_header_only(40000, 2001), 40000, 2001},
      {"bmp 40001x1", test::make_bmp_header_only(40001, 1), 40001, 1},
      {"bmp top-down 20000x4001", test::make_bmp_header_only(20000, -4001), 20000, 4001},
      {"tiff 40001x1", test::make_tiff_header_only(40001, 1), 40001, 1},
      {"tiff 20000x4001", test::make_tiff_header_only(20000, 4001), 20000, 4001},
      {"webp 16384x16384", test::make_webp_header_only(16384, 16384), 16384, 16384},
  };
  AddressSpaceCap cap(96u << 20);
  for (const auto& c : too_big) {
    auto r = decode_image_limited(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), too_large(c.w, c.h)) << c.name;
  }
}

TEST(DecodeImageLimited, ExactLimitsPass) {
  // Exactly 40,000 per side and exactly 80,000,000 pixels pass the header check.
  const std::pair<std::string, Bytes> at_limit[] = {
      {"png 40000x2000", test::make_png_header_only(40000, 2000, 8, 0)},
      {"png 2000x40000", test::make_png_header_only(2000, 40000, 8, 0)},
      {"gif 40000x2000", test::make_gif_header_only(40000, 2000)},
      {"tiff 40000x2000", test::make_tiff_header_only(40000, 2000)},
  };
  for (const auto& [name, bytes] : at_limit) {
    auto r = read_image_size(bytes);
    ASSERT_TRUE(r) << name << ": " << r.error();
  }
  // And such images really decode.
  test::PngFixture wide;
  wide.width = 40000;
  wide.height = 1;
  wide.color_type = 0;
  wide.raw.assign(40000, 7);
  auto r = decode_image_limited(test::make_png(wide));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->width, 40000u);
  EXPECT_EQ(pixel(*r, 39999, 0), (std::array<int, 4>{7, 7, 7, 255}));
  test::PngFixture tall = wide;
  tall.width = 1;
  tall.height = 40000;
  auto t = decode_image_limited(test::make_png(tall));
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(t->height, 40000u);
}

TEST(DecodeImageLimited, SixteenBitPixelsCountAtTheirOwnSize) {
  // 8,000 × 7,000 × 8 bytes = 448,000,000: within the pixel limits, over the byte budget. It is
  // refused before any buffer is allocated (the address space has no room for one).
  auto png16 = test::make_png_header_only(8000, 7000, 16, 6);
  ASSERT_TRUE(read_image_size(png16));
  AddressSpaceCap cap(96u << 20);
  auto r = decode_image_limited(png16);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "la imagen no se pudo decodificar");
}

TEST(DecodeImageLimited, TruncatedFiles) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::size_t keep;  // bytes kept (0 and 1: see below)
    bool from_end;     // `keep` counts bytes dropped from the end
    std::string want;
  };
  const std::string leer = "la imagen no se pudo leer", decodificar = "la imagen no se pudo decodificar";
  test::PngFixture big_png;
  big_png.width = big_png.height = 64;
  big_png.color_type = 0;
  for (int i = 0; i < 64 * 64; ++i) big_png.raw.push_back(std::uint8_t(i * 37 % 251));
  const Case cases[] = {
      {"png inside IHDR", test::make_png({}), 20, false, leer},
      {"png inside image data", test::make_png(big_png), 200, true, decodificar},
      {"jpeg inside header", test::make_jpeg(32, 32, 3), 30, false, leer},
      {"jpeg inside scan", test::make_jpeg(64, 64, 3, 90), 1, false, decodificar},
      {"gif inside screen descriptor", test::make_gif(5, 4, false, false), 9, false, leer},
      {"gif inside first frame", test::make_gif(40, 40, false, false), 0, false, decodificar},
      {"bmp inside header", test::make_bmp24(5, 3, false), 20, false, leer},
      {"bmp inside pixels", test::make_bmp24(5, 3, false), 5, true, decodificar},
      {"tiff inside strips", test::make_tiff_header_only(32, 32, 32 * 32), 300, true, decodificar},
      {"webp inside data", test::make_webp(64, 64, true), 40, true, decodificar},
  };
  for (const auto& c : cases) {
    Bytes cut = c.bytes;
    std::size_t keep = c.from_end ? c.bytes.size() - c.keep : c.keep;
    if (c.keep == 0) {
      // Cut just after the first image descriptor of the GIF.
      std::size_t at = 0;
      for (std::size_t i = 13 + 3 * 4; i < cut.size(); ++i) {
        if (cut[i] == 0x2c) { at = i; break; }
      }
      ASSERT_NE(at, 0u);
      keep = at + 10 + 3;
    } else if (c.keep == 1) {
      // Cut a few bytes into the JPEG's entropy-coded scan, after the SOS header.
      std::size_t at = 0;
      for (std::size_t i = 2; i + 1 < cut.size(); ++i) {
        if (cut[i] == 0xff && cut[i + 1] == 0xda) { at = i; break; }
      }
      ASSERT_NE(at, 0u);
      keep = at + 2 + (std::size_t(cut[at + 2]) << 8 | cut[at + 3]) + 4;
    }
    ASSERT_LT(keep, c.bytes.size()) << c.name;
    cut.resize(keep);
    auto r = decode_image_limited(cut);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.want) << c.name;
  }
}

TEST(DecodeImageLimited, BrokenBodiesAndVariantsWithoutSupportAreUndecodable) {
  // A palette index image whose IDAT CRC is wrong.
  auto png = test::make_png({});
  Bytes bad_crc = png;
  bad_crc[bad_crc.size() - 12 - 1] ^= 0xff;  // last byte of the IDAT CRC (IEND is 12 bytes)
  // A BMP whose compression is one we do not read (JPEG inside BMP).
  auto bmp = test::make_bmp24(5, 3, false);
  Bytes bmp_jpeg = bmp;
  bmp_jpeg[30] = 4;
  for (const auto& [name, bytes] : {std::pair{"png bad crc", bad_crc}, std::pair{"bmp jpeg", bmp_jpeg}}) {
    auto r = decode_image_limited(bytes);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "la imagen no se pudo decodificar") << name;
  }
}

TEST(DecodeImageLimited, DecodesInParallelWithoutSharedState) {
  const Bytes inputs[] = {test::make_png({}), test::make_jpeg(8, 8, 3), test::make_gif(5, 4, false, false),
                          test::make_bmp24(5, 3, false), test::make_tiff({}), test::make_webp(4, 3)};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        auto r = decode_image_limited(inputs[(t + i) % std::size(inputs)]);
        if (!r || pixel(*r, 0, 0)[0] < 240) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace cvl::imaging

namespace cvl::imaging {
namespace {

// What is left of the budget after the output bounds each decoder's own working memory: with
// nothing left the decode fails, with enough it succeeds.
TEST(DecoderMemory, IsBoundedByWhatTheOutputLeaves) {
  using Decode = Result<RgbaImage> (*)(detail::Bytes, detail::Limits&);
  struct Case {
    std::string name;
    Bytes bytes;
    Decode decode;
    std::uint64_t native_output;  // width × height × bytes per pixel of the decoder's output
  };
  test::PngFixture grey;
  grey.width = grey.height = 64;
  grey.color_type = 0;
  grey.raw.assign(64 * 64, 9);
  const Case cases[] = {
      {"png", test::make_png(grey), detail::png_decode, 64 * 64 * 1},
      {"progressive jpeg", test::make_jpeg(64, 64, 3, 90, std::nullopt, true), detail::jpeg_decode, 64 * 64 * 4},
      {"gif", test::make_gif(40, 30, false, false), detail::gif_decode, 40 * 30 * 4},
      {"tiff", test::make_tiff({.width = 32, .height = 32, .samples = 3}), detail::tiff_decode, 32 * 32 * 3},
      {"webp lossless", test::make_webp(32, 32), detail::webp_decode, 32 * 32 * 4},
  };
  for (const auto& c : cases) {
    detail::Limits tight;
    tight.budget = c.native_output;
    auto starved = c.decode(c.bytes, tight);
    EXPECT_FALSE(starved) << c.name;
    detail::Limits roomy;
    roomy.budget = c.native_output + (4u << 20);
    auto fed = c.decode(c.bytes, roomy);
    EXPECT_TRUE(fed) << c.name << ": " << (fed ? "" : fed.error());
    // And one byte short of the output itself is refused before decoding.
    detail::Limits short_of_output;
    short_of_output.budget = c.native_output - 1;
    EXPECT_FALSE(c.decode(c.bytes, short_of_output)) << c.name;
  }
}

}  // namespace
}  // namespace cvl::imaging

namespace cvl::imaging {
namespace {

// The JPEG output is 4 bytes per pixel whatever the file holds: a grey progressive file is
// charged for that, and its coefficient buffer (2 bytes per pixel) must fit what is left.
TEST(DecoderMemory, GreyJpegIsChargedAtItsOutputSize) {
  auto grey = test::make_jpeg(256, 256, 1, 90, std::nullopt, true);
  const std::uint64_t output = 256 * 256 * 4;
  detail::Limits short_of_coefficients;
  short_of_coefficients.budget = output + 256 * 256;  // half the coefficient buffer
  EXPECT_FALSE(detail::jpeg_decode(grey, short_of_coefficients));
  detail::Limits enough;
  enough.budget = output + (1u << 20);
  auto fed = detail::jpeg_decode(grey, enough);
  EXPECT_TRUE(fed) << (fed ? "" : fed.error());
  detail::Limits one_byte_per_pixel;
  one_byte_per_pixel.budget = output - 1;
  EXPECT_FALSE(detail::jpeg_decode(grey, one_byte_per_pixel)) << "refused before decoding";
}

// A progressive JPEG whose last scan is repeated: each copy walks the whole coefficient buffer
// again, so the number of scans is bounded. A few repeats still decode.
Bytes with_repeated_last_scan(Bytes jpeg, int copies) {
  std::size_t sos = 0;
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
  EXPECT_GT(sos, 0u);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  Bytes scan(jpeg.begin() + std::ptrdiff_t(sos), jpeg.end() - 2);
  Bytes out(jpeg.begin(), jpeg.end() - 2);
  for (int i = 0; i < copies; ++i) out.insert(out.end(), scan.begin(), scan.end());
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

TEST(DecodeImageLimited, ProgressiveJpegScansAreBounded) {
  auto base = test::make_jpeg(64, 64, 3, 90, std::nullopt, true);
  auto few = decode_image_limited(with_repeated_last_scan(base, 20));
  EXPECT_TRUE(few) << (few ? "" : few.error());
  auto many = decode_image_limited(with_repeated_last_scan(base, 3000));
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error(), "la imagen no se pudo decodificar");
}

// Headers that announce bit masks must have them inside the file: a 52-byte header with an
// alpha mask in a file that ends right after the header is refused, never read past its end.
TEST(DecodeImageLimited, BitmapMasksBeyondTheEndAreRefused) {
  // (header size, compression): bit masks (3) or bit masks with alpha (6) that would lie past
  // the end of a file that stops right after its header.
  for (auto [dib, compression] : {std::pair{40u, 3u}, {40u, 6u}, {52u, 6u}}) {
    {
      std::vector<std::uint8_t> b(14 + dib, 0);
      b[0] = 'B';
      b[1] = 'M';
      auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
      };
      put32(14, dib);
      put32(18, 1);
      put32(22, 1);
      b[26] = 1;
      b[28] = 32;
      put32(30, compression);
      // Exact-size heap copy so a sanitizer or valgrind sees any read past the end.
      auto exact = std::make_unique<std::uint8_t[]>(b.size());
      std::copy(b.begin(), b.end(), exact.get());
      auto r = decode_image_limited(std::span<const std::uint8_t>(exact.get(), b.size()));
      ASSERT_FALSE(r) << dib << "/" << compression;
      EXPECT_EQ(r.error(), "la imagen no se pudo leer") << dib << "/" << compression;
    }
  }
}

}  // namespace
}  // namespace cvl::imaging
