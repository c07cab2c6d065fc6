// Reading order on a painted page of three columns: each column top to bottom, columns left to
// right, as a reader takes them, even where the paragraph gaps of the columns line up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "native_ocr/ocr.hpp"
#include "native_ocr/text_render.hpp"

namespace cvl::native_ocr {
namespace {

using test::Canvas;
using test::TextRun;

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    auto end = s.find('\n', pos);
    if (end == std::string::npos) end = s.size();
    out.push_back(s.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

std::size_t distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// The index of the truth line each recognised line is closest to.
std::vector<int> match(const std::vector<std::string>& truth, const std::vector<std::string>& lines) {
  std::vector<int> out;
  for (const auto& l : lines) {
    int best = -1;
    std::size_t best_d = 4;  // a few misread characters still name the line
    for (std::size_t i = 0; i < truth.size(); ++i) {
      std::size_t d = distance(truth[i], l);
      if (d < best_d) best = static_cast<int>(i), best_d = d;
    }
    out.push_back(best);
  }
  return out;
}

TEST(ReadingOrder, ThreeColumnsAreReadColumnByColumn) {
  // A heading across the page, then three columns of three paragraphs whose gaps sit on the
  // same rows in every column (a blank row runs across the whole page between paragraphs).
  Canvas c{.width = 1500, .height = 760};
  std::vector<std::string> truth = {"Weekly report of the three teams"};
  c.runs.push_back(TextRun{.x = 40, .y = 24, .text = truth[0], .pixel_size = 30, .bold = true});
  const char* words[3][3] = {{"alpha", "bravo", "charlie"},
                             {"delta", "echo", "foxtrot"},
                             {"golf", "hotel", "india"}};
  for (int col = 0; col < 3; ++col) {
    const int x = 40 + col * 490;
    int y = 100;
    for (int para = 0; para < 3; ++para) {
      for (int line = 0; line < 4; ++line) {
        std::string text = std::string("Column ") + words[col][para] + " paragraph " +
                           std::to_string(para + 1) + " line " + std::to_string(line + 1);
        truth.push_back(text);
        c.runs.push_back(TextRun{.x = x, .y = y, .text = text, .pixel_size = 20});
        y += 30;
      }
      y += 70;  // a paragraph gap taller than the gutter between the columns is wide
    }
  }
  auto text = ocr_png(test::encode_png_file(test::render_canvas(c)));
  ASSERT_TRUE(text.has_value()) << text.error();
  const auto order = match(truth, split_lines(*text));
  std::vector<int> expected(truth.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i);
  EXPECT_EQ(order, expected) << *text;
}

}  // namespace
}  // namespace cvl::native_ocr
