// The native part of region selection at 1920x1080: opening the overlays (freezing the screen
// into PNG data URLs and describing the windows, hide-on-capture off, with a recording shell)
// and the crop of the release path (decode the frozen screen, cut 200x150, encode).
//
//   bench_region --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include "capture/data_url.hpp"
#include "region/crop.hpp"
#include "region/region.hpp"
#include "support/command_harness.hpp"
#include "support/x_server.hpp"

namespace {

using cvl::RgbaImage;

// Screen-like content: flat areas, text-like rows of dots, a noisy corner.
RgbaImage screen_like(std::uint32_t w, std::uint32_t h) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255)};
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &img.pixels[(std::size_t{y} * w + x) * 4];
      if (y < 36) {
        p[0] = p[1] = p[2] = 0x2B;
      } else if (x < 300) {
        p[0] = p[1] = p[2] = 0xFA;
      } else if ((y % 18) < 11 && ((x * 7 + y * 3) % 11) < 4) {
        p[0] = p[1] = p[2] = 0x30;  // glyph-like strokes
      } else if (x > w - 500 && y > h - 400) {
        seed = seed * 1103515245 + 12345;
        p[0] = static_cast<std::uint8_t>(x / 8 + (seed >> 28));
        p[1] = static_cast<std::uint8_t>(y / 5 + (seed >> 27));
        p[2] = static_cast<std::uint8_t>(120 + (seed >> 29));
      } else {
        p[0] = p[1] = p[2] = 0xF3;
      }
      p[3] = 255;
    }
  }
  return img;
}

void BM_CropFrozenScreen(benchmark::State& state) {
  auto url = cvl::capture::encode_png_data_url(screen_like(1920, 1080));
  if (!url) {
    state.SkipWithError(url.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto out = cvl::region::crop_data_url(*url, {100, 100, 200, 150});
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_CropFrozenScreen)->Unit(benchmark::kMillisecond);

void BM_OpenOverlays(benchmark::State& state) {
  auto x = cvl::test::XServer::xvfb(1920, 1080);
  if (!x) {
    state.SkipWithError(x.error().c_str());
    return;
  }
  (*x)->export_display();
  (void)(*x)->paint({0, 0, 1920, 40}, 0x2B2B2B);
  (void)(*x)->paint({300, 100, 1200, 800}, 0xF3F3F3);
  (void)(*x)->paint({400, 200, 600, 300}, 0x3070B0);
  (*x)->sync();
  for (auto _ : state) {
    state.PauseTiming();
    cvl::test::CommandHarness h;
    cvl::region::manage_states(h.states);
    h.states.get<cvl::region::RegionSession>().hide_on_capture.store(false);
    cvl::region::register_commands(h.dispatcher);
    h.shell.add_window("main");
    h.shell.monitor_list = {{"m0", 0, 0, 1920, 1080, 1.0, true}};
    state.ResumeTiming();
    auto a = h.call("open_region_overlay", {{"legacy", true}, {"coords", false}});
    if (!a.ok) state.SkipWithError(a.error.c_str());
  }
}
BENCHMARK(BM_OpenOverlays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
