/*
 * Goes past GTK's bookkeeping and asks Xlib directly. toplevel_unmapped and take_input name a
 * window ID the server may already have dropped, so they work between an error trap push and pop;
 * an untrapped X error ends the process. The helpers in the unnamed namespace set no trap and rely
 * on their caller's.
 */
#include "shell/x11_window.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>

namespace cvl::shell::x11 {
namespace {

// The child of the root that holds `w`: the window manager's frame, or `w` itself.
Window top_of(Display* dpy, Window w) {
  // Each step up is its own query, so the tree can change in between; 16 levels bound the climb,
  // and a failed query yields the last window reached.
  for (int depth = 0; depth < 16; ++depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return w;
    if (children) XFree(children);
    if (parent == 0 || parent == root) return w;
    w = parent;
  }
  return w;
}

bool mapped(Display* dpy, Window w) {
  XWindowAttributes a;
  // A failed query counts as not mapped, and && keeps the unfilled struct from being read.
  // IsUnviewable, a mapped window inside an unmapped parent, counts as mapped.
  return XGetWindowAttributes(dpy, w, &a) && a.map_state != IsUnmapped;
}

}  // namespace

bool toplevel_unmapped(GtkWidget* toplevel) {
  GdkWindow* g = gtk_widget_get_window(toplevel);
  if (!g || !GDK_IS_X11_WINDOW(g)) return !gtk_widget_get_mapped(toplevel);
  Display* dpy = GDK_WINDOW_XDISPLAY(g);
  const Window own = GDK_WINDOW_XID(g);
  gdk_x11_display_error_trap_push(gdk_window_get_display(g));
  const bool gone = !mapped(dpy, own) && !mapped(dpy, top_of(dpy, own));
  gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(g));
  return gone;
}

int compositor_frame_ms() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d || !GDK_IS_X11_DISPLAY(d)) return 0;
  Display* dpy = GDK_DISPLAY_XDISPLAY(d);
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(dpy));
  if (XGetSelectionOwner(dpy, XInternAtom(dpy, name.c_str(), False)) == None) return 0;
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
  const int mhz = m ? gdk_monitor_get_refresh_rate(m) : 0;
  // Millihertz to milliseconds, rounded up: 60000 gives 1059999 / 60000 = 17. An unknown rate also
  // answers 17.
  return mhz > 0 ? (1000000 + mhz - 1) / mhz : 17;
}

bool take_input(GtkWidget* toplevel) {
  GdkWindow* g = gtk_widget_get_window(toplevel);
  if (!g) return false;
  GdkDisplay* d = gdk_window_get_display(g);
  if (GDK_IS_X11_WINDOW(g)) {
    // A fresh server time: an older one loses against the last focus change.
    gdk_x11_display_error_trap_push(d);
    XSetInputFocus(GDK_WINDOW_XDISPLAY(g), GDK_WINDOW_XID(g), RevertToParent,
                   gdk_x11_get_server_time(g));
    gdk_x11_display_error_trap_pop_ignored(d);
  }
  // The grab fails on a window that is not viewable, though the focus request above has already
  // been sent.
  GdkGrabStatus s = gdk_seat_grab(gdk_display_get_default_seat(d), g, GDK_SEAT_CAPABILITY_ALL, TRUE,
                                  nullptr, nullptr, nullptr, nullptr);
  return s == GDK_GRAB_SUCCESS;
}

void focus_dialogs_when_shown() {
  static const bool installed = [] {
    guint mapped = g_signal_lookup("map-event", GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(
        mapped, 0,
        +[](GSignalInvocationHint*, guint, const GValue* params, gpointer) -> gboolean {
          auto* w = static_cast<GtkWidget*>(g_value_get_object(&params[0]));
          // The hook sees this signal from every widget, so other types pass through; returning
          // FALSE would remove it.
          if (!GTK_IS_DIALOG(w)) return TRUE;
          if (GdkWindow* g = gtk_widget_get_window(w)) {
            gdk_window_focus(g, GDK_IS_X11_WINDOW(g) ? gdk_x11_get_server_time(g) : GDK_CURRENT_TIME);
          }
          return TRUE;  // stay installed
        },
        nullptr, nullptr);
    return true;
  }();
  (void)installed;
}

void release_input() {
  if (GdkDisplay* d = gdk_display_get_default()) gdk_seat_ungrab(gdk_display_get_default_seat(d));
}

}  // namespace cvl::shell::x11
