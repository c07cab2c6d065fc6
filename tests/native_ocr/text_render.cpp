/*
 * Paints a described page with Cairo and Pango, and converts in both directions between Cairo's
 * 32-bit pixel words and the tightly packed RGBA bytes of RgbaImage. A list of lines is first laid
 * out as a Canvas and then takes the same painting path as a hand-built one. The resulting image
 * can be handed to the PNG encoder, which copies it back onto a Cairo surface and collects the
 * file in memory, or to the JPEG encoder, which only forwards. Calls share no state: each owns its
 * Cairo and Pango objects through smart pointers, so they are released on an exception too.
 */
#include "native_ocr/text_render.hpp"

#include "support/jpeg_fixture.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace cvl::test {
namespace {

// The release function is a template argument, so the deleter holds no data and the smart pointers
// can be built from the raw pointer alone.
template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using CairoPtr = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;
using FontDescPtr =
    std::unique_ptr<PangoFontDescription, Deleter<PangoFontDescription, pango_font_description_free>>;
struct GObjectDeleter {
  void operator()(void* p) const { g_object_unref(p); }
};

void set_colour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

}  // namespace

RgbaImage render_canvas(const Canvas& canvas) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, canvas.width, canvas.height));
  CairoPtr cr(cairo_create(surface.get()));
  // A new Cairo surface starts zeroed, which here means black, so the background has to be painted
  // before anything else.
  set_colour(cr.get(), canvas.background);
  cairo_paint(cr.get());
  for (const auto& r : canvas.rects) {
    set_colour(cr.get(), r.colour);
    cairo_rectangle(cr.get(), r.x, r.y, r.w, r.h);
    cairo_fill(cr.get());
  }
  // One layout serves all runs. The font and text are set anew on each turn and the description is
  // freshly made, so bold from one run can't leak into the next.
  std::unique_ptr<PangoLayout, GObjectDeleter> layout(pango_cairo_create_layout(cr.get()));
  for (const auto& run : canvas.runs) {
    FontDescPtr desc(pango_font_description_from_string(run.family.c_str()));
    // Pango counts in units of 1/1024 pixel, so 20 pixels become 20480. The absolute size keeps
    // the result independent of the screen resolution setting.
    pango_font_description_set_absolute_size(desc.get(), run.pixel_size * PANGO_SCALE);
    if (run.bold) pango_font_description_set_weight(desc.get(), PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout.get(), desc.get());
    pango_layout_set_text(layout.get(), run.text.data(), static_cast<int>(run.text.size()));
    set_colour(cr.get(), run.colour);
    // The current point is the top-left corner of the layout, not the text baseline.
    cairo_move_to(cr.get(), run.x, run.y);
    pango_cairo_show_layout(cr.get(), layout.get());
  }
  cairo_surface_flush(surface.get());
  RgbaImage img;
  img.width = static_cast<std::uint32_t>(canvas.width);
  img.height = static_cast<std::uint32_t>(canvas.height);
  img.pixels.resize(static_cast<std::size_t>(canvas.width) * canvas.height * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  // Cairo may pad its rows, so source rows are found by stride while output rows are exactly width
  // * 4 bytes apart.
  int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < canvas.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    std::uint8_t* out = img.pixels.data() + static_cast<std::size_t>(y) * canvas.width * 4;
    for (int x = 0; x < canvas.width; ++x) {
      std::uint32_t p = row[x];
      // Each pixel is a native-endian word, so shifting works on either byte order: 0x336699 gives
      // 0x33, 0x66, 0x99. RGB24 has no alpha, hence the fixed 255.
      out[4 * x + 0] = (p >> 16) & 0xff;
      out[4 * x + 1] = (p >> 8) & 0xff;
      out[4 * x + 2] = p & 0xff;
      out[4 * x + 3] = 255;
    }
  }
  return img;
}

std::vector<std::uint8_t> encode_png_file(const RgbaImage& image) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width),
                                                static_cast<int>(image.height)));
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  for (std::uint32_t y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    const std::uint8_t* in = image.pixels.data() + static_cast<std::size_t>(y) * image.width * 4;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      std::uint32_t a = in[4 * x + 3];
      // ARGB32 wants colours premultiplied by alpha; adding 127 rounds to nearest. With v = 200
      // and a = 128, (25600 + 127) / 255 gives 100, and a = 255 leaves v unchanged.
      auto pm = [a](std::uint32_t v) { return (v * a + 127) / 255; };
      row[x] = (a << 24) | (pm(in[4 * x]) << 16) | (pm(in[4 * x + 1]) << 8) | pm(in[4 * x + 2]);
    }
  }
  // The pixels were written behind Cairo's back, so it must be told before it reads them for the
  // PNG.
  cairo_surface_mark_dirty(surface.get());
  std::vector<std::uint8_t> out;
  auto writer = [](void* closure, const unsigned char* bytes, unsigned int n) -> cairo_status_t {
    auto* v = static_cast<std::vector<std::uint8_t>*>(closure);
    v->insert(v->end(), bytes, bytes + n);
    return CAIRO_STATUS_SUCCESS;
  };
  if (cairo_surface_write_to_png_stream(surface.get(), writer, &out) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("PNG encoding failed");
  }
  return out;
}

std::vector<std::uint8_t> encode_jpeg_file(const RgbaImage& image, int quality) {
  return encode_jpeg(image, quality);
}

RgbaImage render_lines(const std::vector<std::string>& lines, int pixel_size, int width) {
  Canvas c;
  // Lines sit two font sizes apart with a margin of one. Three lines at 24 pixels start at y = 24,
  // 72 and 120 on a page 192 high; an empty list still gives a page of 48.
  int line_h = pixel_size * 2;
  c.width = width;
  c.height = static_cast<int>(lines.size()) * line_h + 2 * pixel_size;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    c.runs.push_back(TextRun{.x = pixel_size, .y = pixel_size + static_cast<int>(i) * line_h,
                             .text = lines[i], .pixel_size = pixel_size});
  }
  return render_canvas(c);
}

}  // namespace cvl::test
