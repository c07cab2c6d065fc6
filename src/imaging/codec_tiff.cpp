// TIFF through libtiff, first page, read from memory. The RGBA interface covers the usual
// photometric kinds (grey, palette, RGB, YCbCr, CMYK, 1 to 16 bits), and 32-bit floating-point
// grey or RGB(A) is read block by block here; the rows come out as stored
// (the orientation tag is not applied) and with straight alpha. Each of libtiff's allocations is
// bounded by what is left of the budget.
#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/codecs.hpp"

namespace cvl::imaging::detail {
namespace {

struct MemFile {
  Bytes bytes;
  std::uint64_t pos = 0;
};

tmsize_t read_proc(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  if (n <= 0 || f->pos >= f->bytes.size()) return 0;
  std::uint64_t take = std::min<std::uint64_t>(std::uint64_t(n), f->bytes.size() - f->pos);
  std::memcpy(buf, f->bytes.data() + f->pos, take);
  f->pos += take;
  return tmsize_t(take);
}
tmsize_t write_proc(thandle_t, void*, tmsize_t) { return 0; }
toff_t seek_proc(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  std::uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->bytes.size();
  f->pos = base + off;
  return f->pos;
}
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t h) { return static_cast<MemFile*>(h)->bytes.size(); }
// The input is handed to libtiff as a read-only mapping, as it would map a file opened for
// reading with PROT_READ: libtiff never writes through it.
int map_proc(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<MemFile*>(h);
  *base = const_cast<std::uint8_t*>(f->bytes.data());
  *size = f->bytes.size();
  return 1;
}
void unmap_proc(thandle_t, void*, toff_t) {}

// Messages are details for debugging only; returning 1 keeps the process-wide handlers silent.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
struct TiffDeleter {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

struct Tiff {
  MemFile file;
  std::unique_ptr<TIFF, TiffDeleter> tif;
  Tiff(Bytes b, std::uint64_t max_single_alloc) : file{b} {
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> opts(TIFFOpenOptionsAlloc());
    if (!opts) return;
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), quiet, nullptr);
    if (max_single_alloc) {
      TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), tmsize_t(std::min<std::uint64_t>(
                                                          max_single_alloc, INT64_MAX)));
    }
    tif.reset(TIFFClientOpenExt("memoria", "r", &file, read_proc, write_proc, seek_proc,
                                close_proc, size_proc, map_proc, unmap_proc, opts.get()));
  }
};

struct Page {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 1, samples = 1;
};

Result<Page> page_of(TIFF* t) {
  Page p;
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.height)) {
    return fail("TIFF sin dimensiones");
  }
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &p.bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
  if (p.width == 0 || p.height == 0) return fail("TIFF vacío");
  return p;
}

// The decoder's own layout: each sample widened to 1, 2, 4 or 8 bytes.
std::uint64_t native_bpp(const Page& p) {
  std::uint64_t per = p.bits <= 8 ? 1 : p.bits <= 16 ? 2 : p.bits <= 32 ? 4 : 8;
  return per * std::max<std::uint16_t>(p.samples, 1);
}

struct RgbaImageGuard {
  TIFFRGBAImage img{};
  bool begun = false;
  ~RgbaImageGuard() {
    if (begun) TIFFRGBAImageEnd(&img);
  }
};

std::uint8_t unit_to_byte(float f) {
  if (!(f > 0.0f)) return 0;  // NaN and negatives
  if (f >= 1.0f) return 255;
  return std::uint8_t(f * 255.0f + 0.5f);
}

