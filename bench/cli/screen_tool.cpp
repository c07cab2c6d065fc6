// Helper of bench_lean.py: writes the dense text screens with their truth, shows a PNG on the
// whole X screen until standard input closes, and scores recognised text against a truth.
//
//   bench_screen write <dir>            dense.png/.txt, columns.png/.txt
//   bench_screen show <file.png>        (DISPLAY) shown until stdin ends
//   bench_screen score <truth> <text>   character error with reading order counted, in percent
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "imaging/decode.hpp"
#include "native_ocr/screen_picture.hpp"
#include "screen.hpp"

namespace {

using namespace cvl;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write(const std::filesystem::path& dir, const std::string& name, const bench::Screen& s) {
  auto png = test::encode_png_file(test::render_canvas(s.canvas));
  std::ofstream(dir / (name + ".png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::ofstream txt(dir / (name + ".txt"));
  for (const auto& l : s.truth) txt << l << "\n";
}

int show(const std::string& path) {
  std::string bytes = slurp(path);
  auto image = imaging::decode_image_limited(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!image) {
    std::cerr << image.error() << "\n";
    return 1;
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  test::show_on_screen(c, screen, *image);
  std::cout << "shown" << std::endl;
  char buf[64];
  while (read(0, buf, sizeof buf) > 0) {
  }
  xcb_disconnect(c);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
    write(argv[2], "dense", bench::dense_screen());
    write(argv[2], "columns", bench::dense_columns_screen());
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "show") == 0) return show(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "score") == 0) {
    std::printf("%.2f\n", 100.0 * (1.0 - bench::char_accuracy(slurp(argv[2]), slurp(argv[3]))));
    return 0;
  }
  std::cerr << "usage: bench_screen write <dir> | show <png> | score <truth> <text>\n";
  return 2;
}
