// `corvalinth capture --ocr` as a user runs it: the real executable reads the text shown on a
// private X server's screen.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "native_ocr/text_render.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"

namespace cvl {
namespace {

namespace fs = std::filesystem;

using test::ProcessResult;

struct XcbDeleter {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// Shows an image on the whole screen: a window whose background is a pixmap holding it, so the
// server repaints it by itself.
class ScreenImage {
 public:
  ScreenImage(const std::string& display, const RgbaImage& image) { show(display, image); }

 private:
  void show(const std::string& display, const RgbaImage& image) {
    conn_.reset(xcb_connect(display.c_str(), nullptr));
    ASSERT_EQ(xcb_connection_has_error(conn_.get()), 0);
    xcb_connection_t* c = conn_.get();
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    ASSERT_EQ(screen->root_depth, 24);
    const auto w = static_cast<std::uint16_t>(image.width), h = static_cast<std::uint16_t>(image.height);
    xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, pixmap, screen->root, w, h);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // 32-bit BGRX rows, sent in bands that fit the server's request limit.
    const std::size_t max_bytes = xcb_get_maximum_request_length(c) * 4 - 64;
    const int band = std::max<int>(1, static_cast<int>(max_bytes / (static_cast<std::size_t>(w) * 4)));
    std::vector<std::uint8_t> rows;
    for (int y0 = 0; y0 < h; y0 += band) {
      const int bh = std::min(band, h - y0);
      rows.assign(static_cast<std::size_t>(w) * bh * 4, 0);
      for (int y = 0; y < bh; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y0 + y) * w + x) * 4];
          std::uint8_t* q = &rows[(static_cast<std::size_t>(y) * w + x) * 4];
          q[0] = p[2];
          q[1] = p[1];
          q[2] = p[0];
        }
      }
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, w, static_cast<std::uint16_t>(bh), 0,
                    static_cast<std::int16_t>(y0), 0, 24, static_cast<std::uint32_t>(rows.size()), rows.data());
    }
    xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {pixmap, 1};
    xcb_create_window(c, 24, window, screen->root, 0, 0, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // round trip: all done
  }
  std::unique_ptr<xcb_connection_t, XcbDeleter> conn_;
};

class CliOcr : public ::testing::Test {
 protected:
  ProcessResult run(std::vector<std::string> args, const std::string& display) {
    return test::run_program(CVL_CORVALINTH_EXE, std::move(args), display, dir_.path());
  }
  test::TempDir dir_{"cvl-cli-ocr"};
};

TEST_F(CliOcr, PrintsTheScreensTextAndANewline) {
  auto server = test::XServer::xvfb(1000, 300);
  ASSERT_TRUE(server.has_value()) << server.error();
  const std::vector<std::string> lines = {"Text shown on the primary monitor", "read by the command line"};
  ScreenImage shown((*server)->display(), test::render_lines(lines, 28, 1000));
  (*server)->sync();

  auto r = run({"capture", "--ocr"}, (*server)->display());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, lines[0] + "\n" + lines[1] + "\n");
  EXPECT_EQ(r.err, "");

  // With --out as well the text is printed and no file is written.
  auto both = run({"capture", "--out", "shot.png", "--ocr"}, (*server)->display());
  EXPECT_EQ(both.code, 0) << both.err;
  EXPECT_EQ(both.out, r.out);
  EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
}

TEST_F(CliOcr, AnEmptyScreenPrintsOnlyTheNewline) {
  auto server = test::XServer::xvfb(640, 200);
  ASSERT_TRUE(server.has_value()) << server.error();
  test::Canvas blank{.width = 640, .height = 200};
  ScreenImage shown((*server)->display(), test::render_canvas(blank));
  auto r = run({"capture", "--ocr"}, (*server)->display());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "\n");
}

}  // namespace
}  // namespace cvl
