// Window capture on X11. Every rectangle here is in one space: physical pixels of the root
// window. The window's own pixmap (XComposite) has exactly the window's size, so the visible
// frame is cut from it by a plain offset, with no resize.
#include "platform/window_capture.hpp"

#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/linux/pixels.hpp"
#include "platform/screen_grab.hpp"
#include "platform/linux/x11_windows.hpp"

namespace cvl::platform {
namespace {

using x11::Connection;
using x11::Reply;
using x11::take;
using Clock = std::chrono::steady_clock;

// Waits for a reply and keeps the server's error, if any, as the text.
template <class T, class Cookie>
Result<Reply<T>> ask(const Connection& c, T* (*reply_fn)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie) {
  xcb_generic_error_t* err = nullptr;
  T* r = reply_fn(c.get(), cookie, &err);
  return take(r, err);
}

constexpr std::uint32_t kAllDesktops = 0xffffffff;

struct Atoms {
  xcb_atom_t client_list, net_wm_state, hidden, wm_desktop, current_desktop, window_type,
      type_desktop, pid, frame_extents, gtk_frame_extents;
  explicit Atoms(const Connection& c)
      : client_list(c.atom("_NET_CLIENT_LIST")),
        net_wm_state(c.atom("_NET_WM_STATE")),
        hidden(c.atom("_NET_WM_STATE_HIDDEN")),
        wm_desktop(c.atom("_NET_WM_DESKTOP")),
        current_desktop(c.atom("_NET_CURRENT_DESKTOP")),
        window_type(c.atom("_NET_WM_WINDOW_TYPE")),
        type_desktop(c.atom("_NET_WM_WINDOW_TYPE_DESKTOP")),
        pid(c.atom("_NET_WM_PID")),
        frame_extents(c.atom("_NET_FRAME_EXTENTS")),
        gtk_frame_extents(c.atom("_GTK_FRAME_EXTENTS")) {}
};

bool contains(const std::vector<std::uint32_t>& v, std::uint32_t x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// The window manager's client list; without one (no EWMH window manager), the root's mapped,
// managed-looking children (not override-redirect, InputOutput), each with its client inside.
std::vector<xcb_window_t> candidates(const Connection& c, const Atoms& a) {
  if (auto list = x11::property32(c, c.root(), a.client_list, XCB_ATOM_WINDOW)) return *list;
  std::vector<xcb_window_t> out;
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), c.root()), nullptr));
  if (!tree) return out;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  for (int i = 0, n = xcb_query_tree_children_length(tree.get()); i < n; ++i) {
    Reply<xcb_get_window_attributes_reply_t> attr(xcb_get_window_attributes_reply(
        c.get(), xcb_get_window_attributes(c.get(), kids[i]), nullptr));
    if (!attr || attr->override_redirect || attr->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT ||
        attr->map_state != XCB_MAP_STATE_VIEWABLE) {
      continue;
    }
    out.push_back(x11::client_of(c, kids[i]));
  }
  return out;
}

Result<FrameRect> frame_of(const Connection& c, const Atoms& a, xcb_window_t w) {
  auto geo = CVL_TRY(ask(c, xcb_get_geometry_reply, xcb_get_geometry(c.get(), w)));
  auto pos = CVL_TRY(ask(c, xcb_translate_coordinates_reply,
                         xcb_translate_coordinates(c.get(), w, c.root(), 0, 0)));
  FrameRect f{pos->dst_x, pos->dst_y, geo->width, geo->height};
  // Decorations drawn by the window manager around the client.
  if (auto e = x11::property32(c, w, a.frame_extents, XCB_ATOM_CARDINAL); e && e->size() >= 4) {
    const auto l = std::int32_t((*e)[0]), r = std::int32_t((*e)[1]), t = std::int32_t((*e)[2]), b = std::int32_t((*e)[3]);
    f = {f.x - l, f.y - t, f.width + l + r, f.height + t + b};
  }
  // A shadow the client draws inside its own window is not part of what the user sees as it.
  if (auto e = x11::property32(c, w, a.gtk_frame_extents, XCB_ATOM_CARDINAL); e && e->size() >= 4) {
    const auto l = std::int32_t((*e)[0]), r = std::int32_t((*e)[1]), t = std::int32_t((*e)[2]), b = std::int32_t((*e)[3]);
    f = {f.x + l, f.y + t, f.width - l - r, f.height - t - b};
  }
  return f;
}

