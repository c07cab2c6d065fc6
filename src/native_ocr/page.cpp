#include "native_ocr/page.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>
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

namespace {

// Union-find over tiles.
struct Groups {
  explicit Groups(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  std::size_t find(std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  void join(std::size_t a, std::size_t b) { parent[find(a)] = find(b); }
  std::vector<std::size_t> parent;
};

}  // namespace

void normalise_polarity(GreyImage& page) {
  constexpr int kTile = 16;
  constexpr int kDarkMedian = 96;
  constexpr int kSameBackground = 24;
  constexpr int kInkContrast = 40;
  const int tiles_x = (page.width + kTile - 1) / kTile;
  const int tiles_y = (page.height + kTile - 1) / kTile;
  const std::size_t n = static_cast<std::size_t>(tiles_x) * tiles_y;
  auto at = [tiles_x](int tx, int ty) { return static_cast<std::size_t>(ty) * tiles_x + tx; };

  // Per tile: the background level (median) and which way its marks go. The median is the
  // background as long as marks cover less than half of the tile; a few of the darkest and
  // brightest pixels show whether the marks are darker or lighter than it.
  std::vector<std::uint8_t> median(n);
  std::vector<std::int8_t> ink(n, 0);  // +1 light marks, -1 dark marks, 0 flat
  for (int ty = 0; ty < tiles_y; ++ty) {
    const int y0 = ty * kTile, th = std::min(kTile, page.height - y0);
    for (int tx = 0; tx < tiles_x; ++tx) {
      const int x0 = tx * kTile, tw = std::min(kTile, page.width - x0);
      std::array<std::uint16_t, 256> hist{};
      for (int y = y0; y < y0 + th; ++y) {
        const std::uint8_t* r = page.row(y) + x0;
        for (int x = 0; x < tw; ++x) ++hist[r[x]];
      }
      const int count = tw * th;
      auto level_at_rank = [&](int rank) {
        int seen = 0, v = 0;
        for (; v < 255; ++v) {
          seen += hist[v];
          if (seen > rank) break;
        }
        return v;
      };
      const int m = level_at_rank((count - 1) / 2);
      const int lo = level_at_rank(std::min(2, count - 1));
      const int hi = level_at_rank(std::max(0, count - 3));
      median[at(tx, ty)] = static_cast<std::uint8_t>(m);
      const int up = hi - m, down = m - lo;
      if (up > kInkContrast && up > down) ink[at(tx, ty)] = 1;
      if (down > kInkContrast && down > up) ink[at(tx, ty)] = -1;
    }
  }

  // Tiles of one background (neighbours of nearly the same median) are one area: a page, a
  // panel, a button. Each area is turned as a whole, so no seams cross it.
  Groups groups(n);
  for (int ty = 0; ty < tiles_y; ++ty) {
    for (int tx = 0; tx < tiles_x; ++tx) {
      const int m = median[at(tx, ty)];
      if (tx + 1 < tiles_x && std::abs(m - median[at(tx + 1, ty)]) <= kSameBackground) {
        groups.join(at(tx, ty), at(tx + 1, ty));
      }
      if (ty + 1 < tiles_y && std::abs(m - median[at(tx, ty + 1)]) <= kSameBackground) {
        groups.join(at(tx, ty), at(tx, ty + 1));
      }
    }
  }
  // Light marks count for an area only when they look like text on it: thin strokes enclosed
  // by the area. Light pixels connected to a tile of another area are that area showing
  // through (the page around the stroke of a large dark glyph), and a solid light blob (five
  // pixels across) is rather the hole of such a glyph than a stroke of ordinary text. The
  // search looks two tiles around.
  std::vector<std::uint8_t> seen;
  std::vector<std::pair<int, int>> stack;
  auto light_enclosed = [&](int tx, int ty) {
    const std::size_t g = groups.find(at(tx, ty));
    const int bright = median[at(tx, ty)] + kInkContrast;
    constexpr int kReach = 2 * kTile;
    const int wx0 = std::max(0, tx * kTile - kReach), wy0 = std::max(0, ty * kTile - kReach);
    const int wx1 = std::min(page.width, (tx + 1) * kTile + kReach);
    const int wy1 = std::min(page.height, (ty + 1) * kTile + kReach);
    const int ww = wx1 - wx0;
    seen.assign(static_cast<std::size_t>(ww) * (wy1 - wy0), 0);
    stack.clear();
    auto push = [&](int x, int y) {
      if (x < wx0 || y < wy0 || x >= wx1 || y >= wy1) return;
      auto& v = seen[static_cast<std::size_t>(y - wy0) * ww + (x - wx0)];
      if (v || page.row(y)[x] <= bright) return;
      v = 1;
      stack.emplace_back(x, y);
    };
    for (int y = ty * kTile; y < std::min(page.height, (ty + 1) * kTile); ++y) {
      for (int x = tx * kTile; x < std::min(page.width, (tx + 1) * kTile); ++x) push(x, y);
    }
    auto solid = [&](int x, int y) {
      if (x < 2 || y < 2 || x + 2 >= page.width || y + 2 >= page.height) return false;
      for (int yy = y - 2; yy <= y + 2; ++yy) {
        const std::uint8_t* r = page.row(yy);
        for (int xx = x - 2; xx <= x + 2; ++xx) {
          if (r[xx] <= bright) return false;
        }
      }
      return true;
    };
    while (!stack.empty()) {
      auto [x, y] = stack.back();
      stack.pop_back();
      if (groups.find(at(x / kTile, y / kTile)) != g || solid(x, y)) return false;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) push(x + dx, y + dy);
      }
    }
    return true;
  };
  struct Area {
    int light = 0, dark = 0;
    long median_sum = 0;
    int tiles = 0;
    bool wide = false;  // holds a 2 x 2 block of tiles: a surface, not a thin strip
  };
  std::vector<Area> areas(n);
  for (int ty = 0; ty < tiles_y; ++ty) {
    for (int tx = 0; tx < tiles_x; ++tx) {
      const std::size_t g = groups.find(at(tx, ty));
      Area& a = areas[g];
      const int mark = ink[at(tx, ty)];
      a.light += mark > 0 && light_enclosed(tx, ty);
      a.dark += mark < 0;
      a.median_sum += median[at(tx, ty)];
      ++a.tiles;
      if (tx + 1 < tiles_x && ty + 1 < tiles_y && groups.find(at(tx + 1, ty)) == g &&
          groups.find(at(tx, ty + 1)) == g && groups.find(at(tx + 1, ty + 1)) == g) {
        a.wide = true;
      }
    }
  }
  // Light marks outnumbering dark ones mean light text: turn the area, whatever its level (a
  // white label on a mid-blue button as well as a terminal); a thin strip only when it is dark.
  // Areas without marks of their own stay as they are: there is no text to turn.
  std::vector<std::uint8_t> dark(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const Area& a = areas[groups.find(i)];
    const int level = static_cast<int>(a.median_sum / a.tiles);
    bool invert;
    if (a.light > a.dark) invert = a.wide || level < kDarkMedian;
    else invert = false;
    dark[i] = invert ? 1 : 0;
  }

