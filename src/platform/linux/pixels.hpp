#pragma once
// X11 pixel layouts and their one conversion to 8-bit RGBA: screen grabs and window captures
// both go through it, so a pixel reads as the same colour whichever way it was taken.
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace cvl::platform::x11 {

struct PixelLayout {
  int bits_per_pixel = 0;
  int scanline_pad = 32;
  bool msb_first = false;
  std::uint32_t masks[3] = {0, 0, 0};  // red, green, blue
};

// The layout of a visual at a depth on this connection's screen; nullopt for anything but a
// true-colour visual of 16, 24 or 32 bits per pixel.
std::optional<PixelLayout> pixel_layout(xcb_connection_t* c, const xcb_screen_t* screen,
                                        xcb_visualid_t visual, std::uint8_t depth);

// Bytes per row of an image `width` pixels wide in that layout.
std::size_t pixel_stride(const PixelLayout& l, std::uint32_t width);

// Converts w × h pixels (rows `stride` bytes apart) to RGBA with alpha 255 into `dst`
// (w × h × 4 bytes). Channels narrower than 8 bits are scaled with rounding.
void convert_to_rgba(const PixelLayout& l, const std::uint8_t* src, std::size_t stride, std::uint32_t w,
                     std::uint32_t h, std::uint8_t* dst);

}  // namespace cvl::platform::x11
