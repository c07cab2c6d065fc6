#pragma once
// The page as the recogniser sees it: an 8-bit grey copy of the image with dark text on a light
// background everywhere, and its split into regions that can be laid out independently.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/image.hpp"

namespace cvl::native_ocr {

// The largest side Tesseract's 16-bit page coordinates can hold.
inline constexpr std::uint32_t kMaxImageSide = 32767;

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> px;  // rows top to bottom, no padding
  const std::uint8_t* row(int y) const { return px.data() + static_cast<std::size_t>(y) * width; }
  std::uint8_t* row(int y) { return px.data() + static_cast<std::size_t>(y) * width; }
};

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Box&) const = default;
};

// Luminance, with transparent pixels shown over white.
GreyImage to_grey(const RgbaImage& image);

// The size an image is recognised at: its own when both sides are within max_side, else
// scaled by the smaller of max_side / w and max_side / h, each side truncated.
std::pair<std::uint32_t, std::uint32_t> recognition_size(std::uint32_t w, std::uint32_t h,
                                                         std::uint32_t max_side);
// Area-averaging reduction to exactly w x h (each at most the source's).
GreyImage scale_down(const GreyImage& src, int w, int h);

// Turns light-on-dark text into dark-on-light before layout analysis. The page is cut in
// 16 x 16 tiles; tiles of one background form an area, and an area is inverted as a whole when
// its own marks are mostly lighter than its background (a thin strip only when it is also
// dark, median under 96). Tiles on the border of an inverted area decide per 4 x 4 cell.
void normalise_polarity(GreyImage& page);

struct Region {
  Box box;  // the crop handed to layout analysis, with a little margin where there is room
};

// Recursive cuts along blank gaps, columns before rows: columns only at gaps wide for the text
// around them, rows only at paragraph-sized gaps, so no text line and no column's reading order
// is split. Answers the leaves in reading order (each column top to bottom, columns left to
// right); an empty answer means the page has no marks at all.
std::vector<Region> split_regions(const GreyImage& page);

}  // namespace cvl::native_ocr
