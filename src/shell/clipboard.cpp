/*
 * Puts text or PNG bytes on the desktop clipboard and reads an image back from it. For PNG, GTK
 * gets the bytes together with the callbacks that serve and free them. Reading is a chain of two
 * asynchronous questions, first which targets are on offer and then the bytes of one of them. A
 * single heap-allocated request travels through both callbacks, each taking ownership on entry,
 * and its `done` runs at whichever step ends the chain.
 */
#include "shell/clipboard.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace cvl::shell::clipboard {
namespace {

GtkClipboard* system_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

using PngBytes = std::vector<std::uint8_t>;

void hand_out_png(GtkClipboard*, GtkSelectionData* selection, guint, gpointer owned) {
  const auto* png = static_cast<const PngBytes*>(owned);
  // One copy into the selection; GTK sends it in increments as the other program reads.
  gtk_selection_data_set(selection, gdk_atom_intern_static_string("image/png"), 8, png->data(),
                         static_cast<gint>(png->size()));
}

void drop_png(GtkClipboard*, gpointer owned) { delete static_cast<PngBytes*>(owned); }

struct ImageRequest {
  std::function<void(Result<std::optional<ClipboardImage>>)> done;
  std::string mime;
};

void contents_received(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
  std::unique_ptr<ImageRequest> req(static_cast<ImageRequest*>(data));
  const gint length = selection ? gtk_selection_data_get_length(selection) : -1;
  if (length <= 0) {
    // The owner went away or refused between the two questions.
    req->done(std::optional<ClipboardImage>());
    return;
  }
  // Checked before the copy below, so an oversized image is not duplicated in memory; exactly 256
  // MiB still passes.
  if (static_cast<std::size_t>(length) > kMaxImageBytes) {
    req->done(fail("la imagen del portapapeles es demasiado grande"));
    return;
  }
  const guchar* bytes = gtk_selection_data_get_data(selection);
  ClipboardImage image{req->mime, std::vector<std::uint8_t>(bytes, bytes + length)};
  req->done(std::optional<ClipboardImage>(std::move(image)));
}

void targets_received(GtkClipboard* clipboard, GdkAtom* atoms, gint n, gpointer data) {
  std::unique_ptr<ImageRequest> req(static_cast<ImageRequest*>(data));
  GdkAtom chosen = GDK_NONE;
  // With image/bmp, image/jpeg and image/png on offer, bmp is chosen first, jpeg is passed over
  // because something is already chosen, then png replaces bmp and ends the loop. A null list
  // leaves GDK_NONE, which is answered as no image.
  for (gint i = 0; i < n && atoms; ++i) {
    gchar* name = gdk_atom_name(atoms[i]);
    std::string mime = name ? name : "";
    g_free(name);
    if (mime == "image/png") {
      chosen = atoms[i];
      req->mime = mime;
      break;
    }
    if (chosen == GDK_NONE && mime.starts_with("image/")) {
      chosen = atoms[i];
      req->mime = mime;
    }
  }
  if (chosen == GDK_NONE) {
    req->done(std::optional<ClipboardImage>());
    return;
  }
  gtk_clipboard_request_contents(clipboard, chosen, contents_received, req.release());
}

}  // namespace

Status set_text(const std::string& text) {
  GtkClipboard* c = system_clipboard();
  gtk_clipboard_set_text(c, text.data(), static_cast<gint>(text.size()));
  gtk_clipboard_store(c);
  return {};
}

Status offer_png(PngBytes png) {
  static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>("image/png"), 0, 0}};
  auto owned = std::make_unique<PngBytes>(std::move(png));
  // When this fails GTK ignores both callbacks, so `owned` must still hold the bytes here and
  // frees them on return.
  if (!gtk_clipboard_set_with_data(system_clipboard(), kTargets, 1, hand_out_png, drop_png,
                                   owned.get())) {
    return fail("no se pudo escribir en el portapapeles");
  }
  owned.release();  // GTK frees it through drop_png when the clipboard changes hands
  return {};
}

void request_image(std::function<void(Result<std::optional<ClipboardImage>>)> done) {
  auto req = std::make_unique<ImageRequest>(ImageRequest{std::move(done), {}});
  gtk_clipboard_request_targets(system_clipboard(), targets_received, req.release());
}

}  // namespace cvl::shell::clipboard
