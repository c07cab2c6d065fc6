/*
 * Builds small test images in memory as encoded PNG, JPEG, GIF, BMP, TIFF and WebP bytes. Many of
 * them start from one shared picture, a grey field with a different colour in each corner, so a
 * decoder that flips, rotates or swaps channels gives a visibly different result. PNG, JPEG, GIF,
 * TIFF and WebP pixels go through encoders, while BMP files are assembled byte by byte with the
 * little-endian helpers. The header-only builders write declared dimensions by hand with little or
 * no pixel data behind them, so the claimed size can be huge while the file stays tiny. Nothing is
 * kept between calls.
 */
#include "imaging/fixtures.hpp"

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "support/jpeg_fixture.hpp"
#include "support/temp_dir.hpp"

namespace cvl::test {
namespace {

// Appends the low 16 bits, low byte first, and drops anything above them: 0x1234 becomes 34 12,
// and 70000 is stored as 4464.
void put16le(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8));
}
// Sends the low half first, so 0x12345678 becomes 78 56 34 12.
void put32le(Bytes& b, std::uint32_t v) {
  put16le(b, v & 0xffff), put16le(b, v >> 16);
}
// Shifts from the top byte down, since PNG stores its integers high byte first, unlike the BMP,
// GIF and WebP fields built here.
void put32be(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
}

// Bitwise CRC-32 as PNG chunks need it: reflected polynomial, register preset to all ones, result
// inverted.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // The subtraction turns the low bit into a mask: 0 gives 0, and 1 gives 0xffffffff, so the
    // polynomial is mixed in only when a set bit is shifted out.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Writes length, type, data and CRC in that order. The type must have at least four characters,
// because exactly four are copied.
void png_chunk(Bytes& out, const char* type, const Bytes& data) {
  put32be(out, std::uint32_t(data.size()));
  // Taken after the length field, because the CRC covers the type and data but not the length.
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32be(out, crc32(out.data() + start, out.size() - start));
}

// libpng output callback. The io pointer is the Bytes object registered with png_set_write_fn, so
// that object must outlive the writing.
void png_write(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Nothing is buffered outside the vector, so there is nothing to flush. Passing a null flush
// function instead would make libpng use its stdio default.
void png_flush(png_structp) {}

}  // namespace

// Returns tightly packed RGBA rows, top row first: red top left, green top right, blue bottom
// left, white bottom right, grey elsewhere. With alpha set, only the white corner becomes half
// transparent (128).
std::vector<std::uint8_t> corner_pixels(std::uint32_t w, std::uint32_t h, bool alpha) {
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
      std::array<std::uint8_t, 4> c{128, 128, 128, 255};
      // The first match wins when corners coincide, so a 1x1 image is red, and a one-pixel-wide
      // image is red at the top and blue at the bottom. corner_index tests in the same order,
      // which keeps the palette BMPs in step.
      if (x == 0 && y == 0) c = {255, 0, 0, 255};
      else if (x == w - 1 && y == 0) c = {0, 255, 0, 255};
      else if (x == 0 && y == h - 1) c = {0, 0, 255, 255};
      else if (x == w - 1 && y == h - 1) c = {255, 255, 255, std::uint8_t(alpha ? 128 : 255)};
      std::memcpy(p, c.data(), 4);
    }
  }
  return px;
}

