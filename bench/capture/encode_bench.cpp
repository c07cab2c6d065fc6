// The capture hot path: an RGBA frame to a PNG data URL, against libpng at its defaults and
// libpng with zlib level 1 (both single-threaded), on screen-like content; and the grab of a
// 4K screen under Xvfb.
//
//   bench_capture --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <random>

#include "capture/data_url.hpp"
#include "platform/screen_grab.hpp"
#include "support/x_server.hpp"

namespace {

using cvl::RgbaImage;

// Synthetic desktop frames are drawn once at 1920x1080 and 3840x2160, kept for the whole run, and
// passed to the project's data URL encoder and decoder and to a plain libpng encoder. The encoders
// thus work on identical pixels, and the reported output sizes can be compared along with the
// times. The screen grab is separate: it starts its own X server, paints half of it and repeatedly
// captures the full area.
void fill(RgbaImage& img, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h,
          std::uint32_t rgb) {
  // Rectangles are clipped to the image, so callers may pass too large a size: the side panel
  // starts at row 84 with the full height h and still ends at the last row.
  for (std::uint32_t y = y0; y < std::min(img.height, y0 + h); ++y) {
    for (std::uint32_t x = x0; x < std::min(img.width, x0 + w); ++x) {
      std::uint8_t* p = &img.pixels[(std::size_t{y} * img.width + x) * 4];
      // Narrowing keeps the low eight bits of each shift, so 0x4A90D9 is stored as 4A, 90, D9 with
      // full opacity.
      p[0] = rgb >> 16, p[1] = rgb >> 8, p[2] = rgb, p[3] = 255;
    }
  }
}

// A desktop: a title bar and toolbar, a side panel, windows full of text lines, buttons, and a
// photo (smooth colour fields with sensor-like noise) in one corner.
RgbaImage screen_like(std::uint32_t w, std::uint32_t h) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  // Layout is given in 1920-wide units and scaled to the frame: at 3840 the factor is 2 and S(36)
  // becomes 72. Fractions are cut off.
  const double s = w / 1920.0;
  auto S = [&](double v) { return static_cast<std::uint32_t>(v * s); };
  fill(img, 0, 0, w, h, 0xF3F3F3);                       // window background
  fill(img, 0, 0, w, S(36), 0x2B2B2B);                   // title bar
  fill(img, 0, S(36), w, S(48), 0xE6E6E6);               // toolbar
  fill(img, 0, S(84), S(300), h, 0xFAFAFA);              // side panel
  // The fixed seed draws the same picture on each run, which keeps times and sizes comparable.
  std::mt19937 rng(42);
  for (std::uint32_t i = 0; i < 14; ++i) fill(img, S(12 + 40 * i), S(44), S(30), S(30), 0x4A90D9 + i * 0x0507);
  // Text: glyph-sized strokes in lines, dark on light, with anti-aliased edges.
  const std::uint32_t line_h = S(22), glyph_w = std::max<std::uint32_t>(S(9), 5);
  // At 1920x1080 this gives 42 lines, from row 100 to row 1002 in steps of 22.
  for (std::uint32_t y = S(100); y + line_h < h - S(40); y += line_h) {
    std::uint32_t x = S(320);
    // At full HD a line ends somewhere from column 720 to 1619, giving a ragged right edge.
    std::uint32_t line_end = S(320) + (rng() % S(900)) + S(400);
    while (x + glyph_w < std::min(line_end, w - S(20))) {
      if (rng() % 7 == 0) { x += glyph_w; continue; }  // a space
      std::uint32_t shape = rng();
      for (std::uint32_t gy = 0; gy < S(14); ++gy) {
        // Stopping one column early leaves a blank gap between neighbouring glyphs.
        for (std::uint32_t gx = 0; gx + 1 < glyph_w; ++gx) {
          // The random word serves as the glyph's bit pattern; the modulo keeps the shift at 30 or
          // less, within its 32 bits.
          if ((shape >> ((gy * 3 + gx) % 31)) & 1) {
            std::uint8_t v = (gx == 0 || gy == 0) ? 0x90 : 0x20;
            std::uint8_t* p = &img.pixels[(std::size_t{y + gy} * w + x + gx) * 4];
            p[0] = p[1] = p[2] = v;
          }
        }
      }
      x += glyph_w;
    }
  }
  // A photo in the lower right quarter.
  const std::uint32_t px = w / 2 + S(100), py = h / 2, pw = w - px - S(40), ph = h - py - S(40);
  std::normal_distribution<double> noise(0, 6);
  for (std::uint32_t y = 0; y < ph; ++y) {
    for (std::uint32_t x = 0; x < pw; ++x) {
      double u = double(x) / pw, v = double(y) / ph;
      double r = 120 + 90 * std::sin(u * 5 + v * 2), g = 140 + 70 * std::cos(v * 4 - u), b = 100 + 80 * std::sin(u * v * 9);
      std::uint8_t* p = &img.pixels[(std::size_t{py + y} * w + px + x) * 4];
      // The noise can push a channel past either end, and converting an out-of-range double to a
      // byte is undefined, so the value is clamped first.
      p[0] = static_cast<std::uint8_t>(std::clamp(r + noise(rng), 0.0, 255.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(g + noise(rng), 0.0, 255.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(b + noise(rng), 0.0, 255.0));
      p[3] = 255;
    }
  }
  return img;
}

const RgbaImage& frame(std::uint32_t w) {
  // The first call builds both sizes, whichever is asked for. The benchmarks call this before
  // their loops, so drawing is not timed. Widths other than 1920 get the 4K frame.
  static RgbaImage fhd = screen_like(1920, 1080);
  static RgbaImage uhd = screen_like(3840, 2160);
  return w == 1920 ? fhd : uhd;
}

void BM_DataUrl(benchmark::State& state) {
  const RgbaImage& img = frame(static_cast<std::uint32_t>(state.range(0)));
  std::size_t png_bytes = 0;
  for (auto _ : state) {
    auto url = cvl::capture::encode_png_data_url(img);
    if (!url) state.SkipWithError(url.error().c_str());
    // 22 is the length of "data:image/png;base64,", and four base64 characters carry three bytes.
    // Padding is counted too, so the size can be up to two bytes high.
    png_bytes = (url->size() - 22) / 4 * 3;
    benchmark::DoNotOptimize(url->data());
  }
  state.counters["png_MB"] = png_bytes / 1e6;
}

// The way back: every crop, copy and save starts by decoding a data URL.
void BM_DecodeDataUrl(benchmark::State& state) {
  const RgbaImage& img = frame(static_cast<std::uint32_t>(state.range(0)));
  // Encoded once before the loop, so just the decoding is timed.
  const std::string url = *cvl::capture::encode_png_data_url(img);
  for (auto _ : state) {
    auto bytes = cvl::capture::decode_png_data_url(url);
    benchmark::DoNotOptimize(bytes->data());
  }
  state.counters["url_MB"] = url.size() / 1e6;
}

// Encodes in memory, row by row. A negative level leaves libpng's own compression setting in
// place; zero or more is passed on to zlib.
std::vector<std::uint8_t> libpng_encode(const RgbaImage& img, int level) {
  std::vector<std::uint8_t> out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_set_write_fn(
      p, &out,
      [](png_structp pp, png_bytep data, png_size_t n) {
        // The I/O pointer registered above is the output vector, which grows with each chunk
        // libpng emits; it must outlive the write calls.
        auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(pp));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  if (level >= 0) png_set_compression_level(p, level);
  png_set_IHDR(p, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  for (std::uint32_t y = 0; y < img.height; ++y) {
    // Rows are packed without padding, so row y starts at y * width * 4.
    png_write_row(p, img.pixels.data() + std::size_t{y} * img.width * 4);
  }
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return out;
}

void BM_LibpngDefault(benchmark::State& state) {
  const RgbaImage& img = frame(static_cast<std::uint32_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) bytes = libpng_encode(img, -1).size();
  state.counters["png_MB"] = bytes / 1e6;
}

void BM_LibpngZlibLevel1(benchmark::State& state) {
  const RgbaImage& img = frame(static_cast<std::uint32_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) bytes = libpng_encode(img, 1).size();
  state.counters["png_MB"] = bytes / 1e6;
}

void BM_Grab4kXvfb(benchmark::State& state) {
  auto x = cvl::test::XServer::xvfb(3840, 2160, 24);
  if (!x) {
    state.SkipWithError(x.error().c_str());
    return;
  }
  (*x)->export_display();
  (void)(*x)->paint({0, 0, 1920, 2160}, 0x3366CC);
  auto g = cvl::platform::ScreenGrabber::create();
  if (!g) {
    state.SkipWithError(g.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto img = g->grab({0, 0, 3840, 2160});
    benchmark::DoNotOptimize(img->pixels.data());
  }
  // Records which capture path the figure belongs to: 1 with shared memory, 0 without.
  state.counters["shm"] = g->uses_shared_memory() ? 1 : 0;
}

// Wall-clock time is used because work on other threads, or in the X server for the grab, does not
// appear in this thread's CPU time.
BENCHMARK(BM_DataUrl)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeDataUrl)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibpngDefault)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibpngZlibLevel1)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grab4kXvfb)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
