// PNG through libpng, with a counting allocator that bounds libpng's own memory.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs.hpp"

namespace cvl::imaging::detail {
namespace {

struct Source {
  Bytes bytes;
  std::size_t pos = 0;
};

// libpng's allocations, counted against a limit (0: unlimited). Each block carries its size.
struct Allocator {
  std::uint64_t limit = 0;
  std::uint64_t used = 0;
};

png_voidp counted_malloc(png_structp png, png_alloc_size_t size) {
  auto* a = static_cast<Allocator*>(png_get_mem_ptr(png));
  if (a->limit != 0 && (size > a->limit || a->used > a->limit - size)) return nullptr;
  auto* block = static_cast<std::uint64_t*>(std::malloc(size + sizeof(std::max_align_t)));
  if (!block) return nullptr;
  *block = size;
  a->used += size;
  return reinterpret_cast<std::uint8_t*>(block) + sizeof(std::max_align_t);
}

void counted_free(png_structp png, png_voidp p) {
  if (!p) return;
  auto* a = static_cast<Allocator*>(png_get_mem_ptr(png));
  auto* block = reinterpret_cast<std::uint64_t*>(static_cast<std::uint8_t*>(p) - sizeof(std::max_align_t));
  a->used -= *block;
  std::free(block);
}

void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<Source*>(png_get_io_ptr(png));
  if (src->bytes.size() - src->pos < n) png_error(png, "datos truncados");
  std::memcpy(out, src->bytes.data() + src->pos, n);
  src->pos += n;
}

// Owns the read and info structures; destroys them with libpng on every path.
struct Reader {
  Source src;
  Allocator alloc;
  png_structp png = nullptr;
  png_infop info = nullptr;

  explicit Reader(Bytes b, std::uint64_t mem_limit) : src{b} {
    alloc.limit = mem_limit;
    png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning, &alloc,
                                   counted_malloc, counted_free);
    if (png) info = png_create_info_struct(png);
    if (png && info) png_set_read_fn(png, &src, read_bytes);
  }
  ~Reader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  bool valid() const { return png && info; }
};

// The setjmp frames hold nothing with a destructor: libpng's longjmp may leave them at any call.
bool read_info(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

struct Layout {
  std::uint32_t width, height;
  int bit_depth, color_type;
  bool trns;
};

bool setup_rgba8(png_structp png, png_infop info, const Layout& l) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (l.color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (l.color_type == PNG_COLOR_TYPE_GRAY && l.bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (l.trns) png_set_tRNS_to_alpha(png);
  if (l.bit_depth == 16) png_set_scale_16(png);
  if (l.color_type == PNG_COLOR_TYPE_GRAY || l.color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  if (!(l.color_type & PNG_COLOR_MASK_ALPHA) && !l.trns) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == std::size_t(l.width) * 4;
}

bool read_rows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

// Bytes per pixel of libpng's plain output: palette expanded to RGB, tRNS adds an alpha
// channel, grey below 8 bits widened to 8, 16 bits kept.
std::uint64_t native_bytes_per_pixel(const Layout& l) {
  int channels = 0;
  switch (l.color_type) {
    case PNG_COLOR_TYPE_GRAY: channels = 1; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    case PNG_COLOR_TYPE_RGB: channels = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
    case PNG_COLOR_TYPE_PALETTE: channels = 3; break;
  }
  if (l.trns && !(l.color_type & PNG_COLOR_MASK_ALPHA)) channels += 1;
  return std::uint64_t(channels) * (l.bit_depth == 16 ? 2 : 1);
}

Layout layout_of(png_structp png, png_infop info) {
  return Layout{png_get_image_width(png, info), png_get_image_height(png, info),
                png_get_bit_depth(png, info), png_get_color_type(png, info),
                png_get_valid(png, info, PNG_INFO_tRNS) != 0};
}

}  // namespace

Result<ImageSize> png_size(Bytes b) {
  Reader r(b, 0);
  if (!r.valid()) return fail("libpng");
  // The header is read without limits, so that an oversized image is named with its size.
  png_set_user_limits(r.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  if (!read_info(r.png, r.info)) return fail("cabecera PNG ilegible");
  return ImageSize{png_get_image_width(r.png, r.info), png_get_image_height(r.png, r.info)};
}

Result<RgbaImage> png_decode(Bytes b, Limits& limits) {
  Reader r(b, 0);
  if (!r.valid()) return fail("libpng");
  png_set_user_limits(r.png, limits.max_width, limits.max_height);
  if (!read_info(r.png, r.info)) return fail("cabecera PNG ilegible");
  Layout l = layout_of(r.png, r.info);
  CVL_TRY_VOID(limits.charge_output(l.width, l.height, native_bytes_per_pixel(l)));
  // From here libpng's own allocations (row buffers, chunk data) live within what is left.
  r.alloc.limit = std::max<std::uint64_t>(limits.budget, 1);
  png_set_chunk_malloc_max(r.png, limits.budget);
  if (!setup_rgba8(r.png, r.info, l)) return fail("transformación PNG");
  auto img = CVL_TRY(make_rgba(l.width, l.height));
  std::vector<png_bytep> rows;
  try {
    rows.resize(l.height);
  } catch (const std::bad_alloc&) {
    return fail("sin memoria");
  }
  for (std::uint32_t y = 0; y < l.height; ++y) rows[y] = img.pixels.data() + std::size_t(y) * l.width * 4;
  if (!read_rows(r.png, rows.data())) return fail("datos PNG dañados");
  return img;
}

}  // namespace cvl::imaging::detail