// Encodes through libpng. Caller-supplied raw bytes must already be packed for the chosen bit
// depth and colour type, since no libpng transforms are switched on; 16-bit samples therefore have
// to be big-endian.
Bytes make_png(const PngFixture& opt) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png write");
  png_set_write_fn(png, &out, png_write, png_flush);
  png_set_IHDR(png, info, opt.width, opt.height, opt.bit_depth, opt.color_type,
               opt.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  // Takes whole RGB triples and ignores an incomplete tail: 7 bytes give two entries.
  for (std::size_t i = 0; i + 2 < opt.palette.size(); i += 3) {
    pal.push_back(png_color{opt.palette[i], opt.palette[i + 1], opt.palette[i + 2]});
  }
  if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
  if (!opt.trns.empty()) {
    // The bytes are passed as alpha values per palette entry. The colour-key argument is null, so
    // this form is meant for palette images.
    png_set_tRNS(png, info, opt.trns.data(), int(opt.trns.size()), nullptr);
  }
  png_write_info(png, info);
  std::vector<std::uint8_t> raw = opt.raw;
  if (raw.empty()) {
    // Generated pixels are 8-bit RGBA, which is colour type 6; with any other format they would
    // not match the header, so the caller has to bring its own.
    if (opt.color_type != 6 || opt.bit_depth != 8) throw std::runtime_error("raw needed");
    raw = corner_pixels(opt.width, opt.height, true);
  }
  // The row size is derived from the buffer, so raw must hold exactly height equal rows: 64 bytes
  // at height 4 means 16 bytes a row.
  std::size_t rowbytes = raw.size() / opt.height;
  std::vector<png_bytep> rows(opt.height);
  for (std::uint32_t y = 0; y < opt.height; ++y) rows[y] = raw.data() + y * rowbytes;
  // Takes full rows for interlaced output too; libpng runs the Adam7 passes itself.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Puts the dimensions, bit depth and colour type into IHDR without checking them, so combinations
// that libpng would refuse to write can be produced. The chunk CRCs are still computed properly.
Bytes make_png_header_only(std::uint32_t w, std::uint32_t h, int bit_depth, int color_type) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  put32be(ihdr, w);
  put32be(ihdr, h);
  ihdr.push_back(std::uint8_t(bit_depth));
  ihdr.push_back(std::uint8_t(color_type));
  ihdr.push_back(0), ihdr.push_back(0), ihdr.push_back(0);
  png_chunk(out, "IHDR", ihdr);
  // Just the start of a zlib stream, too short to hold any image rows.
  png_chunk(out, "IDAT", Bytes{0x78, 0x01, 0x01, 0x00});
  png_chunk(out, "IEND", {});
  return out;
}

// Feeds the corner picture to encode_jpeg row by row through a callback. Alpha is not requested
// because only the first three bytes of each pixel are read.
Bytes make_jpeg(std::uint32_t w, std::uint32_t h, int components, int quality,
                std::optional<int> exif_orientation, bool progressive) {
  auto px = corner_pixels(w, h, false);
  return encode_jpeg(w, h,
                     JpegOptions{.components = components,
                                 .space = components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                                 .quality = quality,
                                 .progressive = progressive,
                                 .full_chroma = true,
                                 .exif_orientation = exif_orientation},
                     [&](std::uint32_t y, std::uint8_t* row) {
                       for (std::uint32_t x = 0; x < w; ++x) {
                         const std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
                         // Dividing before adding keeps the sum within a byte but rounds down per
                         // channel: white gives 255, a pure red, green or blue corner 85, and grey
                         // 128 gives 126.
                         if (components == 1) row[x] = p[0] / 3 + p[1] / 3 + p[2] / 3;
                         else std::memcpy(&row[x * 3], p, 3);
                       }
                     });
}

// Fills the whole image with one colour, so the callback has no use for the row number.
Bytes make_jpeg_cmyk_red(std::uint32_t w, std::uint32_t h) {
  // Red is C 0, M 100 %, Y 100 %, K 0; stored inverted.
  return encode_jpeg(w, h, JpegOptions{.components = 4, .space = JCS_CMYK, .quality = 100},
                     [&](std::uint32_t, std::uint8_t* row) {
                       for (std::uint32_t x = 0; x < w; ++x) {
                         const std::uint8_t red[4] = {255, 0, 0, 255};
                         std::memcpy(row + x * 4, red, 4);
                       }
                     });
}

