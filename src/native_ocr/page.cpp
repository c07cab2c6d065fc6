#include "native_ocr/page.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace cvl::native_ocr {

GreyImage to_grey(const RgbaImage& image) {
  GreyImage g;
  g.width = static_cast<int>(image.width);
  g.height = static_cast<int>(image.height);
  g.px.resize(static_cast<std::size_t>(g.width) * g.height);
  const std::uint8_t* in = image.pixels.data();
  std::uint8_t* out = g.px.data();
  const std::size_t n = g.px.size();
  for (std::size_t i = 0; i < n; ++i, in += 4) {
    unsigned y = (77u * in[0] + 150u * in[1] + 29u * in[2] + 128u) >> 8;
    unsigned a = in[3];
    if (a != 255) y = (y * a + 255u * (255u - a) + 127u) / 255u;
    out[i] = static_cast<std::uint8_t>(y);
  }
  return g;
}

std::pair<std::uint32_t, std::uint32_t> recognition_size(std::uint32_t w, std::uint32_t h,
                                                         std::uint32_t max_side) {
  if (w <= max_side && h <= max_side) return {w, h};
  double scale = std::min(static_cast<double>(max_side) / w, static_cast<double>(max_side) / h);
  auto side = [scale](std::uint32_t v) {
    double s = static_cast<double>(v) * scale;
    if (s < 1.0) return std::uint32_t{1};
    return static_cast<std::uint32_t>(s);
  };
  return {side(w), side(h)};
}

GreyImage scale_down(const GreyImage& src, int w, int h) {
  GreyImage dst;
  dst.width = w;
  dst.height = h;
  dst.px.resize(static_cast<std::size_t>(w) * h);
  const double sx = static_cast<double>(src.width) / w;
  const double sy = static_cast<double>(src.height) / h;
  for (int y = 0; y < h; ++y) {
    int y0 = static_cast<int>(y * sy);
    int y1 = std::max(y0 + 1, std::min(src.height, static_cast<int>((y + 1) * sy)));
    for (int x = 0; x < w; ++x) {
      int x0 = static_cast<int>(x * sx);
      int x1 = std::max(x0 + 1, std::min(src.width, static_cast<int>((x + 1) * sx)));
      unsigned sum = 0;
      for (int yy = y0; yy < y1; ++yy) {
        const std::uint8_t* r = src.row(yy);
        for (int xx = x0; xx < x1; ++xx) sum += r[xx];
      }
      dst.row(y)[x] = static_cast<std::uint8_t>(sum / static_cast<unsigned>((y1 - y0) * (x1 - x0)));
    }
  }
  return dst;
}

