#pragma once
// Renders known text with a Debian font (DejaVu through Pango and Cairo) into an RGBA image,
// so recognition can be checked against a ground truth that the test itself wrote.
#include <cstdint>
#include <string>
#include <vector>

#include "core/image.hpp"

namespace cvl::test {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

struct FillRect {
  int x = 0, y = 0, w = 0, h = 0;
  Rgb colour;
};

struct TextRun {
  int x = 0, y = 0;           // top-left of the text's layout box
  std::string text;           // one line, UTF-8
  std::string family = "DejaVu Sans";
  int pixel_size = 16;        // font size in pixels
  bool bold = false;
  Rgb colour;
};

struct Canvas {
  int width = 0, height = 0;
  Rgb background{255, 255, 255};
  std::vector<FillRect> rects;  // painted before the text, in order
  std::vector<TextRun> runs;
};

RgbaImage render_canvas(const Canvas& canvas);

// Encodes an image as a PNG or a JPEG file in memory (for fixtures only).
std::vector<std::uint8_t> encode_png_file(const RgbaImage& image);
std::vector<std::uint8_t> encode_jpeg_file(const RgbaImage& image, int quality = 92);

// A simple page: the given lines in one column, black on white.
RgbaImage render_lines(const std::vector<std::string>& lines, int pixel_size = 24,
                       int width = 900);

}  // namespace cvl::test