// Yields 28 bytes whatever the size. Width and height keep only their low 16 bits, so 65535 is the
// largest value that survives.
Bytes make_jpeg_header_only(std::uint32_t w, std::uint32_t h) {
  Bytes b{0xff, 0xd8};
  // SOF0: length 11, precision 8, height, width, one component (id 1, 1x1, table 0).
  Bytes sof{0xff, 0xc0, 0, 11, 8, std::uint8_t(h >> 8), std::uint8_t(h), std::uint8_t(w >> 8),
            std::uint8_t(w), 1, 1, 0x11, 0};
  b.insert(b.end(), sof.begin(), sof.end());
  // A DHT-less SOS would fail the scan; the header reader stops at SOS, so give it one.
  Bytes sos{0xff, 0xda, 0, 8, 1, 1, 0, 0, 63, 0};
  b.insert(b.end(), sos.begin(), sos.end());
  // One byte of scan data, then the end-of-image marker.
  b.push_back(0), b.push_back(0xff), b.push_back(0xd9);
  return b;
}

namespace {
// giflib output callback. It must return the number of bytes taken, since giflib treats a
// different count as a write error.
int gif_write(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}
}  // namespace

// Writes two full-size frames: the corner picture, then solid green, so a reader that shows the
// wrong frame is easy to spot. Width and height must be at least 1, because the corners are
// indexed directly.
Bytes make_gif(std::uint32_t w, std::uint32_t h, bool interlace, bool transparent) {
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, gif_write, &err);
  // Five colours are used; the black entries pad the table to 8, because GIF colour tables need a
  // power-of-two size.
  GifColorType colors[8] = {{128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                            {255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(8, colors);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, int(w), int(h), 3, 0, map);
  auto frame = [&](bool first) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    // In hundredths of a second, so each frame lasts 100 ms.
    gcb.DelayTime = 10;
    // Index 3 is blue, so transparency affects just the bottom-left corner of the first frame.
    gcb.TransparentColor = first && transparent ? 3 : NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    // The graphics control extension applies to the image that follows it, so it has to be written
    // before the image descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, 0, 0, int(w), int(h), interlace, nullptr);
    std::vector<GifPixelType> rows(std::size_t(w) * h, first ? 0 : 2);
    if (first) {
      // Later writes win where corners coincide, so a 1x1 frame ends up white, unlike
      // corner_pixels, where the first match wins.
      rows[0] = 1;
      rows[w - 1] = 2;
      rows[std::size_t(h - 1) * w] = 3;
      rows[std::size_t(h) * w - 1] = 4;
    }
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    // giflib does not reorder lines; they must be supplied in interlace order. For height 8 the
    // passes send rows 0, then 4, then 2 and 6, then 1, 3, 5 and 7.
    if (interlace) {
      for (int pass = 0; pass < 4; ++pass)
        for (std::uint32_t y = kStart[pass]; y < h; y += kStep[pass])
          EGifPutLine(gif, &rows[std::size_t(y) * w], int(w));
    } else {
      for (std::uint32_t y = 0; y < h; ++y) EGifPutLine(gif, &rows[std::size_t(y) * w], int(w));
    }
  };
  frame(true);
  frame(false);
  // Closing writes the GIF trailer, so the output is complete only after this call.
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

// Gives 20 bytes: signature, screen size, a black two-colour table and the trailer, with no image
// descriptor. Sizes are cut to 16 bits.
Bytes make_gif_header_only(std::uint32_t w, std::uint32_t h) {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  put16le(b, w);
  put16le(b, h);
  b.push_back(0x80);  // global colour table of 2 entries
  b.push_back(0), b.push_back(0);
  for (int i = 0; i < 6; ++i) b.push_back(0);
  b.push_back(0x3b);
  return b;
}

namespace {

// Puts the 14-byte file header in front. The pixel offset is computed from the real length of the
// header, masks and palette, so callers must append those before calling. A 2x2 24-bit image has
// offset 54 and total size 70.
Bytes bmp_file(std::uint32_t dib_size, const Bytes& dib_and_palette, const Bytes& data) {
  Bytes b{'B', 'M'};
  std::uint32_t offset = 14 + std::uint32_t(dib_and_palette.size());
  put32le(b, offset + std::uint32_t(data.size()));
  put32le(b, 0);
  put32le(b, offset);
  (void)dib_size;
  b.insert(b.end(), dib_and_palette.begin(), dib_and_palette.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Appends the 40 bytes of the basic info header whatever size is declared; a caller declaring a
// larger header must add the rest. A negative height keeps its two's complement bits, which BMP
// reads as top-down row order.
Bytes info_header(std::uint32_t size, std::int32_t w, std::int32_t h, int bpp, std::uint32_t compression,
                  std::uint32_t colors) {
  Bytes d;
  put32le(d, size);
  put32le(d, std::uint32_t(w));
  put32le(d, std::uint32_t(h));
  put16le(d, 1);
  put16le(d, std::uint32_t(bpp));
  put32le(d, compression);
  put32le(d, 0);
  put32le(d, 2835), put32le(d, 2835);
  put32le(d, colors);
  put32le(d, 0);
  return d;
}

// Palette index of corner_pixels: 0 grey, 1 red, 2 green, 3 blue, 4 white.
std::uint8_t corner_index(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  if (x == 0 && y == 0) return 1;
  if (x == w - 1 && y == 0) return 2;
  if (x == 0 && y == h - 1) return 3;
  if (x == w - 1 && y == h - 1) return 4;
  return 0;
}

// Entries must stay in the order corner_index numbers them. BMP palettes store blue, green, red
// and a zero byte.
Bytes corner_palette() {
  Bytes p;
  for (auto c : std::array<std::array<std::uint8_t, 3>, 5>{
           {{128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}}) {
    p.push_back(c[2]), p.push_back(c[1]), p.push_back(c[0]), p.push_back(0);
  }
  return p;
}

}  // namespace

Bytes make_bmp24(std::uint32_t w, std::uint32_t h, bool top_down) {
  auto px = corner_pixels(w, h, false);
  // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and takes 16. The padding
  // stays zero from the initial fill.
  std::size_t stride = (w * 3 + 3) / 4 * 4;
  Bytes data(stride * h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    // Without top_down the file starts with the bottom row, so for height 4 the first stored row
    // is image row 3. This choice and the sign of the height below must agree.
    std::uint32_t src_row = top_down ? y : h - 1 - y;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = &px[(std::size_t(src_row) * w + x) * 4];
      data[y * stride + x * 3 + 0] = p[2];
      data[y * stride + x * 3 + 1] = p[1];
      data[y * stride + x * 3 + 2] = p[0];
    }
  }
  return bmp_file(40, info_header(40, std::int32_t(w), top_down ? -std::int32_t(h) : std::int32_t(h), 24, 0, 0), data);
}

// Needs no row padding, since 4-byte pixels are always aligned.
Bytes make_bmp32_alpha(std::uint32_t w, std::uint32_t h) {
  auto px = corner_pixels(w, h, true);
  // Declares a 108-byte header, of which info_header supplies the first 40. The four channel
  // masks, the colour space tag and zero fill make up the rest.
  Bytes dib = info_header(108, std::int32_t(w), std::int32_t(h), 32, 3, 0);
  put32le(dib, 0x00ff0000), put32le(dib, 0x0000ff00), put32le(dib, 0x000000ff), put32le(dib, 0xff000000);
  put32le(dib, 0x73524742);  // 'sRGB'
  dib.resize(14 + 108 - 14, 0);
  Bytes data;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = &px[(std::size_t(h - 1 - y) * w + x) * 4];
      // Packs the pixel to fit the masks above: alpha in the top byte, then red, green and blue.
      // Changing one side without the other swaps channels.
      put32le(data, std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
    }
  }
  return bmp_file(108, dib, data);
}

// Stores one palette index per pixel, bottom row first. The colour count of 5 in the header must
// match the entries from corner_palette, as the pixel data starts right after them.
Bytes make_bmp8_palette(std::uint32_t w, std::uint32_t h) {
  Bytes dib = info_header(40, std::int32_t(w), std::int32_t(h), 8, 0, 5);
  Bytes pal = corner_palette();
  dib.insert(dib.end(), pal.begin(), pal.end());
  std::size_t stride = (w + 3) / 4 * 4;
  Bytes data(stride * h, 0);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) data[y * stride + x] = corner_index(x, h - 1 - y, w, h);
  return bmp_file(40, dib, data);
}

// Same header and palette as the uncompressed 8-bit version, but with compression 1 and no row
// padding, because line ends are marked in the stream. A row takes 2w + 2 bytes.
Bytes make_bmp_rle8(std::uint32_t w, std::uint32_t h) {
  Bytes dib = info_header(40, std::int32_t(w), std::int32_t(h), 8, 1, 5);
  Bytes pal = corner_palette();
  dib.insert(dib.end(), pal.begin(), pal.end());
  Bytes data;
  for (std::uint32_t y = 0; y < h; ++y) {
    // Encoded runs of one pixel each, then end of line.
    for (std::uint32_t x = 0; x < w; ++x) data.push_back(1), data.push_back(corner_index(x, h - 1 - y, w, h));
    data.push_back(0), data.push_back(0);
  }
  // The pair 0, 1 marks the end of the bitmap.
  data.push_back(0), data.push_back(1);
  return bmp_file(40, dib, data);
}

Bytes make_bmp1(std::uint32_t w, std::uint32_t h) {
  Bytes dib = info_header(40, std::int32_t(w), std::int32_t(h), 1, 0, 2);
  put32le(dib, 0x000000), put32le(dib, 0xffffff);
  std::size_t stride = (w + 31) / 32 * 4;
  Bytes data(stride * h, 0);
  // The highest bit is the leftmost pixel, so every row has one white pixel at the left edge and
  // black after it.
  for (std::uint32_t y = 0; y < h; ++y) data[y * stride] = 0x80;
  return bmp_file(40, dib, data);
}

Bytes make_bmp16_565(std::uint32_t w, std::uint32_t h) {
  Bytes dib = info_header(40, std::int32_t(w), std::int32_t(h), 16, 3, 0);
  // With compression 3 and a 40-byte header, the red, green and blue masks follow the header
  // directly, ahead of the pixels.
  put32le(dib, 0xf800), put32le(dib, 0x07e0), put32le(dib, 0x001f);
  std::size_t stride = (w * 2 + 3) / 4 * 4;
  Bytes data(stride * h, 0);
  const std::uint16_t quarter[4] = {0xf800, 0x07e0, 0x001f, 0xffff};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Splits the width into four vertical bands of red, green, blue and white: at width 8, x = 0
      // and 1 are red, 2 and 3 green. Rows are identical, so row order does not matter.
      std::uint16_t v = quarter[x * 4 / w];
      data[y * stride + x * 2] = std::uint8_t(v), data[y * stride + x * 2 + 1] = std::uint8_t(v >> 8);
    }
  }
  return bmp_file(40, dib, data);
}

