#pragma once
// A dense 1920x1080 screen of text with its ground truth: a title bar, a sidebar, a heading,
// long paragraph lines, a light-on-dark code block, small grey notes and a status bar.
#include <string>
#include <vector>

#include "native_ocr/text_render.hpp"

namespace cvl::bench {

struct Screen {
  test::Canvas canvas;
  std::vector<std::string> truth;  // the lines in reading order
  std::vector<std::string> dark_truth;  // the lines of the light-on-dark block
};

Screen dense_screen();
// Three columns of text under a heading, paragraph gaps aligned across the columns; the truth
// in reading order (the heading, then each column top to bottom).
Screen dense_columns_screen();

// Character accuracy: 1 - edit distance / length of the truth, over texts whose white space
// runs (line breaks included) are folded to one space. Order matters.
double char_accuracy(const std::string& truth, const std::string& text);
// The best accuracy of each truth line against any line of the text, averaged: a check that
// does not depend on the reading order.
double line_accuracy(const std::vector<std::string>& truth, const std::string& text);

}  // namespace cvl::bench