// The filters of the capturable list, on one candidate.
bool capturable(const Connection& c, const Atoms& a, xcb_window_t w) {
  Reply<xcb_get_window_attributes_reply_t> attr(
      xcb_get_window_attributes_reply(c.get(), xcb_get_window_attributes(c.get(), w), nullptr));
  if (!attr || attr->map_state != XCB_MAP_STATE_VIEWABLE) return false;
  if (auto st = x11::property32(c, w, a.net_wm_state, XCB_ATOM_ATOM); st && contains(*st, a.hidden)) return false;
  if (auto desk = x11::property32(c, w, a.wm_desktop, XCB_ATOM_CARDINAL); desk && !desk->empty()) {
    auto current = x11::property32(c, c.root(), a.current_desktop, XCB_ATOM_CARDINAL);
    if ((*desk)[0] != kAllDesktops && current && !current->empty() && (*current)[0] != (*desk)[0]) return false;
  }
  if (auto type = x11::property32(c, w, a.window_type, XCB_ATOM_ATOM); type && contains(*type, a.type_desktop)) {
    return false;
  }
  if (auto pid = x11::property32(c, w, a.pid, XCB_ATOM_CARDINAL);
      pid && !pid->empty() && (*pid)[0] == std::uint32_t(getpid())) {
    return false;
  }
  auto f = frame_of(c, a, w);
  return f && f->width > 0 && f->height > 0;
}

struct Rect {
  std::int32_t x, y, w, h;
};

Rect intersect(const FrameRect& f, Rect r) {
  const std::int32_t x0 = std::max(f.x, r.x), y0 = std::max(f.y, r.y);
  const std::int32_t x1 = std::min(f.x + f.width, r.x + r.w), y1 = std::min(f.y + f.height, r.y + r.h);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// The window's pixels come out exactly as a screen grab's would: one conversion for both.
RgbaImage convert(const x11::PixelLayout& l, const std::uint8_t* src, std::size_t stride,
                  std::uint32_t w, std::uint32_t h) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  x11::convert_to_rgba(l, src, stride, w, h, img.pixels.data());
  return img;
}

// Whether any part of a top-level window is covered by a mapped window above it or lies off the
// screen: those parts have no pixels until the application repaints them.
bool partly_hidden(const Connection& c, xcb_window_t top, const Rect& whole) {
  if (whole.x < 0 || whole.y < 0 || whole.x + whole.w > c.screen()->width_in_pixels ||
      whole.y + whole.h > c.screen()->height_in_pixels) {
    return true;
  }
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), c.root()), nullptr));
  if (!tree) return true;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  const int n = xcb_query_tree_children_length(tree.get());
  int i = 0;
  while (i < n && kids[i] != top) ++i;  // bottom to top: everything after `top` is above it
  for (++i; i < n; ++i) {
    Reply<xcb_get_window_attributes_reply_t> attr(
        xcb_get_window_attributes_reply(c.get(), xcb_get_window_attributes(c.get(), kids[i]), nullptr));
    if (!attr || attr->map_state != XCB_MAP_STATE_VIEWABLE || attr->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c.get(), xcb_get_geometry(c.get(), kids[i]), nullptr));
    if (!g) continue;
    const FrameRect above{g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
    const Rect overlap = intersect(above, whole);
    if (overlap.w > 0 && overlap.h > 0) return true;
  }
  return false;
}

