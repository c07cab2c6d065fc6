// Thumbnails of saved files (the empty screen's 240-pixel previews) and full loads of opened
// files, on a screen-sized image with flat areas, text-like detail and a noisy photo region.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "capture/data_url.hpp"
#include "files/image_files.hpp"

namespace {

// A fixed-seed test picture is either reduced directly in memory or written to a temporary PNG
// that is then loaded as a thumbnail or in full. Comparing the direct reduction with the thumbnail
// load shows how much of the latter goes to reading and decoding. Pictures and files are prepared
// before the timed loops, and each file lives as long as the benchmark function that made it.
cvl::RgbaImage screen_like(std::uint32_t w, std::uint32_t h) {
  cvl::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255)};
  std::mt19937 rng(7);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &img.pixels[(std::size_t{y} * w + x) * 4];
      if (x > w / 2 && y > h / 2) {  // photo-like noise
        p[0] = rng() & 255;
        p[1] = rng() & 255;
        p[2] = rng() & 255;
      } else if ((y / 12) % 2 == 0 && (x * 7 + y * 3) % 11 < 4) {  // text-like strokes
        // Since 7 and 11 share no factor, 4 of 11 neighbouring pixels are dark. Bands of 12 such
        // rows alternate with 12 flat ones.
        p[0] = p[1] = p[2] = 20;
      } else {
        p[0] = 240;
        p[1] = 242;
        p[2] = 245;
      }
    }
  }
  return img;
}

// Owns the file on disk and deletes it when destroyed; a copy would delete the same path a second
// time.
struct TempPng {
  std::filesystem::path path;
  explicit TempPng(const cvl::RgbaImage& img) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "cvl-bench-XXXXXX.png").string();
    // Replaces the six X characters in place, keeping the 4-character ".png" suffix, so the path
    // can be taken from the string only afterwards.
    int fd = ::mkstemps(tmpl.data(), 4);
    ::close(fd);
    path = tmpl;
    auto bytes = cvl::capture::encode_png(img);
    // The unnamed stream is closed at the end of this statement, so the data is flushed before a
    // benchmark opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
  }
  ~TempPng() { std::filesystem::remove(path); }
};

void BM_AreaAverageTo240(benchmark::State& state) {
  auto w = static_cast<std::uint32_t>(state.range(0));
  auto h = static_cast<std::uint32_t>(state.range(1));
  auto img = screen_like(w, h);
  // Worked out before the loop, leaving just the pixel reduction in the figure.
  auto size = cvl::files::thumbnail_size(w, h, 240);
  for (auto _ : state) benchmark::DoNotOptimize(cvl::files::reduce_area_average(img, size));
}
BENCHMARK(BM_AreaAverageTo240)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_LoadImageThumb240(benchmark::State& state) {
  TempPng file(screen_like(static_cast<std::uint32_t>(state.range(0)),
                           static_cast<std::uint32_t>(state.range(1))));
  for (auto _ : state) benchmark::DoNotOptimize(cvl::files::load_image_thumb(file.path, 240));
}
BENCHMARK(BM_LoadImageThumb240)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_LoadImageFile(benchmark::State& state) {
  TempPng file(screen_like(static_cast<std::uint32_t>(state.range(0)),
                           static_cast<std::uint32_t>(state.range(1))));
  for (auto _ : state) benchmark::DoNotOptimize(cvl::files::load_image_file(file.path));
}
BENCHMARK(BM_LoadImageFile)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
