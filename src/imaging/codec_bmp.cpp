// BMP, a small reader of our own: OS/2 core and Windows info headers (40 to 124 bytes), 1/4/8-bit
// palettes, RLE8 and RLE4, 16/24/32-bit with or without bit-field masks, bottom-up or top-down.
// Every read is bounds-checked against the input.
#include <bit>
#include <cstring>
#include <vector>

#include "imaging/codecs.hpp"

namespace cvl::imaging::detail {
namespace {

// Values of the header's compression field that bmp_decode accepts; parse stores other values
// unchecked, so bmp_size still answers for them.
enum : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// Little-endian reads without a bounds check of their own: the caller must have checked that at +
// 1 (here) or at + 3 (u32) lies inside b.
std::uint16_t u16(Bytes b, std::size_t at) { return std::uint16_t(b[at] | b[at + 1] << 8); }
std::uint32_t u32(Bytes b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

// One colour channel of a 16 or 32-bit pixel, described by its bit mask. The mask 0x03e0 gives
// shift 5 and bits 5; an empty mask gives bits 0, which callers read as "channel absent".
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  void set(std::uint32_t m) {
    mask = m;
    shift = m ? std::countr_zero(m) : 0;
    bits = m ? std::popcount(m) : 0;
  }
  // Scales the field to 0..255. Eight bits or more keep the top eight; fewer are scaled with
  // rounding, so a 5-bit 16 becomes (16 * 255 + 15) / 31 = 132 and 31 becomes 255.
  std::uint8_t get(std::uint32_t v) const {
    if (!bits) return 0;
    std::uint32_t x = (v & mask) >> shift;
    if (bits >= 8) return std::uint8_t(x >> (bits - 8));
    return std::uint8_t((x * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
  }
};

struct Header {
  std::uint32_t width = 0, height = 0;
  bool top_down = false;
  std::uint16_t bpp = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t data_offset = 0;
  std::size_t palette_at = 0;
  std::uint32_t palette_count = 0;
  std::size_t palette_entry = 4;
  Channel r, g, b, a;
  bool masks = false;
};

Result<Header> parse(Bytes b) {
  // The file header (14) plus the smallest info header (12) covers every fixed read of the core
  // branch, the last being bytes 24 and 25.
  if (b.size() < 14 + 12) return fail("cabecera BMP corta");
  Header h;
  h.data_offset = u32(b, 10);
  const std::uint32_t dib = u32(b, 14);
  if (dib == 12) {
    h.width = u16(b, 18);
    h.height = u16(b, 20);
    h.bpp = u16(b, 24);
    h.palette_entry = 3;
  } else if (dib == 40 || dib == 52 || dib == 56 || dib == 108 || dib == 124) {
    if (b.size() < 14 + std::size_t(dib)) return fail("cabecera BMP corta");
    std::int32_t w = std::int32_t(u32(b, 18)), hh = std::int32_t(u32(b, 22));
    // INT32_MIN is refused because negating it below would overflow. A negative height is legal
    // and means top-down rows.
    if (w <= 0 || hh == 0 || hh == INT32_MIN) return fail("dimensiones BMP inválidas");
    h.width = std::uint32_t(w);
    h.top_down = hh < 0;
    h.height = std::uint32_t(hh < 0 ? -hh : hh);
    h.bpp = u16(b, 28);
    h.compression = u32(b, 30);
    h.palette_count = u32(b, 46);
    std::size_t after = 14 + dib;
    if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
      h.masks = true;
      std::size_t n = h.compression == kAlphaBitfields ? 4 : 3;
      // Masks sit inside the larger headers, and right after the 40-byte one.
      std::size_t at = 14 + 40;
      const bool with_alpha = n == 4 || dib >= 56;
      // Every mask read below must lie inside the file, whatever the header size claims.
      if (b.size() < at + 4 * (with_alpha ? 4 : 3)) return fail("máscaras BMP cortas");
      // With the 40-byte header the masks push the palette back: three masks move it from 54 to
      // 66.
      if (dib == 40) {
        if (b.size() < after + 4 * n) return fail("máscaras BMP cortas");
        after += 4 * n;
      }
      h.r.set(u32(b, at));
      h.g.set(u32(b, at + 4));
      h.b.set(u32(b, at + 8));
      if (with_alpha) h.a.set(u32(b, at + 12));
    }
    h.palette_at = after;
  } else {
    return fail("cabecera BMP desconocida");
  }
  // Only the core header can still bring a zero here; the other branch has refused it already.
  if (h.width == 0 || h.height == 0) return fail("BMP vacío");
  if (dib == 12) h.palette_at = 14 + 12;
  switch (h.bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return fail("profundidad BMP no soportada");
  }
  return h;
}

// Bytes per pixel of the decoded layout: RGBA when an alpha mask is given, else RGB.
std::uint64_t native_bpp(const Header& h) { return h.a.bits ? 4 : 3; }

// Needs bpp of 8 or less. A count of zero, or one too large, means the full 2^bpp entries: at 4
// bits, 0 reads 16 entries and 10 reads 10. The result has 256 RGB entries whatever the file
// holds, so an index byte beyond the stored colours lands on black instead of outside the vector.
Result<std::vector<std::uint8_t>> read_palette(Bytes b, const Header& h) {
  std::uint32_t max = 1u << h.bpp;
  std::uint32_t n = h.palette_count && h.palette_count < max ? h.palette_count : max;
  if (h.palette_at + std::size_t(n) * h.palette_entry > b.size()) return fail("paleta BMP corta");
  std::vector<std::uint8_t> pal(256 * 3, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t* e = b.data() + h.palette_at + std::size_t(i) * h.palette_entry;
    pal[i * 3 + 0] = e[2];
    pal[i * 3 + 1] = e[1];
    pal[i * 3 + 2] = e[0];
  }
  return pal;
}

void put(RgbaImage& img, std::uint32_t x, std::uint32_t row, const std::uint8_t* rgb) {
  std::uint8_t* p = img.pixels.data() + (std::size_t(row) * img.width + x) * 4;
  p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 255;
}

// Walks two-byte commands: a non-zero count repeats a value, and a zero count introduces an escape
// chosen by the second byte. The cursor x, y is shared by all commands through pixel.
Status decode_rle(Bytes b, const Header& h, const std::vector<std::uint8_t>& pal, RgbaImage& img) {
  if (h.top_down) return fail("RLE de arriba abajo");
  // Pixels the stream skips stay black and opaque.
  for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
  const bool four = h.compression == kRle4;
  std::size_t at = h.data_offset;
  std::uint32_t x = 0, y = 0;  // y counts from the bottom row
  auto row_of = [&](std::uint32_t yy) { return h.height - 1 - yy; };
  auto pixel = [&](std::uint32_t index) {
    // Pixels outside the image are dropped while x keeps counting, so an overlong run neither
    // wraps to the next row nor writes out of bounds.
    if (x < h.width && y < h.height) put(img, x, row_of(y), &pal[(index & 0xff) * 3]);
    ++x;
  };
  for (;;) {
    if (at + 2 > b.size()) return fail("RLE truncado");
    std::uint8_t count = b[at], value = b[at + 1];
    at += 2;
    if (count > 0) {
      // RLE4 alternates the two nibbles, high first: count 5 with 0x3A gives 3, A, 3, A, 3.
      for (unsigned i = 0; i < count; ++i) pixel(four ? (i % 2 ? value & 0x0f : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      // Closing the last row finishes the image even if no end-of-bitmap code follows.
      if (++y >= h.height) return ok();
    } else if (value == 1) {  // end of bitmap
      return ok();
    } else if (value == 2) {  // delta
      if (at + 2 > b.size()) return fail("RLE truncado");
      x += b[at];
      y += b[at + 1];
      at += 2;
      if (y >= h.height) return ok();
    } else {  // absolute run, padded to 16 bits
      std::size_t n = value;
      std::size_t len = four ? (n + 1) / 2 : n;
      if (at + len > b.size()) return fail("RLE truncado");
      for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t v = four ? b[at + i / 2] : b[at + i];
        pixel(four ? (i % 2 ? v & 0x0f : v >> 4) : v);
      }
      // Five RLE4 pixels fill 3 bytes and advance by 4. If the padding passes the end of input,
      // the check at the top of the loop catches it.
      at += len + (len & 1);
    }
  }
}

}  // namespace

Result<ImageSize> bmp_size(Bytes b) {
  auto h = CVL_TRY(parse(b));
  return ImageSize{h.width, h.height};
}

Result<RgbaImage> bmp_decode(Bytes b, Limits& limits) {
  auto h = CVL_TRY(parse(b));
  // Charged before the image is allocated, so a huge size in a small header is refused first.
  CVL_TRY_VOID(limits.charge_output(h.width, h.height, native_bpp(h)));
  std::vector<std::uint8_t> pal;
  if (h.bpp <= 8) pal = CVL_TRY(read_palette(b, h));
  // Also keeps the subtraction in the size check below from wrapping.
  if (h.data_offset >= b.size()) return fail("datos BMP ausentes");

  if (h.compression == kRle8 || h.compression == kRle4) {
    if ((h.compression == kRle8) != (h.bpp == 8) || (h.compression == kRle4) != (h.bpp == 4)) {
      return fail("RLE con profundidad inválida");
    }
    auto img = CVL_TRY(make_rgba(h.width, h.height));
    CVL_TRY_VOID(decode_rle(b, h, pal, img));
    return img;
  }
  if (h.compression != kRgb && !h.masks) return fail("compresión BMP no soportada");
  if (h.masks && h.bpp != 16 && h.bpp != 32) return fail("máscaras con profundidad inválida");
  // Default layouts are 5-5-5 and 8-8-8. No alpha mask is set, so the fourth byte of a 32-bit
  // pixel is ignored and the output is opaque.
  if (!h.masks) {
    if (h.bpp == 16) h.r.set(0x7c00), h.g.set(0x03e0), h.b.set(0x001f);
    if (h.bpp == 32) h.r.set(0x00ff0000), h.g.set(0x0000ff00), h.b.set(0x000000ff);
  }

  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16 bytes.
  const std::uint64_t stride = (std::uint64_t(h.width) * h.bpp + 31) / 32 * 4;
  if (stride * h.height > b.size() - h.data_offset) return fail("datos BMP truncados");
  auto img = CVL_TRY(make_rgba(h.width, h.height));
  for (std::uint32_t y = 0; y < h.height; ++y) {
    const std::uint8_t* src = b.data() + h.data_offset + stride * y;
    const std::uint32_t row = h.top_down ? y : h.height - 1 - y;
    std::uint8_t* dst = img.pixels.data() + std::size_t(row) * h.width * 4;
    for (std::uint32_t x = 0; x < h.width; ++x, dst += 4) {
      switch (h.bpp) {
        case 1: case 4: case 8: {
          unsigned per = 8 / h.bpp;
          unsigned byte = src[x / per];
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 reads byte 1 with shift
          // 4 and x = 3 the same byte with shift 0.
          unsigned shift = 8 - h.bpp * (x % per + 1);
          unsigned index = (byte >> shift) & ((1u << h.bpp) - 1);
          std::memcpy(dst, &pal[index * 3], 3);
          dst[3] = 255;
          break;
        }
        case 24:
          dst[0] = src[x * 3 + 2], dst[1] = src[x * 3 + 1], dst[2] = src[x * 3], dst[3] = 255;
          break;
        case 16: case 32: {
          std::uint32_t v = h.bpp == 16 ? u16(Bytes(src, stride), x * 2) : u32(Bytes(src, stride), x * 4);
          dst[0] = h.r.get(v), dst[1] = h.g.get(v), dst[2] = h.b.get(v);
          dst[3] = h.a.bits ? h.a.get(v) : 255;
          break;
        }
      }
    }
  }
  return img;
}

}  // namespace cvl::imaging::detail
