/*
 * Reads PNG bytes held in memory in two independent ways: one walks the chunk framing and checks
 * each CRC, the other has libpng decode the pixels. The decoder feeds libpng from a cursor over
 * the caller's bytes, and a libpng error travels by longjmp back into the decoding function, which
 * then returns nullopt.
 */
#include "png_reader.hpp"

#include <png.h>
#include <zlib.h>

#include <cstring>

namespace cvl::test {

std::optional<std::vector<PngChunk>> png_chunks(const std::vector<std::uint8_t>& png) {
  static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), sig, 8) != 0) return std::nullopt;
  std::vector<PngChunk> out;
  std::size_t pos = 8;
  auto be32 = [&](std::size_t p) {
    return (std::uint32_t{png[p]} << 24) | (std::uint32_t{png[p + 1]} << 16) |
           (std::uint32_t{png[p + 2]} << 8) | png[p + 3];
  };
  while (pos < png.size()) {
    // A chunk without data still takes 12 bytes: length, type and CRC, four each.
    if (pos + 12 > png.size()) return std::nullopt;
    std::uint32_t len = be32(pos);
    if (pos + 12 + len > png.size()) return std::nullopt;
    PngChunk c;
    c.type.assign(reinterpret_cast<const char*>(&png[pos + 4]), 4);
    c.data.assign(png.begin() + pos + 8, png.begin() + pos + 8 + len);
    // The CRC covers type and data but not the length, hence len + 4. A mismatch is only recorded,
    // and the walk goes on.
    std::uint32_t crc = crc32(0, &png[pos + 4], len + 4);
    c.crc_ok = crc == be32(pos + 8 + len);
    out.push_back(std::move(c));
    pos += 12 + len;
  }
  return out;
}

namespace {
struct Reader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t pos = 0;
};
void read_fn(png_structp p, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(p));
  // png_error doesn't return, so the copy below never runs past the buffer.
  if (r->pos + n > r->bytes->size()) png_error(p, "read past end");
  std::memcpy(out, r->bytes->data() + r->pos, n);
  r->pos += n;
}
void error_fn(png_structp p, png_const_charp msg) {
  auto* e = static_cast<std::string*>(png_get_error_ptr(p));
  if (e) *e = msg;
  // libpng requires that an error handler doesn't return. The message is copied first, since the
  // jump leaves this frame.
  png_longjmp(p, 1);
}
void warn_fn(png_structp, png_const_charp) {}
}  // namespace

std::optional<DecodedPng> libpng_decode(const std::vector<std::uint8_t>& png, std::string* error) {
  std::string err;
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, error_fn, warn_fn);
  png_infop info = png_create_info_struct(p);
  Reader r{&png};
  DecodedPng out;
  std::vector<png_bytep> rows;
  // setjmp gives 0 on the first pass and non-zero when error_fn jumps back. The objects with
  // destructors are declared above it, so the jump skips none of them.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    if (error) *error = err;
    return std::nullopt;
  }
  png_set_read_fn(p, &r, read_fn);
  png_read_info(p, info);
  out.image.width = png_get_image_width(p, info);
  out.image.height = png_get_image_height(p, info);
  out.bit_depth = png_get_bit_depth(p, info);
  out.color_type = png_get_color_type(p, info);
  out.interlace = png_get_interlace_type(p, info);
  std::size_t rowbytes = png_get_rowbytes(p, info);
  out.image.pixels.resize(rowbytes * out.image.height);
  rows.resize(out.image.height);
  for (std::size_t y = 0; y < out.image.height; ++y) rows[y] = out.image.pixels.data() + y * rowbytes;
  png_read_image(p, rows.data());
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  return out;
}

}  // namespace cvl::test
