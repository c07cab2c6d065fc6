#pragma once
// Shows a picture on the whole X screen: an override-redirect window whose background is a
// pixmap holding it, so the server repaints it by itself. Returns once the server has done it
// all; the picture stays while the connection is open.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/image.hpp"

namespace cvl::test {

inline void show_on_screen(xcb_connection_t* c, xcb_screen_t* screen, const RgbaImage& image) {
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

}  // namespace cvl::test
