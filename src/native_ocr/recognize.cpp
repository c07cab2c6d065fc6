#include "native_ocr/recognize.hpp"

#include <tesseract/baseapi.h>
#include <tesseract/pageiterator.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "native_ocr/engine_pool.hpp"
#include "native_ocr/ocr.hpp"
#include "native_ocr/tessdata.hpp"

namespace cvl::native_ocr {
namespace {

struct TextDeleter {
  void operator()(char* p) const { delete[] p; }
};

constexpr int kLinePadding = 4;

// Runs jobs 0..jobs-1 on one thread per lease (the calling thread included), each thread taking
// the next job from a shared counter. Answers how many engines could work (0: none could be
// initialised).
template <class Fn>
std::size_t run_parallel(std::vector<EngineLease>& leases, std::size_t jobs, Fn&& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> working{0};
  auto worker = [&](EngineLease& lease) {
    auto api = lease.engine();
    if (!api) return;
    working.fetch_add(1);
    for (std::size_t i = next.fetch_add(1); i < jobs; i = next.fetch_add(1)) work(**api, i);
  };
  std::vector<std::jthread> threads;
  const std::size_t n = std::min(leases.size(), jobs);
  threads.reserve(n);
  for (std::size_t t = 1; t < n; ++t) threads.emplace_back([&, t] { worker(leases[t]); });
  if (n > 0) worker(leases[0]);
  threads.clear();
  return working.load();
}

// Job order that hands out the largest jobs first, so the threads finish together.
std::vector<std::size_t> largest_first(const std::vector<std::size_t>& cost) {
  std::vector<std::size_t> order(cost.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return cost[a] > cost[b]; });
  return order;
}

std::string take_text(char* raw) {
  std::unique_ptr<char[], TextDeleter> owned(raw);
  return raw != nullptr ? std::string(raw) : std::string();
}

struct LayoutItem {
  Box box;
  bool text = false;  // a text line; else a small picture block on a text row
};

// Layout analysis sometimes breaks one row of text in two at a wide space, or takes a stretch
// of it for a picture ("--" in monospaced text, words between "|" separators), which would
// lose those words. Items that follow each other in reading order, share most of their height
// and sit close side by side are one line; a picture block counts only when it joins a text
// line that way.
std::vector<Box> join_rows(const std::vector<LayoutItem>& items) {
  std::vector<LayoutItem> rows;
  for (const LayoutItem& item : items) {
    if (!rows.empty()) {
      LayoutItem& last = rows.back();
      const Box& a = last.box;
      const Box& b = item.box;
      const int overlap = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
      const int gap = b.x - (a.x + a.w);
      const int height = std::max(a.h, b.h);
      if (overlap * 2 >= std::min(a.h, b.h) && overlap * 3 >= height && gap >= -2 &&
          gap <= 4 * height) {
        const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
        last.box = Box{x0, y0, x1 - x0, y1 - y0};
        last.text = last.text || item.text;
        continue;
      }
    }
    rows.push_back(item);
  }
  std::vector<Box> out;
  for (const auto& r : rows) {
    if (r.text) out.push_back(r.box);
  }
  return out;
}

// The text lines Tesseract's layout analysis finds in one region, in its reading order, as
// page boxes. Rules and pictures are left out.
std::vector<Box> layout_lines(tesseract::TessBaseAPI& api, const GreyImage& page, const Box& r) {
  std::vector<LayoutItem> items;
  // Sauvola's local thresholds: a global one takes a grey bar or panel behind text for ink and
  // calls the whole area a picture.
  api.SetVariable("thresholding_method", "2");
  api.SetPageSegMode(tesseract::PSM_AUTO);
  api.SetImage(page.row(r.y) + r.x, r.w, r.h, 1, page.width);
  std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
  if (!it) return {};
  it->Begin();
  do {
    const tesseract::PolyBlockType type = it->BlockType();
    const bool text = tesseract::PTIsTextType(type);
    if (!text && !tesseract::PTIsImageType(type)) continue;
    int l, t, rr, b;
    if (it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &rr, &b) && rr > l && b > t) {
      items.push_back(LayoutItem{Box{r.x + l, r.y + t, rr - l, b - t}, text});
    }
  } while (it->Next(tesseract::RIL_TEXTLINE));
  return join_rows(items);
}