void normalise_polarity(GreyImage& page) {
  constexpr int kTile = 16;
  constexpr int kDarkMedian = 96;
  const int tiles_x = (page.width + kTile - 1) / kTile;
  const int tiles_y = (page.height + kTile - 1) / kTile;
  // First the decision per tile, by its median brightness.
  std::vector<std::uint8_t> dark(static_cast<std::size_t>(tiles_x) * tiles_y, 0);
  for (int ty = 0; ty < tiles_y; ++ty) {
    const int y0 = ty * kTile, th = std::min(kTile, page.height - y0);
    for (int tx = 0; tx < tiles_x; ++tx) {
      const int x0 = tx * kTile, tw = std::min(kTile, page.width - x0);
      std::array<std::uint16_t, 256> hist{};
      for (int y = y0; y < y0 + th; ++y) {
        const std::uint8_t* r = page.row(y) + x0;
        for (int x = 0; x < tw; ++x) ++hist[r[x]];
      }
      const int half = (tw * th + 1) / 2;
      int seen = 0, median = 0;
      for (; median < 255; ++median) {
        seen += hist[median];
        if (seen >= half) break;
      }
      dark[static_cast<std::size_t>(ty) * tiles_x + tx] = median < kDarkMedian ? 1 : 0;
    }
  }
  auto is_dark = [&](int tx, int ty) {
    tx = std::clamp(tx, 0, tiles_x - 1);
    ty = std::clamp(ty, 0, tiles_y - 1);
    return dark[static_cast<std::size_t>(ty) * tiles_x + tx] != 0;
  };
  // Then the inversion. A tile on the border between a dark and a light area usually holds a
  // strip of each; inverting it whole would paint a bar beside the dark area (and swallow text
  // there), so such tiles decide per 4 x 4 cell, and only cells that are clearly background of
  // the other kind (nearly all bright, or nearly all dark) break from their tile.
  constexpr int kCell = 4;
  constexpr int kClearlyLight = 200, kClearlyDark = 55;
  for (int ty = 0; ty < tiles_y; ++ty) {
    const int y0 = ty * kTile, th = std::min(kTile, page.height - y0);
    for (int tx = 0; tx < tiles_x; ++tx) {
      const int x0 = tx * kTile, tw = std::min(kTile, page.width - x0);
      const bool d = is_dark(tx, ty);
      bool border = false;
      for (int dy = -1; dy <= 1 && !border; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) border = border || is_dark(tx + dx, ty + dy) != d;
      }
      if (!border && !d) continue;
      for (int cy = y0; cy < y0 + th; cy += kCell) {
        const int ch = std::min(kCell, y0 + th - cy);
        for (int cx = x0; cx < x0 + tw; cx += kCell) {
          const int cw = std::min(kCell, x0 + tw - cx);
          bool invert = d;
          if (border) {
            unsigned sum = 0;
            for (int y = cy; y < cy + ch; ++y) {
              const std::uint8_t* r = page.row(y) + cx;
              for (int x = 0; x < cw; ++x) sum += r[x];
            }
            const unsigned mean = sum / static_cast<unsigned>(cw * ch);
            if (d && mean > kClearlyLight) invert = false;
            if (!d && mean < kClearlyDark) invert = true;
          }
          if (!invert) continue;
          for (int y = cy; y < cy + ch; ++y) {
            std::uint8_t* r = page.row(y) + cx;
            for (int x = 0; x < cw; ++x) r[x] = static_cast<std::uint8_t>(255 - r[x]);
          }
        }
      }
    }
  }
}

namespace {

// Marks: pixels that differ clearly from a neighbour (text edges, rules), whatever the
// background's level, with a summed-area table for blank-row and blank-column tests.
class InkMap {
 public:
  explicit InkMap(const GreyImage& g) : w_(g.width), h_(g.height) {
    sat_.assign(static_cast<std::size_t>(w_ + 1) * (h_ + 1), 0);
    constexpr int kEdge = 40;
    for (int y = 0; y < h_; ++y) {
      const std::uint8_t* r = g.row(y);
      const std::uint8_t* below = y + 1 < h_ ? g.row(y + 1) : r;
      std::uint32_t run = 0;
      std::uint32_t* out = &sat_[static_cast<std::size_t>(y + 1) * (w_ + 1)];
      const std::uint32_t* up = &sat_[static_cast<std::size_t>(y) * (w_ + 1)];
      for (int x = 0; x < w_; ++x) {
        int right = x + 1 < w_ ? r[x + 1] : r[x];
        bool ink = std::abs(r[x] - right) > kEdge || std::abs(r[x] - below[x]) > kEdge;
        run += ink ? 1 : 0;
        out[x + 1] = up[x + 1] + run;
      }
    }
  }
  std::uint32_t sum(int x0, int y0, int x1, int y1) const {  // [x0,x1) x [y0,y1)
    auto at = [this](int x, int y) { return sat_[static_cast<std::size_t>(y) * (w_ + 1) + x]; };
    return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
  }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  int w_, h_;
  std::vector<std::uint32_t> sat_;
};

struct Gap {
  int start = 0, len = 0;  // blank run [start, start+len)
};

struct Profile {
  std::vector<bool> blank;  // per row or column of the box
};

// Largest interior blank run of a profile; the box is trimmed, so both ends are marked.
Gap widest_gap(const std::vector<bool>& blank) {
  Gap best;
  int i = 0, n = static_cast<int>(blank.size());
  while (i < n) {
    if (!blank[i]) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && blank[j]) ++j;
    if (j - i > best.len) best = {i, j - i};
    i = j;
  }
  return best;
}

