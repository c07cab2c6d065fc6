/*
 * Queries the X server about windows in blocking round trips, passing null for the error so that a
 * refused request shows up as a null reply. client_of searches down a window tree with
 * has_property as its test, while top_level_of climbs parents to the root. Windows can vanish
 * between two requests, so both walks check each tree reply.
 */
#include "platform/linux/x11_windows.hpp"

#include <deque>

namespace cvl::platform::x11 {

using platform::x11::Reply;

std::optional<std::vector<std::uint32_t>> property32(const Connection& c, xcb_window_t w,
                                                     xcb_atom_t name, xcb_atom_t type) {
  if (name == XCB_ATOM_NONE) return std::nullopt;
  // The length counts 32-bit units, so at most 4 MiB of the value is returned.
  auto cookie = xcb_get_property(c.get(), 0, w, name, type, 0, 1 << 20);
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c.get(), cookie, nullptr));
  if (!r || r->type != type || r->format != 32) return std::nullopt;
  auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  // The length is in bytes: three items give 12, and 12 / 4 = 3.
  int n = xcb_get_property_value_length(r.get()) / 4;
  return std::vector<std::uint32_t>(data, data + n);
}

bool has_property(const Connection& c, xcb_window_t w, xcb_atom_t name) {
  if (name == XCB_ATOM_NONE) return false;
  // Zero length fetches no value; the reply's type alone tells whether the property exists.
  auto cookie = xcb_get_property(c.get(), 0, w, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c.get(), cookie, nullptr));
  return r && r->type != XCB_ATOM_NONE;
}

xcb_window_t client_of(const Connection& c, xcb_window_t w) {
  const xcb_atom_t wm_state = c.atom("WM_STATE");
  std::deque<xcb_window_t> queue{w};
  // Frames are shallow; a bound keeps a pathological tree from costing much.
  for (int visited = 0; !queue.empty() && visited < 256; ++visited) {
    xcb_window_t cur = queue.front();
    queue.pop_front();
    if (has_property(c, cur, wm_state)) return cur;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), cur), nullptr));
    if (!tree) continue;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    // Appending at the back makes nearer levels come out first.
    for (int i = 0, n = xcb_query_tree_children_length(tree.get()); i < n; ++i) queue.push_back(kids[i]);
  }
  return w;
}

xcb_window_t top_level_of(const Connection& c, xcb_window_t w) {
  for (int depth = 0; depth < 64; ++depth) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), w), nullptr));
    if (!tree) return XCB_WINDOW_NONE;
    // A root passed in has no parent and equals tree->root, so it yields XCB_WINDOW_NONE.
    if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) {
      return w == tree->root ? xcb_window_t(XCB_WINDOW_NONE) : w;
    }
    w = tree->parent;
  }
  return XCB_WINDOW_NONE;
}

xcb_window_t root_child_at(const Connection& c, std::int32_t x, std::int32_t y) {
  // Source and destination are both the root, so the point stays put and only the reply's child
  // matters.
  auto cookie = xcb_translate_coordinates(c.get(), c.root(), c.root(), std::int16_t(x), std::int16_t(y));
  Reply<xcb_translate_coordinates_reply_t> r(xcb_translate_coordinates_reply(c.get(), cookie, nullptr));
  return r ? r->child : xcb_window_t(XCB_WINDOW_NONE);
}

}  // namespace cvl::platform::x11
