/*
 * These tests check the PNG data URL encoder and its parts by undoing its work with independent
 * means: libpng for the pixels, zlib for the compressed stream and a plain reference loop for
 * base64. Generated images go from pixels to PNG to URL and back, and must return byte for byte.
 * Random data comes from fixed seeds, so a failure can be repeated. The decoder is tested on a
 * table of malformed inputs with exact messages, and the vector row filter is compared with the
 * baseline one.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "capture/data_url.hpp"
#include "capture/png_filter.hpp"
#include "png_reader.hpp"

namespace cvl::capture {
namespace {

using test::libpng_decode;
using test::png_chunks;

// Screen-like pixels: flat areas, sharp edges, noise and a varying alpha channel, so that every
// filter type wins somewhere.
RgbaImage sample_image(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  // The size_t operand comes first so that the product is computed in 64 bits on common desktop
  // platforms and not in 32.
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  std::mt19937 rng(seed);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &img.pixels[(std::size_t{y} * w + x) * 4];
      // Splits the image into cells 7 pixels wide and 5 high and cycles through four patterns.
      // Pixel (8, 5) gives 1 + 1 = 2, a noise cell.
      switch ((x / 7 + y / 5) % 4) {
        case 0: p[0] = 30, p[1] = 30, p[2] = 34, p[3] = 255; break;             // flat
        // Values wrap modulo 256 when stored in a byte: at x = 100, 300 becomes 44.
        case 1: p[0] = x * 3, p[1] = y * 5, p[2] = (x ^ y), p[3] = 255; break;   // gradient
        case 2: p[0] = rng(), p[1] = rng(), p[2] = rng(), p[3] = rng(); break;   // noise
        default: p[0] = 250, p[1] = (x % 2) * 255, p[2] = 0, p[3] = y % 256; break;
      }
    }
  }
  return img;
}

// A failed decode is recorded but does not stop the caller, which then goes on with an empty
// vector.
std::vector<std::uint8_t> decode_url(const std::string& url) {
  auto bytes = decode_png_data_url(url);
  EXPECT_TRUE(bytes.has_value()) << bytes.error();
  return bytes.value_or(std::vector<std::uint8_t>{});
}

// The IDAT data must be exactly one zlib stream whose checksum holds.
void expect_single_zlib_stream(const std::vector<test::PngChunk>& chunks, std::size_t raw_size) {
  // PNG lets one zlib stream run across several IDAT chunks, so their data is joined in order
  // before it is inflated.
  std::vector<std::uint8_t> z;
  for (const auto& c : chunks) if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
  // One spare byte gives a stream that is too long room to show itself: total_out would then
  // exceed raw_size.
  std::vector<std::uint8_t> raw(raw_size + 1);
  z_stream s{};
  ASSERT_EQ(inflateInit(&s), Z_OK);
  s.next_in = z.data();
  s.avail_in = static_cast<uInt>(z.size());
  s.next_out = raw.data();
  s.avail_out = static_cast<uInt>(raw.size());
  // The whole input and output are given at once. Z_STREAM_END is returned only after the stream's
  // Adler-32 checksum has matched.
  int rc = inflate(&s, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END) << (s.msg ? s.msg : "");
  EXPECT_EQ(s.avail_in, 0u) << "bytes after the end of the zlib stream";
  EXPECT_EQ(s.total_out, raw_size);
  inflateEnd(&s);
}

TEST(PngDataUrl, RoundTripIsPixelExactForManySizes) {
  struct Size { std::uint32_t w, h; };
  // 1×1, odd widths, one row, one column, heights that no strip count divides, a large frame.
  for (Size sz : {Size{1, 1}, Size{3, 2}, Size{7, 5}, Size{17, 33}, Size{1, 4099},
                  Size{4099, 1}, Size{333, 997}, Size{1000, 37}, Size{1921, 1081}}) {
    SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h);
    RgbaImage img = sample_image(sz.w, sz.h, sz.w * 31 + sz.h);
    auto url = encode_png_data_url(img);
    ASSERT_TRUE(url.has_value()) << url.error();
    ASSERT_TRUE(url->starts_with("data:image/png;base64,"));
    auto png = decode_url(*url);
    // The prefix has 22 characters, and each started group of 3 bytes adds 4. A PNG of 100 bytes
    // would give 22 + 4 * 34 = 158.
    EXPECT_EQ(url->size(), 22 + 4 * ((png.size() + 2) / 3));

    auto chunks = png_chunks(png);
    ASSERT_TRUE(chunks.has_value());
    ASSERT_GE(chunks->size(), 3u);
    EXPECT_EQ(chunks->front().type, "IHDR");
    EXPECT_EQ(chunks->back().type, "IEND");
    EXPECT_TRUE(chunks->back().data.empty());
    // Skips the first and last chunk; everything between them must be IDAT.
    for (std::size_t i = 1; i + 1 < chunks->size(); ++i) EXPECT_EQ((*chunks)[i].type, "IDAT") << i;
    for (const auto& c : *chunks) EXPECT_TRUE(c.crc_ok) << c.type;
    const auto& ihdr = chunks->front().data;
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(ihdr[8], 8);   // bit depth
    EXPECT_EQ(ihdr[9], 6);   // RGBA
    EXPECT_EQ(ihdr[10], 0);
    EXPECT_EQ(ihdr[11], 0);
    EXPECT_EQ(ihdr[12], 0);  // not interlaced
    // Each row is one filter byte plus 4 bytes per pixel, so a 3x2 image inflates to 2 * 13 = 26
    // bytes.
    expect_single_zlib_stream(*chunks, std::size_t{sz.h} * (sz.w * 4 + 1));

    std::string err;
    auto dec = libpng_decode(png, &err);
    ASSERT_TRUE(dec.has_value()) << err;
    EXPECT_EQ(dec->image.width, sz.w);
    EXPECT_EQ(dec->image.height, sz.h);
    EXPECT_EQ(dec->bit_depth, 8);
    EXPECT_EQ(dec->color_type, 6);
    // Compared as a bool so that a mismatch does not print megabytes of pixel values.
    EXPECT_TRUE(dec->image.pixels == img.pixels) << "pixels differ";
  }
}

TEST(PngDataUrl, LargeImagesUseSeveralIdatChunks) {
  RgbaImage img = sample_image(1200, 800, 5);
  auto png = encode_png(img);
  ASSERT_TRUE(png.has_value());
  auto chunks = png_chunks(*png);
  ASSERT_TRUE(chunks.has_value());
  // Three chunks would be IHDR, a single IDAT and IEND, so more than three means the data was
  // split.
  EXPECT_GT(chunks->size(), 3u);
}

TEST(PngDataUrl, EmptyImagesAreRefusedByTheEncoder) {
  for (auto [w, h] : {std::pair{0u, 5u}, std::pair{5u, 0u}, std::pair{0u, 0u}}) {
    RgbaImage img{w, h, {}};
    auto r = encode_png_data_url(img);
    ASSERT_FALSE(r.has_value()) << w << "x" << h;
    // Width is checked first, so a 0x0 image reports the width.
    EXPECT_EQ(r.error(), w == 0 ? "Zero width not allowed" : "Zero height not allowed");
  }
}

TEST(PngDataUrl, DecoderTable) {
  // An empty error means that decoding must succeed and give these bytes.
  struct Case { std::string input; std::string error; std::vector<std::uint8_t> bytes; };
  const std::string p = "data:image/png;base64,";
  // Offsets in the messages count from the end of the prefix, and the prefix match is
  // case-sensitive. In "QR==" the R stands for 17, binary 010001, whose low four bits belong to no
  // byte and must be zero, so it is refused while "QQ==" passes. "QUJDQ" leaves a single symbol
  // over, and its 6 bits cannot fill a byte.
  const std::vector<Case> cases = {
      {p, "", {}},
      {p + "QQ==", "", {'A'}},
      {p + "QUI=", "", {'A', 'B'}},
      {p + "QUJD", "", {'A', 'B', 'C'}},
      {p + "+/+/", "", {0xFB, 0xFF, 0xBF}},
      {"data:image/jpeg;base64,QUJD", "data URL PNG inválida", {}},
      {"DATA:IMAGE/PNG;BASE64,QUJD", "data URL PNG inválida", {}},
      {"data:image/png;base64", "data URL PNG inválida", {}},
      {"", "data URL PNG inválida", {}},
      {p + "QQ", "Invalid padding", {}},
      {p + "QUI", "Invalid padding", {}},
      {p + "QQ=", "Invalid padding", {}},
      {p + "QUJD\nQUJD", "Invalid symbol 10, offset 4.", {}},
      {p + "QU JD", "Invalid symbol 32, offset 2.", {}},
      {p + "QUJD\n", "Invalid symbol 10, offset 4.", {}},
      {p + "QUJD-_==", "Invalid symbol 45, offset 4.", {}},
      {p + "Q===", "Invalid symbol 61, offset 1.", {}},
      {p + "=QUJ", "Invalid symbol 61, offset 0.", {}},
      {p + "QQ==QUJD", "Invalid symbol 61, offset 2.", {}},
      {p + "QUJDQ", "Invalid input length: 5", {}},
      {p + "QR==", "Invalid last symbol 82, offset 1.", {}},
      {p + "QUJ=", "Invalid last symbol 74, offset 2.", {}},
      {p + "QUI=QUJD", "Invalid symbol 61, offset 3.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto r = decode_png_data_url(c.input);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(*r, c.bytes);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(Base64, EncodesWithPaddingAndRoundTripsEveryLength) {
  EXPECT_EQ(base64_encode({}), "");
  const std::uint8_t f[] = {'f', 'o', 'o', 'b', 'a', 'r'};
  const char* expected[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
  for (std::size_t n = 0; n <= 6; ++n) EXPECT_EQ(base64_encode({f, n}), expected[n]);
  // Every short length against a plain reference, so string sizing faults show up.
  auto reference = [](const std::vector<std::uint8_t>& b) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Packs up to three bytes into 24 bits and cuts them into four 6-bit symbols, with '=' where a
    // byte is missing. "fo" becomes 0x666F00 and so "Zm8=".
    for (std::size_t i = 0; i < b.size(); i += 3) {
      std::uint32_t v = std::uint32_t{b[i]} << 16;
      if (i + 1 < b.size()) v |= std::uint32_t{b[i + 1]} << 8;
      if (i + 2 < b.size()) v |= b[i + 2];
      out += abc[v >> 18];
      out += abc[(v >> 12) & 63];
      out += i + 1 < b.size() ? abc[(v >> 6) & 63] : '=';
      out += i + 2 < b.size() ? abc[v & 63] : '=';
    }
    return out;
  };
  for (std::size_t n = 0; n <= 64; ++n) {
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 37 + 11);
    EXPECT_EQ(base64_encode(b), reference(b)) << n;
    // The varying first channel changes the compressed bytes, so the URL is checked on several
    // different inputs.
    RgbaImage tiny{1, 1, {static_cast<std::uint8_t>(n), 2, 3, 4}};
    auto url = encode_png_data_url(tiny);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->size(), std::strlen(url->c_str()));  // no stray NULs
  }
  std::mt19937 rng(7);
  // Lengths around the parallel piece size (192 KiB) exercise the seams between pieces.
  for (std::size_t n : {1u, 2u, 3u, 100u, 196607u, 196608u, 196609u, 1000001u}) {
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    std::string text = base64_encode(bytes);
    EXPECT_EQ(text.size(), 4 * ((n + 2) / 3));
    auto back = base64_decode(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_TRUE(*back == bytes) << n;
  }
}

TEST(CaptureImage, SerialisesImageBeforeScale) {
  CaptureImage c{"data:image/png;base64,", 1.5};
  // The dumped text is compared, not the parsed value, because key order is part of what is
  // checked.
  EXPECT_EQ(c.to_json().dump(), R"({"image":"data:image/png;base64,","scale":1.5})");
  // Scale is left out here, so this fixes its default and that it is written as 1.0 and not 1.
  EXPECT_EQ(CaptureImage{"x"}.to_json().dump(), R"({"image":"x","scale":1.0})");
}

}  // namespace
}  // namespace cvl::capture

namespace cvl::capture {
namespace {

// The vector filter must choose and write exactly what the plain one does, including residuals
// of -128 (whose cost is 128) and rows whose width is no multiple of the vector size.
TEST(PngFilter, VectorAndBaselineFiltersAgree) {
  std::mt19937 rng(99);
  for (std::size_t width : {1u, 2u, 7u, 8u, 9u, 31u, 64u, 333u, 1920u}) {
    const std::size_t n = width * 4;
    for (int kind = 0; kind < 4; ++kind) {
      std::vector<std::uint8_t> prev(n), cur(n);
      for (std::size_t i = 0; i < n; ++i) {
        switch (kind) {
          case 0: prev[i] = rng(), cur[i] = rng(); break;
          // Pixels alternate between 128 and 0 over a zero row, so the difference to the row above
          // is 128, which is -128 as a signed byte.
          case 1: prev[i] = 0, cur[i] = (i % 8 < 4) ? 128 : 0; break;     // residuals of ±128
          // Every byte is one more than the byte above it, wrapping from 255 to 0, so the
          // difference to the row above is 1 throughout.
          case 2: prev[i] = static_cast<std::uint8_t>(i), cur[i] = static_cast<std::uint8_t>(i + 1); break;
          // Full swings between 0 and 255 with a period of two pixels above and three in the
          // current row, so the rows drift in and out of step.
          default: prev[i] = (i / 4) % 2 ? 255 : 0, cur[i] = (i / 4) % 3 ? 0 : 255; break;
        }
      }
      // The output has one byte more than the row, for the chosen filter type. Comparing a and b
      // therefore checks both the choice and the filtered bytes.
      std::vector<std::uint8_t> a(n + 1), b(n + 1), scratch(4 * n);
      detail::filter_row_adaptive(cur.data(), prev.data(), n, a.data(), scratch.data());
      detail::filter_row_adaptive_baseline(cur.data(), prev.data(), n, b.data(), scratch.data());
      EXPECT_EQ(a, b) << "width " << width << " kind " << kind;
    }
  }
}

}  // namespace
}  // namespace cvl::capture