// Always 70 bytes: 54 of headers and 16 zero bytes. The signed parameters allow negative sizes to
// be declared.
Bytes make_bmp_header_only(std::int32_t w, std::int32_t h) {
  return bmp_file(40, info_header(40, w, h, 24, 0, 0), Bytes(16, 0));
}

// Goes through a temporary file because TIFFOpen works on a path. Integer samples are expected to
// be 8 or 16 bits; floating overrides the bit count with 32.
Bytes make_tiff(const TiffFixture& opt) {
  TempDir dir("cvl-tiff");
  auto path = (dir / "f.tif").string();
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) throw std::runtime_error("tiff open");
  auto px = corner_pixels(opt.width, opt.height, true);
  for (int page = 0; page < opt.pages; ++page) {
    // The tags are set again for every page, because TIFFWriteDirectory finishes the current
    // directory and starts a fresh one. They must also be in place before pixel data is written.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, opt.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, opt.height);
    const int bits = opt.floating ? 32 : opt.bits;
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    if (opt.floating) TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, opt.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, opt.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, opt.orientation);
    TIFFSetField(t, TIFFTAG_COMPRESSION, opt.compression);
    if (opt.tiled) {
      TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    } else {
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    }
    if (opt.samples == 4) {
      // Marks the fourth sample as plain alpha, so colours are not premultiplied.
      std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (opt.pages > 1) {
      TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(t, TIFFTAG_PAGENUMBER, page, opt.pages);
    }
    const int bytes = bits / 8;
    const std::size_t row_bytes = std::size_t(opt.width) * opt.samples * bytes;
    std::vector<std::uint8_t> image(row_bytes * opt.height);
    for (std::uint32_t y = 0; y < opt.height; ++y) {
      for (std::uint32_t x = 0; x < opt.width; ++x) {
        const std::uint8_t* p = &px[(std::size_t(y) * opt.width + x) * 4];
        for (int s = 0; s < opt.samples; ++s) {
          // Pages after the first are black, and opaque if they have a fourth sample, so they
          // cannot be mistaken for page one. A single-sample image uses the red channel, which
          // makes the red and white corners 255 and the green and blue ones 0.
          std::uint8_t v = page > 0 ? (s == 3 ? 255 : 0) : opt.samples == 1 ? p[0] : p[s];
          std::uint8_t* at = &image[y * row_bytes + (std::size_t(x) * opt.samples + s) * bytes];
          if (opt.floating) {
            float f = float(v) / 255.0f;
            std::memcpy(at, &f, 4);
          } else if (bytes == 1) {
            *at = v;
          } else {
            // Scales 8 bits to the full 16-bit range: 255 becomes 65535 and 128 becomes 32896.
            std::uint16_t v16 = std::uint16_t(v * 257);
            std::memcpy(at, &v16, 2);
          }
        }
      }
    }
    if (opt.tiled) {
      const std::size_t px_bytes = std::size_t(opt.samples) * bytes;
      std::vector<std::uint8_t> tile(16 * 16 * px_bytes);
      for (std::uint32_t ty = 0; ty < opt.height; ty += 16) {
        for (std::uint32_t tx = 0; tx < opt.width; tx += 16) {
          // Edge tiles are still written at full size, so clearing keeps the previous tile's
          // pixels out of the padding. At width 20 the second tile holds 4 real columns and 12
          // zero ones.
          std::fill(tile.begin(), tile.end(), 0);
          for (std::uint32_t y = ty; y < std::min(opt.height, ty + 16); ++y)
            for (std::uint32_t x = tx; x < std::min(opt.width, tx + 16); ++x)
              std::memcpy(&tile[((y - ty) * 16 + (x - tx)) * px_bytes], &image[y * row_bytes + x * px_bytes], px_bytes);
          TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
        }
      }
    } else {
      for (std::uint32_t y = 0; y < opt.height; ++y) TIFFWriteScanline(t, &image[y * row_bytes], y, 0);
    }
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  // Reading has to wait for TIFFClose, which flushes the file.
  auto s = read_file(path);
  return Bytes(s.begin(), s.end());
}

