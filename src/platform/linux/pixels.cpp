/*
 * Turns raw X11 image rows into opaque 8-bit RGBA. A layout is built from the connection's setup
 * data and the visual's masks, and then drives both the row stride and the conversion. The
 * conversion splits the image into bands of rows, each handled by a fast word loop for one common
 * layout or by a general loop that follows the masks. Bands share only read-only input and write
 * separate output rows, so they need no locking.
 */
#include "platform/linux/pixels.hpp"

#include <algorithm>
#include <cstring>

#include "platform/parallel.hpp"

namespace cvl::platform::x11 {
namespace {

struct Channel {
  int shift = 0;
  std::uint32_t max = 0;  // the mask shifted down
};

Channel channel_of(std::uint32_t mask) {
  // __builtin_ctz is undefined for 0; the empty channel's max of 0 makes the converter write 0.
  if (mask == 0) return {};
  int shift = __builtin_ctz(mask);
  // Mask 0xF800 gives shift 11 and max 31.
  return {shift, mask >> shift};
}

}  // namespace

std::size_t pixel_stride(const PixelLayout& l, std::uint32_t width) {
  const std::size_t bits = std::size_t{width} * static_cast<std::size_t>(l.bits_per_pixel);
  const std::size_t pad = static_cast<std::size_t>(l.scanline_pad);
  // Rounds the row up to whole padding units: 5 pixels of 24 bits are 120 bits, padded to 128 with
  // a pad of 32, so 16 bytes.
  return (bits + pad - 1) / pad * pad / 8;
}

namespace {

// The common 32-bit layout (x8r8g8b8, least significant byte first), as whole words so that
// the compiler vectorises it.
void convert_xrgb32(const std::uint8_t* src, std::size_t stride, std::uint32_t w, std::uint32_t h,
                    std::uint8_t* dst) {
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* s = src + y * stride;
    std::uint8_t* d = dst + std::size_t{y} * w * 4;
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t v;
      std::memcpy(&v, s + 4 * x, 4);
      // memory order B G R X → R G B A, read as little-endian words
      std::uint32_t o = ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16) | 0xFF000000u;
      std::memcpy(d + 4 * x, &o, 4);
    }
  }
}

void convert_generic(const PixelLayout& l, const std::uint8_t* src, std::size_t stride, std::uint32_t w,
                     std::uint32_t h, std::uint8_t* dst) {
  const Channel ch[3] = {channel_of(l.masks[0]), channel_of(l.masks[1]), channel_of(l.masks[2])};
  const int bytes = l.bits_per_pixel / 8;
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* s = src + y * stride;
    std::uint8_t* d = dst + std::size_t{y} * w * 4;
    for (std::uint32_t x = 0; x < w; ++x, s += bytes, d += 4) {
      std::uint32_t v = 0;
      for (int b = 0; b < bytes; ++b) {
        // Builds the pixel value from its bytes in the image's order, so the result does not
        // depend on the host's byte order.
        v |= std::uint32_t{l.msb_first ? s[bytes - 1 - b] : s[b]} << (8 * b);
      }
      for (int k = 0; k < 3; ++k) {
        std::uint32_t c = ch[k].max ? (v >> ch[k].shift) & ch[k].max : 0;
        // Adding half of max rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132.
        d[k] = ch[k].max ? static_cast<std::uint8_t>((c * 255 + ch[k].max / 2) / ch[k].max) : 0;
      }
      d[3] = 255;
    }
  }
}

}  // namespace

// Large images are converted in bands of rows on several threads: the conversion is bound by
// memory bandwidth, which one core does not saturate.
void convert_to_rgba(const PixelLayout& l, const std::uint8_t* src, std::size_t stride, std::uint32_t w,
             std::uint32_t h, std::uint8_t* dst) {
  // The masks are compared too, because 30-bit screens can also use 32 bits per pixel.
  const bool xrgb = l.bits_per_pixel == 32 && !l.msb_first && l.masks[0] == 0xFF0000 &&
                    l.masks[1] == 0xFF00 && l.masks[2] == 0xFF;
  constexpr std::size_t kBandPixels = 256 * 1024;
  // At least one row per band, and no division by zero for width 0. A 1920 x 1080 image gets 136
  // rows per band and 8 bands, the last with 128 rows.
  const std::size_t rows_per_band = std::max<std::size_t>(1, kBandPixels / std::max<std::uint32_t>(w, 1));
  const std::size_t bands = (h + rows_per_band - 1) / rows_per_band;
  parallel_for(bands, worker_threads(), [&](std::size_t b) {
    const std::size_t y0 = b * rows_per_band;
    const auto rows = static_cast<std::uint32_t>(std::min<std::size_t>(rows_per_band, h - y0));
    const std::uint8_t* s = src + y0 * stride;
    std::uint8_t* d = dst + y0 * w * 4;
    if (xrgb) {
      convert_xrgb32(s, stride, w, rows, d);
    } else {
      convert_generic(l, s, stride, w, rows, d);
    }
  });
}


std::optional<PixelLayout> pixel_layout(xcb_connection_t* c, const xcb_screen_t* screen,
                                        xcb_visualid_t visual, std::uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  PixelLayout l;
  l.msb_first = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    // Depth and storage size differ: depth 24 is often stored in 32 bits.
    if (f.data->depth == depth) {
      l.bits_per_pixel = f.data->bits_per_pixel;
      l.scanline_pad = f.data->scanline_pad;
    }
  }
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == visual) {
        l.masks[0] = v.data->red_mask;
        l.masks[1] = v.data->green_mask;
        l.masks[2] = v.data->blue_mask;
      }
    }
  }
  // An unknown visual leaves the masks at 0 and an unknown depth leaves the bits at 0, so this
  // check rejects both.
  const bool truecolour = l.masks[0] && l.masks[1] && l.masks[2];
  if (!truecolour || (l.bits_per_pixel != 16 && l.bits_per_pixel != 24 && l.bits_per_pixel != 32)) return std::nullopt;
  return l;
}

}  // namespace cvl::platform::x11
