// JPEG through libjpeg-turbo. Its memory manager bounds the large buffers (the coefficient
// arrays of progressive images) with max_memory_to_use; without backing store, going over is an
// error. A file that ends early is an error too (libjpeg would pad it with grey). libjpeg puts no
// bound on the number of progressive scans, each of which walks the whole coefficient buffer: a
// small file of thousands of empty scans would hold the decode for minutes, so a progress
// monitor stops it past kMaxScans.
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>

#include "imaging/codecs.hpp"

namespace cvl::imaging::detail {
namespace {

// Ordinary progressive files have about ten scans; encoders that split finely stay well under this.
constexpr int kMaxScans = 500;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool premature_end = false;
};

void on_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void on_emit(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level < 0 && err->pub.msg_code == JWRN_JPEG_EOF) err->premature_end = true;
}

void on_output(j_common_ptr) {}

void on_progress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor == 0) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    cinfo->err->msg_code = JERR_BAD_PROGRESSION;  // the text is never shown
    (*cinfo->err->error_exit)(cinfo);
  }
}

struct Decompressor {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  jpeg_progress_mgr progress{};
  bool created = false;

  Decompressor() {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error_exit;
    err.pub.emit_message = on_emit;
    err.pub.output_message = on_output;
    progress.progress_monitor = on_progress;
  }
  ~Decompressor() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
};

// The setjmp frames hold nothing with a destructor.
bool open_and_read_header(Decompressor& d, Bytes b) {
  if (setjmp(d.err.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  d.created = true;
  d.cinfo.progress = &d.progress;
  jpeg_mem_src(&d.cinfo, b.data(), static_cast<unsigned long>(b.size()));
  return jpeg_read_header(&d.cinfo, TRUE) == JPEG_HEADER_OK;
}

bool start(Decompressor& d, J_COLOR_SPACE out, long max_memory) {
  if (setjmp(d.err.jump)) return false;
  d.cinfo.out_color_space = out;
  d.cinfo.mem->max_memory_to_use = max_memory;
  return jpeg_start_decompress(&d.cinfo) != 0;
}

bool read_all(Decompressor& d, std::uint8_t* pixels, std::size_t stride) {
  if (setjmp(d.err.jump)) return false;
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW row = pixels + std::size_t(d.cinfo.output_scanline) * stride;
    if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) return false;
    if (d.err.premature_end) return false;
  }
  jpeg_finish_decompress(&d.cinfo);
  return !d.err.premature_end;
}

// CMYK (and YCCK, which libjpeg turns into CMYK) to RGB in place, 4 bytes per pixel. Adobe's
// files store the inks inverted.
void cmyk_to_rgba(std::uint8_t* p, std::size_t pixels, bool inverted) {
  for (std::size_t i = 0; i < pixels; ++i, p += 4) {
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    p[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    p[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    p[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    p[3] = 255;
  }
}

}  // namespace

Result<ImageSize> jpeg_size(Bytes b) {
  Decompressor d;
  if (!open_and_read_header(d, b)) return fail("cabecera JPEG ilegible");
  return ImageSize{d.cinfo.image_width, d.cinfo.image_height};
}

Result<RgbaImage> jpeg_decode(Bytes b, Limits& limits) {
  Decompressor d;
  if (!open_and_read_header(d, b)) return fail("cabecera JPEG ilegible");
  const std::uint32_t w = d.cinfo.image_width, h = d.cinfo.image_height;
  // The output is always 4 bytes per pixel (RGBA, or CMYK converted in place), whatever the
  // file's components; only what that leaves bounds libjpeg's own buffers.
  CVL_TRY_VOID(limits.charge_output(w, h, 4));
  const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
  // max_memory_to_use of 0 means "no limit" to libjpeg: nothing left must still be a bound.
  long max_memory = static_cast<long>(std::max<std::uint64_t>(limits.budget, 1));
  if (!start(d, cmyk ? JCS_CMYK : JCS_EXT_RGBA, max_memory)) return fail("JPEG no soportado");
  if (d.cinfo.output_width != w || d.cinfo.output_height != h || d.cinfo.output_components != 4) {
    return fail("salida JPEG inesperada");
  }
  auto img = CVL_TRY(make_rgba(w, h));
  if (!read_all(d, img.pixels.data(), std::size_t(w) * 4)) return fail("datos JPEG dañados");
  if (cmyk) cmyk_to_rgba(img.pixels.data(), std::size_t(w) * h, d.cinfo.saw_Adobe_marker);
  return img;
}

}  // namespace cvl::imaging::detail
