// Recognition of a dense 1920x1080 screen: the plain single-engine call against the pipeline
// of ocr_png (polarity normalisation, regions laid out in parallel, lines read in parallel).
// Each benchmark reports its median time and the character accuracy of its text.
//
//   build-x/bench/native_ocr/bench_native_ocr --benchmark_repetitions=10
//   build-x/bench/native_ocr/bench_native_ocr --print   (the recognised texts and figures)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "imaging/decode.hpp"
#include "native_ocr/ocr.hpp"
#include "native_ocr/page.hpp"
#include "native_ocr/recognize.hpp"
#include "native_ocr/tessdata.hpp"
#include "screen.hpp"

namespace {

using namespace cvl;

struct Fixture {
  bench::Screen screen = bench::dense_screen();
  RgbaImage image = test::render_canvas(screen.canvas);
  std::vector<std::uint8_t> png = test::encode_png_file(image);
  std::string truth() const {
    std::string t;
    for (auto& l : screen.truth) t += l + "\n";
    return t;
  }
};

const Fixture& fixture() {
  static Fixture f;
  return f;
}

// CPU time of the whole process (every thread), in milliseconds.
double process_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](timeval t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

void report(benchmark::State& state, const std::string& text) {
  const auto& f = fixture();
  state.counters["char_acc_pct"] = 100.0 * bench::char_accuracy(f.truth(), text);
  state.counters["line_acc_pct"] = 100.0 * bench::line_accuracy(f.screen.truth, text);
  state.counters["dark_acc_pct"] = 100.0 * bench::line_accuracy(f.screen.dark_truth, text);
}

void warm_pool() {
  static bool done = false;
  if (done) return;
  done = true;
  // One recognition of the page makes the engines it needs; they stay within the idle time.
  (void)native_ocr::ocr_png(fixture().png);
}

void BM_SingleEngineFullPage(benchmark::State& state) {
  warm_pool();
  std::string text;
  double cpu = process_cpu_ms();
  for (auto _ : state) {
    auto r = native_ocr::recognize_single_engine(fixture().image);
    if (!r) state.SkipWithError(r.error().c_str());
    text = r.value_or("");
  }
  state.counters["all_threads_cpu_ms"] = process_cpu_ms() - cpu;
  report(state, text);
}

void BM_OcrPng(benchmark::State& state) {
  warm_pool();
  std::string text;
  double cpu = process_cpu_ms();
  for (auto _ : state) {
    auto r = native_ocr::ocr_png(fixture().png);
    if (!r) state.SkipWithError(r.error().c_str());
    text = r.value_or("");
  }
  state.counters["all_threads_cpu_ms"] = process_cpu_ms() - cpu;
  report(state, text);
}

// The serial steps before the engines start: decoding, the grey copy, polarity, regions.
void BM_SerialSteps(benchmark::State& state) {
  for (auto _ : state) {
    auto image = imaging::decode_image_limited(fixture().png);
    auto page = native_ocr::to_grey(*image);
    native_ocr::normalise_polarity(page);
    auto regions = native_ocr::split_regions(page);
    benchmark::DoNotOptimize(regions);
  }
}

void BM_DecodeOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(imaging::decode_image_limited(fixture().png));
}

BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SerialSteps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SingleEngineFullPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_OcrPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  const std::size_t n = std::strlen(field);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, n, field) == 0) return std::stol(line.substr(n));
  }
  return 0;
}
long rss_kb() { return status_kb("VmRSS:"); }

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--idle") == 0) {
      // What one recognition leaves resident: before, right after, and once the pool's idle
      // time has passed (it keeps one engine warm).
      const auto& f = fixture();
      const long before = rss_kb();
      auto r = native_ocr::ocr_png(f.png);
      const long after = rss_kb();
      std::this_thread::sleep_for(std::chrono::seconds(15));
      const long later = rss_kb();
      std::cout << "RSS " << before / 1024 << " MB before, " << after / 1024 << " MB right after, "
                << later / 1024 << " MB 15 s later, of which " << status_kb("RssAnon:") / 1024
                << " MB private data and " << status_kb("RssFile:") / 1024 << " MB mapped files ("
                << (r ? "ok" : r.error()) << ")\n";
      return 0;
    }
    if (std::strcmp(argv[i], "--print") == 0) {
      warm_pool();
      const auto& f = fixture();
      for (bool single : {true, false}) {
        auto t0 = std::chrono::steady_clock::now();
        auto r = single ? native_ocr::recognize_single_engine(f.image) : native_ocr::ocr_png(f.png);
        auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::string text = r ? *r : "ERROR: " + r.error();
        std::cout << "==== " << (single ? "single engine, full page" : "ocr_png") << ": " << ms
                  << " ms, chars " << 100.0 * bench::char_accuracy(f.truth(), text) << "%, lines "
                  << 100.0 * bench::line_accuracy(f.screen.truth, text) << "%, dark block "
                  << 100.0 * bench::line_accuracy(f.screen.dark_truth, text) << "%\n"
                  << text << "\n";
      }
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