std::string read_line(tesseract::TessBaseAPI& api, const GreyImage& page, const Box& line) {
  const int x0 = std::max(0, line.x - kLinePadding), y0 = std::max(0, line.y - kLinePadding);
  const int x1 = std::min(page.width, line.x + line.w + kLinePadding);
  const int y1 = std::min(page.height, line.y + line.h + kLinePadding);
  api.SetVariable("thresholding_method", "0");
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  // Tesseract copies the crop into its own image, so no image object is shared by threads.
  api.SetImage(page.row(y0) + x0, x1 - x0, y1 - y0, 1, page.width);
  return tidy_lines(take_text(api.GetUTF8Text()));
}

}  // namespace

std::string tidy_lines(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t' ||
                             line.back() == '\f')) {
      line.remove_suffix(1);
    }
    std::size_t lead = line.find_first_not_of(" \t\f\r");
    if (lead != std::string_view::npos) {
      if (!out.empty()) out += '\n';
      out += line.substr(lead);
    }
    pos = end + 1;
  }
  return out;
}

Result<std::string> recognize_image(const RgbaImage& image, std::uint32_t max_side) {
  auto config = find_engine_config();
  if (!config) return fail(std::string(kNotAvailableText));
  if (image.width == 0 || image.height == 0) return std::string();

  GreyImage page = to_grey(image);
  auto [w, h] = recognition_size(image.width, image.height, max_side);
  if (w != image.width || h != image.height) {
    page = scale_down(page, static_cast<int>(w), static_cast<int>(h));
  }
  normalise_polarity(page);
  const std::vector<Region> regions = split_regions(page);
  if (regions.empty()) return std::string();

  auto pool = EnginePool::for_config(*config);
  std::vector<EngineLease> leases = pool->lease(pool->capacity());

  // Layout analysis of every region at once.
  std::vector<std::size_t> region_cost(regions.size());
  for (std::size_t i = 0; i < regions.size(); ++i) {
    region_cost[i] = static_cast<std::size_t>(regions[i].box.w) * regions[i].box.h;
  }
  const auto region_order = largest_first(region_cost);
  std::vector<std::vector<Box>> region_lines(regions.size());
  const std::size_t working =
      run_parallel(leases, regions.size(), [&](tesseract::TessBaseAPI& api, std::size_t k) {
        std::size_t i = region_order[k];
        region_lines[i] = layout_lines(api, page, regions[i].box);
      });
  // No engine could start: the data files are there but unusable.
  if (working == 0) return fail(std::string(kNotAvailableText));

  std::vector<Box> lines;
  for (auto& rl : region_lines) lines.insert(lines.end(), rl.begin(), rl.end());
  // Engines this page has no line for go back to the pool for concurrent requests.
  leases.resize(std::clamp<std::size_t>(lines.size(), 1, leases.size()));
  std::vector<std::size_t> line_cost(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    line_cost[i] = static_cast<std::size_t>(lines[i].w) * lines[i].h;
  }
  const auto line_order = largest_first(line_cost);
  std::vector<std::string> texts(lines.size());
  run_parallel(leases, lines.size(), [&](tesseract::TessBaseAPI& api, std::size_t k) {
    std::size_t i = line_order[k];
    texts[i] = read_line(api, page, lines[i]);
  });

  std::string out;
  for (const auto& t : texts) {
    if (t.empty()) continue;
    if (!out.empty()) out += '\n';
    out += t;
  }
  return out;
}

Result<std::string> recognize_single_engine(const RgbaImage& image) {
  auto config = find_engine_config();
  if (!config) return fail(std::string(kNotAvailableText));
  GreyImage page = to_grey(image);
  auto pool = EnginePool::for_config(*config);
  auto leases = pool->lease(1);
  auto api = CVL_TRY(leases.at(0).engine());
  api->SetPageSegMode(tesseract::PSM_AUTO);
  api->SetImage(page.px.data(), page.width, page.height, 1, page.width);
  return tidy_lines(take_text(api->GetUTF8Text()));
}

}  // namespace cvl::native_ocr