// Median height of the marked row bands: the size of the text in the box.
int median_band(const std::vector<bool>& blank_rows) {
  std::vector<int> bands;
  int i = 0, n = static_cast<int>(blank_rows.size());
  while (i < n) {
    if (blank_rows[i]) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && !blank_rows[j]) ++j;
    bands.push_back(j - i);
    i = j;
  }
  if (bands.empty()) return 0;
  std::nth_element(bands.begin(), bands.begin() + bands.size() / 2, bands.end());
  return bands[bands.size() / 2];
}

class Splitter {
 public:
  Splitter(const InkMap& ink, std::vector<Region>& out) : ink_(ink), out_(out) {}

  // `room` is the area the cuts gave this node; the marks inside decide everything else.
  void split(Box room, int depth) {
    auto inked = trim(room);
    if (!inked) return;
    Box b = *inked;
    std::vector<bool> rows(b.h), cols(b.w);
    for (int y = 0; y < b.h; ++y) rows[y] = ink_.sum(b.x, b.y + y, b.x + b.w, b.y + y + 1) == 0;
    for (int x = 0; x < b.w; ++x) cols[x] = ink_.sum(b.x + x, b.y, b.x + x + 1, b.y + b.h) == 0;
    const int text = std::max(median_band(rows), 4);
    Gap h = widest_gap(rows), v = widest_gap(cols);
    // A column gutter is far wider than a word space of the text beside it; a paragraph gap is
    // taller than the space between the lines of one paragraph.
    const bool v_ok = v.len >= std::max(24, text * 5 / 2);
    const bool h_ok = h.len >= std::max(6, text);
    if (depth < kMaxDepth && v_ok && (!h_ok || v.len >= h.len)) {
      int cut = b.x + v.start + v.len / 2;
      split(Box{room.x, room.y, cut - room.x, room.h}, depth + 1);
      split(Box{cut, room.y, room.x + room.w - cut, room.h}, depth + 1);
      return;
    }
    if (depth < kMaxDepth && h_ok) {
      int cut = b.y + h.start + h.len / 2;
      split(Box{room.x, room.y, room.w, cut - room.y}, depth + 1);
      split(Box{room.x, cut, room.w, room.y + room.h - cut}, depth + 1);
      return;
    }
    // A leaf: its marks with a margin, kept within the room the cuts left it.
    constexpr int kMargin = 8;
    int x0 = std::max(room.x, b.x - kMargin), y0 = std::max(room.y, b.y - kMargin);
    int x1 = std::min(room.x + room.w, b.x + b.w + kMargin);
    int y1 = std::min(room.y + room.h, b.y + b.h + kMargin);
    out_.push_back(Region{Box{x0, y0, x1 - x0, y1 - y0}});
  }

 private:
  static constexpr int kMaxDepth = 64;

  std::optional<Box> trim(Box r) const {
    if (r.w <= 0 || r.h <= 0 || ink_.sum(r.x, r.y, r.x + r.w, r.y + r.h) == 0) return std::nullopt;
    int y0 = r.y, y1 = r.y + r.h, x0 = r.x, x1 = r.x + r.w;
    while (ink_.sum(x0, y0, x1, y0 + 1) == 0) ++y0;
    while (ink_.sum(x0, y1 - 1, x1, y1) == 0) --y1;
    while (ink_.sum(x0, y0, x0 + 1, y1) == 0) ++x0;
    while (ink_.sum(x1 - 1, y0, x1, y1) == 0) --x1;
    return Box{x0, y0, x1 - x0, y1 - y0};
  }

  const InkMap& ink_;
  std::vector<Region>& out_;
};

}  // namespace

std::vector<Region> split_regions(const GreyImage& page) {
  std::vector<Region> out;
  if (page.width <= 0 || page.height <= 0) return out;
  InkMap ink(page);
  Splitter(ink, out).split(Box{0, 0, page.width, page.height}, 0);
  return out;
}

}  // namespace cvl::native_ocr