  // The inversion. A tile on the border between a turned and a kept area usually holds a strip
  // of each; turning it whole would paint a bar beside the area (and swallow text there), so
  // such tiles decide per 4 x 4 cell: a cell goes with the side whose background level is
  // nearer its own mean.
  constexpr int kCell = 4;
  for (int ty = 0; ty < tiles_y; ++ty) {
    const int y0 = ty * kTile, th = std::min(kTile, page.height - y0);
    for (int tx = 0; tx < tiles_x; ++tx) {
      const int x0 = tx * kTile, tw = std::min(kTile, page.width - x0);
      const bool d = dark[at(tx, ty)] != 0;
      // Background levels of the turned and the kept side around this tile.
      int turned = -1, kept = -1;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = tx + dx, ny = ty + dy;
          if (nx < 0 || ny < 0 || nx >= tiles_x || ny >= tiles_y) continue;
          const bool nd = dark[at(nx, ny)] != 0;
          if (nd == d && !(dx == 0 && dy == 0)) continue;
          (nd ? turned : kept) = median[at(nx, ny)];
        }
      }
      const bool border = turned >= 0 && kept >= 0;
      if (!border && !d) continue;
      for (int cy = y0; cy < y0 + th; cy += kCell) {
        const int ch = std::min(kCell, y0 + th - cy);
        for (int cx = x0; cx < x0 + tw; cx += kCell) {
          const int cw = std::min(kCell, x0 + tw - cx);
          bool invert = d;
          if (border) {
            int sum = 0;
            for (int y = cy; y < cy + ch; ++y) {
              const std::uint8_t* r = page.row(y) + cx;
              for (int x = 0; x < cw; ++x) sum += r[x];
            }
            const int mean = sum / (cw * ch);
            invert = std::abs(mean - turned) < std::abs(mean - kept);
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
    // Columns before rows, as a reader takes a page: a gutter that runs the whole height of the
    // box splits it first, so each column is read top to bottom before the next one, even where
    // the paragraph gaps of neighbouring columns line up into a blank row across the page. A
    // heading or a bar across the columns has no such gutter and is cut off by a row first.
    if (depth < kMaxDepth && v_ok) {
      int cut = b.x + v.start + v.len / 2;
      split(Box{room.x, room.y, cut - room.x, room.h}, depth + 1);
      split(Box{cut, room.y, room.x + room.w - cut, room.h}, depth + 1);
      return;
    }
    if (depth < kMaxDepth && h_ok) {
      int cut = b.y + row_cut(b, rows, text, std::max(24, text * 5 / 2), h);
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

  // Interior blank column runs of a band of the box at least `gutter` wide: the band's columns.
  std::vector<bool> gutters(const Box& b, int y0, int y1, int gutter) const {
    std::vector<bool> blank(b.w);
    for (int x = 0; x < b.w; ++x) blank[x] = ink_.sum(b.x + x, b.y + y0, b.x + x + 1, b.y + y1) == 0;
    std::vector<bool> out(b.w, false);
    int first = 0, last = b.w - 1;
    while (first < b.w && blank[first]) ++first;
    while (last >= 0 && blank[last]) --last;
    for (int x = first; x <= last;) {
      if (!blank[x]) {
        ++x;
        continue;
      }
      int e = x;
      while (e <= last && blank[e]) ++e;
      if (e - x >= gutter) std::fill(out.begin() + x, out.begin() + e, true);
      x = e;
    }
    return out;
  }

  // Where a box without a gutter through its whole height is cut into rows (offset from b.y).
  // The paragraph-sized gaps cut it into bands; neighbouring bands whose columns continue (a
  // gutter of both lines up) belong to one set of columns, which must not be cut across, or
  // the columns' paragraphs would be read row by row. The first gap between two different sets
  // is the cut (a heading over columns, a full-width paragraph between two column sets); with
  // one set only, the widest gap.
  int row_cut(const Box& b, const std::vector<bool>& rows, int text, int gutter, Gap widest) const {
    std::vector<Gap> gaps;
    const int n = static_cast<int>(rows.size());
    for (int i = 0; i < n;) {
      if (!rows[i]) {
        ++i;
        continue;
      }
      int j = i;
      while (j < n && rows[j]) ++j;
      if (j - i >= std::max(6, text)) gaps.push_back({i, j - i});
      i = j;
    }
    std::vector<bool> above;
    int band_start = 0;
    for (std::size_t k = 0; k <= gaps.size(); ++k) {
      const int band_end = k < gaps.size() ? gaps[k].start : n;
      std::vector<bool> cols = gutters(b, band_start, band_end, gutter);
      if (k > 0) {
        int run = 0;
        bool continues = false;
        for (int x = 0; x < b.w && !continues; ++x) {
          run = (cols[x] && above[x]) ? run + 1 : 0;
          continues = run >= gutter;
        }
        if (!continues) return gaps[k - 1].start + gaps[k - 1].len / 2;
      }
      above = std::move(cols);
      if (k < gaps.size()) band_start = gaps[k].start + gaps[k].len;
    }
    return widest.start + widest.len / 2;
  }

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
