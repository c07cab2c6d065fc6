#pragma once
// Image files built in memory by the format libraries themselves (and a few headers crafted by
// hand), for the decoder's tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cvl::test {

using Bytes = std::vector<std::uint8_t>;

// An 8-bit RGBA picture with distinct corners: top-left red, top-right green, bottom-left blue,
// bottom-right white with alpha 128 when `alpha`, else opaque; the rest mid grey.
std::vector<std::uint8_t> corner_pixels(std::uint32_t w, std::uint32_t h, bool alpha);

struct PngFixture {
  std::uint32_t width = 4, height = 3;
  int color_type = 6;  // PNG_COLOR_TYPE_*
  int bit_depth = 8;
  bool interlace = false;
  // Raw sample rows (already in the colour type's layout); empty: generated from corner_pixels.
  std::vector<std::uint8_t> raw;
  std::vector<std::uint8_t> palette;  // RGB triples for colour type 3
  std::vector<std::uint8_t> trns;     // palette alphas for colour type 3
};
Bytes make_png(const PngFixture& opt);
// Signature, IHDR with the given fields, a short IDAT and IEND: enough for the header only.
Bytes make_png_header_only(std::uint32_t w, std::uint32_t h, int bit_depth, int color_type);

// JPEG of corner_pixels (RGB or grey), optionally with an EXIF orientation tag.
Bytes make_jpeg(std::uint32_t w, std::uint32_t h, int components, int quality = 100,
                std::optional<int> exif_orientation = std::nullopt, bool progressive = false);
// A uniformly red CMYK JPEG with the Adobe marker (inks stored inverted, as Photoshop does).
Bytes make_jpeg_cmyk_red(std::uint32_t w, std::uint32_t h);
// SOI + a baseline SOF0 with the given size + EOI.
Bytes make_jpeg_header_only(std::uint32_t w, std::uint32_t h);

// A two-frame GIF (8 colours): frame 1 the corner pattern without alpha, frame 2 all green;
// index 3 is transparent in frame 1 when `transparent`.
Bytes make_gif(std::uint32_t w, std::uint32_t h, bool interlace, bool transparent);
Bytes make_gif_header_only(std::uint32_t w, std::uint32_t h);

// BMPs of corner_pixels.
Bytes make_bmp24(std::uint32_t w, std::uint32_t h, bool top_down);
Bytes make_bmp32_alpha(std::uint32_t w, std::uint32_t h);  // V4 header, BI_BITFIELDS with alpha
Bytes make_bmp8_palette(std::uint32_t w, std::uint32_t h);  // corners as palette entries 1..4
Bytes make_bmp_rle8(std::uint32_t w, std::uint32_t h);      // same picture as make_bmp8_palette
// 1-bit: left column white, the rest black. 16-bit: 565 bit fields, red | green | blue | white
// in the four quarters of each row.
Bytes make_bmp1(std::uint32_t w, std::uint32_t h);
Bytes make_bmp16_565(std::uint32_t w, std::uint32_t h);
Bytes make_bmp_header_only(std::int32_t w, std::int32_t h);

struct TiffFixture {
  std::uint32_t width = 4, height = 3;
  int samples = 4;       // 1 grey, 3 RGB, 4 RGBA (unassociated alpha)
  int bits = 8;          // 8 or 16
  int orientation = 1;   // ORIENTATION_*
  int pages = 1;         // later pages are all black
  int compression = 1;   // COMPRESSION_*
  bool floating = false; // 32-bit IEEE samples (bits ignored), value / 255
  bool tiled = false;    // 16×16 tiles instead of one-row strips
};
Bytes make_tiff(const TiffFixture& opt);
// A grey TIFF whose directory precedes its one strip; only `data_bytes` of the strip are present.
Bytes make_tiff_header_only(std::uint32_t w, std::uint32_t h, std::size_t data_bytes = 0);

// Lossless still WebP of corner_pixels; lossy when `lossy`.
Bytes make_webp(std::uint32_t w, std::uint32_t h, bool lossy = false);
// Animated lossless WebP: frame 1 corner_pixels, frame 2 all white.
Bytes make_webp_animated(std::uint32_t w, std::uint32_t h);
// A lossless VP8L bitstream header declaring w × h (each at most 16384).
Bytes make_webp_header_only(std::uint32_t w, std::uint32_t h);

}  // namespace cvl::test