bool compositor_running(const Connection& c) {
  int index = 0;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c.get())); it.rem; xcb_screen_next(&it), ++index) {
    if (it.data == c.screen()) break;
  }
  const std::string name = "_NET_WM_CM_S" + std::to_string(index);
  Reply<xcb_get_selection_owner_reply_t> r(xcb_get_selection_owner_reply(
      c.get(), xcb_get_selection_owner(c.get(), c.atom(name.c_str())), nullptr));
  return r && r->owner != XCB_WINDOW_NONE;
}

// Watches drawing into a window while it is redirected by us: when no compositing manager keeps
// windows off-screen already, the parts that were covered exist only once the application has
// repainted them, which it does on the exposures that the redirection sends.
class RepaintWait {
 public:
  RepaintWait(const Connection& c, std::initializer_list<xcb_window_t> windows) : c_(c) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c.get(), &xcb_damage_id);
    if (!ext || !ext->present) return;
    Reply<xcb_damage_query_version_reply_t> v(
        xcb_damage_query_version_reply(c.get(), xcb_damage_query_version(c.get(), 1, 1), nullptr));
    if (!v) return;
    first_event_ = ext->first_event;
    for (xcb_window_t w : windows) {
      xcb_damage_damage_t d = xcb_generate_id(c.get());
      xcb_damage_create(c.get(), d, w, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
      damages_.push_back(d);
    }
  }
  ~RepaintWait() {
    for (auto d : damages_) xcb_damage_destroy(c_.get(), d);
  }
  // Returns once nothing was drawn for `quiet`, or after `limit`.
  void settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    if (damages_.empty()) {
      std::this_thread::sleep_for(quiet * 2);
      return;
    }
    xcb_flush(c_.get());
    const auto start = Clock::now();
    auto last = start;
    while (Clock::now() - last < quiet && Clock::now() - start < limit) {
      bool drawn = false;
      while (Reply<xcb_generic_event_t> ev{xcb_poll_for_event(c_.get())}) {
        if ((ev->response_type & 0x7f) == first_event_ + XCB_DAMAGE_NOTIFY) drawn = true;
      }
      if (drawn) {
        last = Clock::now();
        for (auto d : damages_) xcb_damage_subtract(c_.get(), d, XCB_NONE, XCB_NONE);
        xcb_flush(c_.get());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  const Connection& c_;
  std::uint8_t first_event_ = 0;
  std::vector<xcb_damage_damage_t> damages_;
};

// The visible frame cut from the top-level window's own pixmap.
Result<RgbaImage> composite_pixels(const Connection& c, xcb_window_t top, xcb_window_t client, const FrameRect& frame) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c.get(), &xcb_composite_id);
  if (!ext || !ext->present) return fail("sin XComposite");
  Reply<xcb_composite_query_version_reply_t> v(
      xcb_composite_query_version_reply(c.get(), xcb_composite_query_version(c.get(), 0, 4), nullptr));
  if (!v || (v->major_version == 0 && v->minor_version < 2)) return fail("XComposite sin NameWindowPixmap");

  auto geo = CVL_TRY(ask(c, xcb_get_geometry_reply, xcb_get_geometry(c.get(), top)));
  auto attr = CVL_TRY(ask(c, xcb_get_window_attributes_reply, xcb_get_window_attributes(c.get(), top)));
  auto layout = x11::pixel_layout(c.get(), c.screen(), attr->visual, geo->depth);
  if (!layout) return fail("formato de píxeles no soportado");
  // The pixmap covers the window with its border; its origin is the border's outer corner.
  const Rect whole{geo->x, geo->y, geo->width + 2 * geo->border_width, geo->height + 2 * geo->border_width};
  const Rect crop = intersect(frame, whole);
  if (crop.w <= 0 || crop.h <= 0) return fail("el marco queda fuera de la ventana");

  // Under a compositing manager every window is kept off-screen already. Otherwise our own
  // redirection copies what is visible, and covered parts must be repainted by the application.
  const bool must_wait = !compositor_running(c) && partly_hidden(c, top, whole);
  RepaintWait wait(c, {top, client});
  auto redirected = xcb_composite_redirect_window_checked(c.get(), top, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  if (Reply<xcb_generic_error_t> e{xcb_request_check(c.get(), redirected)}) {
    return fail(x11::error_text(e.get()));
  }
  struct Unredirect {
    const Connection& c;
    xcb_window_t w;
    ~Unredirect() {
      xcb_composite_unredirect_window(c.get(), w, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
      xcb_flush(c.get());
    }
  } unredirect{c, top};
  if (must_wait) wait.settle(std::chrono::milliseconds(100), std::chrono::milliseconds(1000));

  xcb_pixmap_t pixmap = xcb_generate_id(c.get());
  auto named = xcb_composite_name_window_pixmap_checked(c.get(), top, pixmap);
  if (Reply<xcb_generic_error_t> e{xcb_request_check(c.get(), named)}) {
    return fail(x11::error_text(e.get()));
  }
  struct FreePixmap {
    const Connection& c;
    xcb_pixmap_t p;
    ~FreePixmap() { xcb_free_pixmap(c.get(), p); }
  } free_pixmap{c, pixmap};

  auto cookie = xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, std::int16_t(crop.x - whole.x),
                              std::int16_t(crop.y - whole.y), std::uint16_t(crop.w), std::uint16_t(crop.h), ~0u);
  xcb_generic_error_t* err = nullptr;
  auto image = CVL_TRY(take(xcb_get_image_reply(c.get(), cookie, &err), err));
  const std::size_t length = std::size_t(xcb_get_image_data_length(image.get()));
  const std::size_t stride = length / std::size_t(crop.h);
  if (stride < std::size_t(crop.w) * std::size_t(layout->bits_per_pixel / 8)) return fail("imagen corta");
  return convert(*layout, xcb_get_image_data(image.get()), stride, std::uint32_t(crop.w), std::uint32_t(crop.h));
}

