// Bounded decoding of a 1920×1080 screen-like picture in each format, and the refusal of an
// oversized image from its header alone.
#include <benchmark/benchmark.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "capture/data_url.hpp"
#include "imaging/decode.hpp"
#include "support/jpeg_fixture.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
// One generated picture is encoded as PNG, JPEG, WebP and BMP, and each result goes through the
// same bounded decoder, so differences come from the format and not from the content. The encoded
// bytes are kept in static variables, outside the timed loop. The last benchmark edits the header
// of a valid PNG and times how fast the decoder turns it down.
constexpr std::uint32_t kW = 1920, kH = 1080;

// Flat panels, a gradient band and small high-contrast marks, like a desktop with text.
cvl::RgbaImage screen_like() {
  cvl::RgbaImage img{kW, kH, std::vector<std::uint8_t>(std::size_t(kW) * kH * 4)};
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      std::uint8_t* p = &img.pixels[(std::size_t(y) * kW + x) * 4];
      // The top 300 rows ramp from left to right, for example 127 at x = 960; below them 240x135
      // cells alternate between 40 and 240.
      std::uint8_t v = y < 300 ? std::uint8_t(x * 255 / kW) : (x / 240 + y / 135) % 2 ? 240 : 40;
      // Marks 2 columns wide and up to 11 rows high invert the value beneath: 40 becomes 215 and
      // 240 becomes 15.
      if ((x % 9 < 2) && (y % 17 < 11) && y > 400) v = 255 - v;
      p[0] = v, p[1] = std::uint8_t(v / 2 + 60), p[2] = std::uint8_t(255 - v), p[3] = 255;
    }
  }
  return img;
}

Bytes png_bytes() { return *cvl::capture::encode_png(screen_like()); }

Bytes jpeg_bytes() { return cvl::test::encode_jpeg(screen_like(), 90); }

Bytes webp_bytes(bool lossless) {
  auto img = screen_like();
  std::uint8_t* out = nullptr;
  std::size_t n = lossless ? WebPEncodeLosslessRGBA(img.pixels.data(), kW, kH, kW * 4, &out)
                           : WebPEncodeRGBA(img.pixels.data(), kW, kH, kW * 4, 90, &out);
  Bytes b(out, out + n);
  // libwebp allocated this buffer, so it is released with its own function once copied.
  WebPFree(out);
  return b;
}

void put32(Bytes& b, std::uint32_t v) {
  // Lowest byte first, as BMP requires: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

Bytes bmp_bytes() {
  auto img = screen_like();
  Bytes b{'B', 'M'};
  // Pixels start after a 14-byte file header and a 40-byte info header, for 6,220,854 bytes in
  // all. A row takes 5760 bytes, already a multiple of 4; other widths could need row padding.
  put32(b, 54 + kW * kH * 3), put32(b, 0), put32(b, 54);
  // A negative height marks the rows as top-down, so pixels can be written in image order.
  put32(b, 40), put32(b, kW), put32(b, std::uint32_t(-std::int32_t(kH)));
  b.push_back(1), b.push_back(0), b.push_back(24), b.push_back(0);
  for (int i = 0; i < 6; ++i) put32(b, 0);
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    // BMP stores blue, green, red; alpha is dropped.
    b.push_back(img.pixels[i + 2]), b.push_back(img.pixels[i + 1]), b.push_back(img.pixels[i]);
  }
  return b;
}

void run(benchmark::State& state, const Bytes& bytes) {
  for (auto _ : state) {
    auto r = cvl::imaging::decode_image_limited(bytes);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["input_bytes"] = double(bytes.size());
}

// The library may call a benchmark function several times while choosing an iteration count; the
// static keeps the encoding from being repeated.
void BM_DecodePng(benchmark::State& s) { static Bytes b = png_bytes(); run(s, b); }
void BM_DecodeJpeg(benchmark::State& s) { static Bytes b = jpeg_bytes(); run(s, b); }
void BM_DecodeWebpLossless(benchmark::State& s) { static Bytes b = webp_bytes(true); run(s, b); }
void BM_DecodeWebpLossy(benchmark::State& s) { static Bytes b = webp_bytes(false); run(s, b); }
void BM_DecodeBmp(benchmark::State& s) { static Bytes b = bmp_bytes(); run(s, b); }

// An IHDR of 40001×1: refused from the header, no pixel touched.
void BM_RefuseOversizedPng(benchmark::State& state) {
  Bytes b = png_bytes();
  // The width follows the 8-byte signature, 4-byte length and 4-byte type, highest byte first.
  b[16] = 0, b[17] = 0, b[18] = 0x9c, b[19] = 0x41;  // width 40001
  // The checksum covers the 4-byte type and 13 data bytes. It is renewed after the edit, as a
  // stale one could get the file refused for the wrong reason.
  const std::uint32_t crc = std::uint32_t(crc32(0, &b[12], 17));
  for (int i = 0; i < 4; ++i) b[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
  for (auto _ : state) {
    auto r = cvl::imaging::decode_image_limited(b);
    // Another error message also counts as failure, so the figure stands for the size check alone.
    if (r || r.error().find("demasiado grande") == std::string::npos) state.SkipWithError("not refused by size");
    benchmark::DoNotOptimize(r);
  }
}

BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWebpLossless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWebpLossy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseOversizedPng)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