Bytes make_tiff_header_only(std::uint32_t w, std::uint32_t h, std::size_t data_bytes) {
  // Little-endian header, then one IFD (8-bit grey, one uncompressed strip of w × h bytes that
  // follows the IFD), then the first `data_bytes` bytes of that strip.
  Bytes b{'I', 'I', 0x2a, 0};
  put32le(b, 8);
  struct Entry { std::uint16_t tag, type; std::uint32_t count, value; };
  // Header, entry count, nine 12-byte entries and the next-IFD offset come to 122. The 9 is
  // written out by hand, so adding an entry below means changing it too.
  const std::uint32_t data_at = 8 + 2 + 9 * 12 + 4;
  // Entries must stay in ascending tag order, as TIFF requires. Short values (type 3) can be
  // written as 32 bits because in little-endian order their low bytes come first in the value
  // field.
  Entry entries[] = {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 8}, {259, 3, 1, 1},
                     {262, 3, 1, 1}, {273, 4, 1, data_at}, {277, 3, 1, 1}, {278, 4, 1, h},
                     {279, 4, 1, w * h}};
  put16le(b, sizeof entries / sizeof entries[0]);
  for (const auto& e : entries) {
    put16le(b, e.tag), put16le(b, e.type), put32le(b, e.count), put32le(b, e.value);
  }
  // A zero offset ends the chain of directories.
  put32le(b, 0);
  for (std::size_t i = 0; i < data_bytes; ++i) b.push_back(std::uint8_t(i));
  return b;
}