// The screen under the frame, clipped to the root.
Result<RgbaImage> screen_pixels(const Connection& c, const FrameRect& frame) {
  const Rect root{0, 0, c.screen()->width_in_pixels, c.screen()->height_in_pixels};
  const Rect r = intersect(frame, root);
  if (r.w <= 0 || r.h <= 0) return fail("la ventana está fuera de la pantalla");
  auto grabber = CVL_TRY(ScreenGrabber::create());
  return grabber.grab(ScreenRect{r.x, r.y, std::uint32_t(r.w), std::uint32_t(r.h)});
}

}  // namespace

Result<std::vector<std::uint32_t>> capturable_windows() {
  auto c = CVL_TRY(Connection::open());
  Atoms a(c);
  std::vector<std::uint32_t> out;
  for (xcb_window_t w : candidates(c, a)) {
    if (capturable(c, a, w)) out.push_back(w);
  }
  return out;
}

Result<FrameRect> window_frame(std::uint32_t window) {
  auto c = CVL_TRY(Connection::open());
  return frame_of(c, Atoms(c), window);
}

Result<WindowPixels> capture_window_pixels(std::uint32_t window) {
  auto c = CVL_TRY(Connection::open());
  Atoms a(c);
  if (!contains(candidates(c, a), window) || !capturable(c, a, window)) return fail(kNotCapturableText);
  const FrameRect frame = CVL_TRY(frame_of(c, a, window));
  const xcb_window_t top = x11::top_level_of(c, window);
  if (top != XCB_WINDOW_NONE) {
    if (auto px = composite_pixels(c, top, window, frame)) return WindowPixels{std::move(*px), PixelSource::Composite};
  }
  auto px = CVL_TRY(screen_pixels(c, frame));
  return WindowPixels{std::move(px), PixelSource::Screen};
}

}  // namespace cvl::platform