// 32-bit floating-point grey, grey with alpha, RGB or RGBA (contiguous samples, strips or tiles),
// which libtiff's RGBA interface does not take: values are clamped to 0..1.
Result<RgbaImage> float_page(TIFF* t, const Page& p, Limits& limits) {
  std::uint16_t planar = PLANARCONFIG_CONTIG, photometric = 0;
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric)) return fail("TIFF sin fotometría");
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK && (p.samples == 1 || p.samples == 2);
  const bool rgb = photometric == PHOTOMETRIC_RGB && (p.samples == 3 || p.samples == 4);
  if (planar != PLANARCONFIG_CONTIG || (!grey && !rgb)) return fail("variante TIFF no soportada");
  const std::size_t spp = p.samples;

  auto out = CVL_TRY(make_rgba(p.width, p.height));
  auto put = [&](std::uint32_t x, std::uint32_t y, const float* s) {
    std::uint8_t* d = out.pixels.data() + (std::size_t(y) * p.width + x) * 4;
    if (grey) {
      d[0] = d[1] = d[2] = unit_to_byte(s[0]);
      d[3] = spp == 2 ? unit_to_byte(s[1]) : 255;
    } else {
      d[0] = unit_to_byte(s[0]), d[1] = unit_to_byte(s[1]), d[2] = unit_to_byte(s[2]);
      d[3] = spp == 4 ? unit_to_byte(s[3]) : 255;
    }
  };
  // One block (a tile or a strip) of decoded samples at a time, charged to the budget.
  const bool tiled = TIFFIsTiled(t);
  const tmsize_t block = tiled ? TIFFTileSize(t) : TIFFStripSize(t);
  if (block <= 0) return fail("bloque TIFF inválido");
  CVL_TRY_VOID(limits.charge(std::uint64_t(block)));
  std::vector<float> buf((std::size_t(block) + sizeof(float) - 1) / sizeof(float));
  if (tiled) {
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
    if (!tw || !th || std::uint64_t(tw) * th * spp * 4 > std::uint64_t(block)) return fail("tesela TIFF inválida");
    for (std::uint32_t ty = 0; ty < p.height; ty += th) {
      for (std::uint32_t tx = 0; tx < p.width; tx += tw) {
        if (TIFFReadEncodedTile(t, TIFFComputeTile(t, tx, ty, 0, 0), buf.data(), block) < 0) {
          return fail("datos TIFF dañados");
        }
        for (std::uint32_t y = ty; y < std::min(p.height, ty + th); ++y)
          for (std::uint32_t x = tx; x < std::min(p.width, tx + tw); ++x)
            put(x, y, &buf[(std::size_t(y - ty) * tw + (x - tx)) * spp]);
      }
    }
    return out;
  }
  std::uint32_t rows_per_strip = p.height;
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  rows_per_strip = std::clamp<std::uint32_t>(rows_per_strip, 1, p.height);
  for (std::uint32_t y0 = 0; y0 < p.height; y0 += rows_per_strip) {
    const std::uint32_t rows = std::min(rows_per_strip, p.height - y0);
    const tmsize_t n = TIFFReadEncodedStrip(t, TIFFComputeStrip(t, y0, 0), buf.data(), block);
    if (n < 0 || std::uint64_t(n) < std::uint64_t(rows) * p.width * spp * 4) return fail("datos TIFF dañados");
    for (std::uint32_t y = 0; y < rows; ++y)
      for (std::uint32_t x = 0; x < p.width; ++x) put(x, y0 + y, &buf[(std::size_t(y) * p.width + x) * spp]);
  }
  return out;
}

}  // namespace

Result<ImageSize> tiff_size(Bytes b) {
  Tiff t(b, 0);
  if (!t.tif) return fail("cabecera TIFF ilegible");
  auto p = CVL_TRY(page_of(t.tif.get()));
  return ImageSize{p.width, p.height};
}

Result<RgbaImage> tiff_decode(Bytes b, Limits& limits) {
  Page page;
  {
    Tiff t(b, 0);
    if (!t.tif) return fail("cabecera TIFF ilegible");
    page = CVL_TRY(page_of(t.tif.get()));
  }
  CVL_TRY_VOID(limits.charge_output(page.width, page.height, native_bpp(page)));
  Tiff t(b, std::max<std::uint64_t>(limits.budget, 1));
  if (!t.tif) return fail("cabecera TIFF ilegible");
  std::uint16_t format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(t.tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
  if (format == SAMPLEFORMAT_IEEEFP && page.bits == 32) return float_page(t.tif.get(), page, limits);
  char emsg[1024] = {};
  if (!TIFFRGBAImageOK(t.tif.get(), emsg)) return fail("variante TIFF no soportada");
  RgbaImageGuard g;
  if (!TIFFRGBAImageBegin(&g.img, t.tif.get(), 1, emsg)) return fail("variante TIFF no soportada");
  g.begun = true;
  if (g.img.width != page.width || g.img.height != page.height) return fail("página TIFF incoherente");
  // Asking for the file's own orientation makes libtiff copy the rows as stored.
  g.img.req_orientation = g.img.orientation;
  auto out = CVL_TRY(make_rgba(page.width, page.height));
  auto* raster = reinterpret_cast<std::uint32_t*>(out.pixels.data());
  if (!TIFFRGBAImageGet(&g.img, raster, page.width, page.height)) return fail("datos TIFF dañados");
  const bool alpha = g.img.alpha != 0;
  std::uint8_t* p = out.pixels.data();
  for (std::size_t i = 0, n = std::size_t(page.width) * page.height; i < n; ++i, p += 4) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    std::uint8_t r = TIFFGetR(v), gg = TIFFGetG(v), bb = TIFFGetB(v), a = TIFFGetA(v);
    // libtiff hands alpha premultiplied; the image keeps straight alpha.
    if (alpha && a != 255) {
      if (a == 0) {
        r = gg = bb = 0;
      } else {
        r = std::uint8_t(std::min(255u, (r * 255u + a / 2) / a));
        gg = std::uint8_t(std::min(255u, (gg * 255u + a / 2) / a));
        bb = std::uint8_t(std::min(255u, (bb * 255u + a / 2) / a));
      }
    }
    p[0] = r, p[1] = gg, p[2] = bb, p[3] = a;
  }
  return out;
}

}  // namespace cvl::imaging::detail
