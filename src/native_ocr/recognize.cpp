#include "native_ocr/recognize.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "native_ocr/engine_pool.hpp"
#include "native_ocr/ocr.hpp"
#include "native_ocr/tessdata.hpp"
#include "platform/parallel.hpp"

namespace cvl::native_ocr {
namespace {

constexpr int kLinePadding = 4;

// Line area (in page pixels) that keeps one engine busy for about twice what making it costs
// (an engine takes 0.1-0.2 s and about 19 MB to load; a line reads at about 1.5 us per pixel).
// A page gets one engine per this much work, so small pages never pay for a full pool.
constexpr std::size_t kLineAreaPerEngine = 200'000;

std::size_t engines_for(std::size_t area, std::size_t capacity) {
  return std::clamp<std::size_t>((area + kLineAreaPerEngine - 1) / kLineAreaPerEngine, 1, capacity);
}

platform::GreyView view(const GreyImage& page, const Box& b) {
  return platform::GreyView{page.row(b.y) + b.x, b.w, b.h, page.width};
}

// Runs jobs 0..jobs-1 on up to one thread per lease (the calling thread included), each thread
// taking the next job from a shared counter. Answers how many engines could work (0: none could be
// initialised).
template <class Fn>
std::size_t run_parallel(std::vector<EngineLease>& leases, std::size_t jobs, Fn&& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> working{0};
  const std::size_t n = std::min(leases.size(), jobs);
  // One index per lease on the process's worker threads; a lease whose turn comes when every
  // job is taken makes no engine.
  platform::parallel_for(n, n, [&](std::size_t t) {
    if (next.load() >= jobs) return;
    auto engine = leases[t].engine();
    if (!engine) return;
    working.fetch_add(1);
    for (std::size_t i = next.fetch_add(1); i < jobs; i = next.fetch_add(1)) work(**engine, i);
  });
  return working.load();
}

// Job order that hands out the largest jobs first, so the threads finish together.
std::vector<std::size_t> largest_first(const std::vector<std::size_t>& cost) {
  std::vector<std::size_t> order(cost.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return cost[a] > cost[b]; });
  return order;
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

// The text lines the engine's layout finds in one region, in its reading order, as page
// boxes. Rules and pictures are left out.
std::vector<Box> layout_lines(platform::TextEngine& engine, const GreyImage& page, const Box& r) {
  std::vector<LayoutItem> items;
  for (const platform::LayoutLine& l : engine.layout(view(page, r))) {
    items.push_back(LayoutItem{Box{r.x + l.x, r.y + l.y, l.w, l.h}, l.text});
  }
  return join_rows(items);
}

std::string read_line(platform::TextEngine& engine, const GreyImage& page, const Box& line) {
  const int x0 = std::max(0, line.x - kLinePadding), y0 = std::max(0, line.y - kLinePadding);
  const int x1 = std::min(page.width, line.x + line.w + kLinePadding);
  const int y1 = std::min(page.height, line.y + line.h + kLinePadding);
  return tidy_lines(engine.read_line(view(page, Box{x0, y0, x1 - x0, y1 - y0})));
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

  auto pool = pool_for(*config);
  // Layout analysis of every region at once, on as many engines as the marked area has work
  // for (a region's lines take far longer to read than to find).
  std::size_t marked_area = 0;
  std::vector<std::size_t> region_cost(regions.size());
  for (std::size_t i = 0; i < regions.size(); ++i) {
    region_cost[i] = static_cast<std::size_t>(regions[i].box.w) * regions[i].box.h;
    marked_area += region_cost[i];
  }
  std::vector<EngineLease> leases =
      pool->lease(std::min(regions.size(), engines_for(marked_area, pool->capacity())));
  const auto region_order = largest_first(region_cost);
  std::vector<std::vector<Box>> region_lines(regions.size());
  const std::size_t working =
      run_parallel(leases, regions.size(), [&](platform::TextEngine& engine, std::size_t k) {
        std::size_t i = region_order[k];
        region_lines[i] = layout_lines(engine, page, regions[i].box);
      });
  // No engine could start: the data files are there but unusable.
  if (working == 0) return fail(std::string(kNotAvailableText));

  std::vector<Box> lines;
  std::size_t line_area = 0;
  for (auto& rl : region_lines) {
    for (const Box& b : rl) line_area += static_cast<std::size_t>(b.w) * b.h;
    lines.insert(lines.end(), rl.begin(), rl.end());
  }
  // As many engines as the lines have work for: more when there is that much to read and the
  // pool has them free now (never waiting while holding engines), fewer by giving the rest back
  // to the pool for concurrent requests.
  const std::size_t wanted = std::min(lines.size(), engines_for(line_area, pool->capacity()));
  if (wanted > leases.size()) {
    for (auto& l : pool->lease(wanted - leases.size(), /*wait=*/false)) leases.push_back(std::move(l));
  }
  leases.resize(std::clamp<std::size_t>(wanted, 1, leases.size()));
  std::vector<std::size_t> line_cost(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    line_cost[i] = static_cast<std::size_t>(lines[i].w) * lines[i].h;
  }
  const auto line_order = largest_first(line_cost);
  std::vector<std::string> texts(lines.size());
  run_parallel(leases, lines.size(), [&](platform::TextEngine& engine, std::size_t k) {
    std::size_t i = line_order[k];
    texts[i] = read_line(engine, page, lines[i]);
  });

  std::string out;
  for (const auto& t : texts) {
    if (t.empty()) continue;
    if (!out.empty()) out += '\n';
    out += t;
  }
  return out;
}

Status warm_one_engine() {
  auto config = find_engine_config();
  if (!config) return fail(std::string(kNotAvailableText));
  auto leases = pool_for(*config)->lease(1);
  if (auto engine = leases.at(0).engine(); !engine) return fail(engine.error());
  return ok();
}

Result<std::string> recognize_single_engine(const RgbaImage& image) {
  auto config = find_engine_config();
  if (!config) return fail(std::string(kNotAvailableText));
  GreyImage page = to_grey(image);
  auto leases = pool_for(*config)->lease(1);
  auto engine = CVL_TRY(leases.at(0).engine());
  return tidy_lines(engine->read_page(view(page, Box{0, 0, page.width, page.height})));
}

}  // namespace cvl::native_ocr