// The lossy form uses quality 100. The encoder allocates the output, so it is copied and then
// released with WebPFree; a size of 0 on failure gives an empty result.
Bytes make_webp(std::uint32_t w, std::uint32_t h, bool lossy) {
  auto px = corner_pixels(w, h, true);
  std::uint8_t* out = nullptr;
  std::size_t n = lossy ? WebPEncodeRGBA(px.data(), int(w), int(h), int(w) * 4, 100, &out)
                        : WebPEncodeLosslessRGBA(px.data(), int(w), int(h), int(w) * 4, &out);
  Bytes b(out, out + n);
  WebPFree(out);
  return b;
}

// Encodes two lossless frames, the corner picture and then opaque white, through the animation
// encoder.
Bytes make_webp_animated(std::uint32_t w, std::uint32_t h) {
  WebPAnimEncoderOptions opts;
  WebPAnimEncoderOptionsInit(&opts);
  WebPAnimEncoder* enc = WebPAnimEncoderNew(int(w), int(h), &opts);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  auto add = [&](const std::vector<std::uint8_t>& px, int ts) {
    WebPPicture pic;
    WebPPictureInit(&pic);
    pic.use_argb = 1;
    pic.width = int(w);
    pic.height = int(h);
    WebPPictureImportRGBA(&pic, px.data(), int(w) * 4);
    WebPAnimEncoderAdd(enc, &pic, ts, &config);
    WebPPictureFree(&pic);
  };
  add(corner_pixels(w, h, true), 0);
  add(std::vector<std::uint8_t>(std::size_t(w) * h * 4, 255), 100);
  // A frame lasts until the next timestamp, so this null frame at 200 ends the animation and gives
  // the second frame its 100 ms. It must come before assembling.
  WebPAnimEncoderAdd(enc, nullptr, 200, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(enc, &data);
  Bytes b(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(enc);
  return b;
}

// Width and height must lie between 1 and 16384: each is stored minus one in 14 bits, and a larger
// width would spill into the height bits.
Bytes make_webp_header_only(std::uint32_t w, std::uint32_t h) {
  // RIFF + "WEBP" + a VP8L chunk: signature 0x2f, then 14 bits width-1, 14 bits height-1,
  // alpha bit, 3 version bits (0).
  std::uint32_t bits = (w - 1) | ((h - 1) << 14) | (1u << 28);
  Bytes chunk{0x2f};
  put32le(chunk, bits);
  // Zero filler where the compressed image would be.
  for (int i = 0; i < 16; ++i) chunk.push_back(0);
  Bytes b{'R', 'I', 'F', 'F'};
  put32le(b, std::uint32_t(4 + 8 + chunk.size()));
  b.insert(b.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
  put32le(b, std::uint32_t(chunk.size()));
  b.insert(b.end(), chunk.begin(), chunk.end());
  return b;
}

}  // namespace cvl::test
