/*
 * Turns the application's PNG icon set into what two consumers need: GTK windows get the whole set
 * as pixbufs, and the page gets one image as base64 RGBA. Both routes decode through load_pixbuf,
 * and no decoded image is kept here between calls. The shell drives it through the facility:
 * window_created applies the set to a window, and call answers with the default icon. A failure
 * ends as a log line.
 */
#include "icons/icons.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <cstring>

#include "core/diag.hpp"
#include "shell/gobj.hpp"

namespace cvl::icons {

using shell::GErrorOut;
using shell::GPtr;

namespace {

// The loader owns the decoded pixbuf, so the result takes a reference of its own that outlives the
// loader.
Result<GPtr<GdkPixbuf>> load_pixbuf(std::span<const unsigned char> png) {
  GPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return fail("no se pudo leer el icono: sin decodificador PNG");
  GErrorOut err;
  if (!gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), err.out())) {
    return fail("no se pudo leer el icono: " + err.message());
  }
  GErrorOut close_err;
  if (!gdk_pixbuf_loader_close(loader.get(), close_err.out())) {
    return fail("no se pudo leer el icono: " + close_err.message());
  }
  GdkPixbuf* pix = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pix) return fail("no se pudo leer el icono");
  return GPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(pix)));
}

}  // namespace

Result<RgbaImage> decode_icon_png(std::span<const unsigned char> png) {
  auto pix = CVL_TRY(load_pixbuf(png));
  GdkPixbuf* p = pix.get();
  // The loop below copies one byte per sample in R, G, B order, which holds only for this format.
  if (gdk_pixbuf_get_bits_per_sample(p) != 8 || gdk_pixbuf_get_colorspace(p) != GDK_COLORSPACE_RGB) {
    return fail("no se pudo leer el icono: formato de píxeles inesperado");
  }
  int w = gdk_pixbuf_get_width(p);
  int h = gdk_pixbuf_get_height(p);
  int channels = gdk_pixbuf_get_n_channels(p);
  int stride = gdk_pixbuf_get_rowstride(p);
  const guchar* src = gdk_pixbuf_read_pixels(p);
  RgbaImage out;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(h);
  out.pixels.resize(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    // Rows start stride bytes apart, which can exceed w * channels: 5 RGB pixels take 15 bytes,
    // yet the next row may begin at 16.
    const guchar* row = src + static_cast<std::ptrdiff_t>(y) * stride;
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x) {
      dst[x * 4 + 0] = row[x * channels + 0];
      dst[x * 4 + 1] = row[x * channels + 1];
      dst[x * 4 + 2] = row[x * channels + 2];
      dst[x * 4 + 3] = channels == 4 ? row[x * channels + 3] : 255;
    }
  }
  return out;
}

Result<RgbaImage> default_window_icon() {
  for (const auto& icon : app_icon_pngs()) {
    if (icon.size == kDefaultIconSize) return decode_icon_png(icon.png);
  }
  return fail("no hay icono de " + std::to_string(kDefaultIconSize) + " px");
}

Status apply_default_window_icons(void* gtk_window) {
  GList* list = nullptr;
  // The GList holds bare pointers; held keeps the pixbufs alive until GTK has taken its
  // references.
  std::vector<GPtr<GdkPixbuf>> held;
  for (const auto& icon : app_icon_pngs()) {
    auto pix = load_pixbuf(icon.png);
    if (!pix) return fail(pix.error());
    list = g_list_append(list, pix->get());
    held.push_back(std::move(*pix));
  }
  // Windows made later (dialogs) take the default; a window realised before the default was set
  // does not look at it again, so it gets the set as its own.
  gtk_window_set_default_icon_list(list);  // both take their own references
  if (gtk_window) gtk_window_set_icon_list(GTK_WINDOW(gtk_window), list);
  // Frees only the list nodes; the pixbufs are released by held.
  g_list_free(list);
  return {};
}

namespace {

class IconFacility final : public shell::Facility {
 public:
  bool handles(std::string_view op) const override { return op == "app.defaultWindowIcon"; }

  void call(const std::string&, const std::string&, const Json&, shell::FacilityDone done) override {
    auto icon = default_window_icon();
    if (!icon) {
      // No icon is not a failure of the call: the page then makes its tray icon without one.
      diag("[icons] sin icono de ventana: " + icon.error());
      done(Json(nullptr));
      return;
    }
    // A 32 px icon is 32 * 32 * 4 = 4096 bytes, hence 5464 base64 characters.
    shell::GCharPtr b64(g_base64_encode(icon->pixels.data(), icon->pixels.size()));
    done(Json{{"width", icon->width}, {"height", icon->height}, {"rgba", std::string(b64.get())}});
  }

  // Decodes and applies the set for each window reported. If an icon fails to decode, neither the
  // default list nor this window is touched.
  void window_created(const std::string&, void* gtk_window, void*) override {
    auto r = apply_default_window_icons(gtk_window);
    if (!r) diag("[icons] no se pudo poner el icono de las ventanas: " + r.error());
  }
};

}  // namespace

std::shared_ptr<shell::Facility> make_icon_facility() { return std::make_shared<IconFacility>(); }

}  // namespace cvl::icons
