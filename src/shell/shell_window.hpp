#pragma once
// The shell's own parts shared by its files (the shell, the bridge, the window factory): one
// window with its web view, and the helpers every part that places windows uses. Not for use
// outside src/shell.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "shell/gobj.hpp"
#include "shell/shell.hpp"

namespace cvl::shell {

struct Shell::Window {
  Shell* shell = nullptr;
  std::string label;
  GtkWidget* gtk = nullptr;           // owned by GTK (toplevel), destroyed with gtk_widget_destroy
  WebKitWebView* view = nullptr;      // child of gtk
  GPtr<WebKitUserContentManager> ucm; // one per view: it tells which window a message came from
  bool unmanaged = false;             // override-redirect: the program places it and gives it input
  std::optional<WindowDef::Rect> cover;  // staged: the physical rectangle it is presented over
  bool presented = false;
  guint fallback = 0;                 // a staged window's own presentation, when nothing else comes
  std::optional<GdkRectangle> placed; // where a managed window stood when it was hidden
};

inline void cancel_fallback(Shell::Window& w) {
  if (w.fallback) g_source_remove(w.fallback);
  w.fallback = 0;
}

// Logical (GTK) units of a physical rectangle.
inline GdkRectangle logical(GtkWidget* win, const WindowDef::Rect& r) {
  const int s = std::max(1, gtk_widget_get_scale_factor(win));
  return {r.x / s, r.y / s, static_cast<int>(r.width) / s, static_cast<int>(r.height) / s};
}

// How much WebKit zooms a page of `win` beyond GTK's scale: the desktop's scale (Xft.dpi / 96)
// over GTK's integer scale, which already counts for part of it.
inline double page_zoom(GtkWidget* win, double display_scale) {
  const double s = std::max(1, gtk_widget_get_scale_factor(win));
  const double z = display_scale / s;
  return z > 0 ? z : 1.0;
}

// A length in the page's pixels as GTK units under `zoom`; 0 (no size asked) stays 0.
inline int zoomed(int length, double zoom) {
  return length > 0 ? std::max(1, static_cast<int>(std::lround(length * zoom))) : length;
}

// The top-left corner, in GTK units, of a window of width x height GTK units centred on a
// physical point.
inline GdkPoint logical_centre(GtkWidget* win, const WindowDef::Point& c, int width, int height) {
  const double s = std::max(1, gtk_widget_get_scale_factor(win));
  return {static_cast<int>(std::lround(c.x / s - width / 2.0)), static_cast<int>(std::lround(c.y / s - height / 2.0))};
}

}  // namespace cvl::shell
