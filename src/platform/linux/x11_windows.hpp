#pragma once
// Small XCB helpers of the window pick and window capture: window properties, the client window inside a frame,
// and the top-level window that holds a client.
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/linux/xcb.hpp"

namespace cvl::platform::x11 {


// The 32-bit items of a property of the given type; std::nullopt when the window has no such
// property (or it has another type or format).
std::optional<std::vector<std::uint32_t>> property32(const Connection& c, xcb_window_t w,
                                                     xcb_atom_t name, xcb_atom_t type);
bool has_property(const Connection& c, xcb_window_t w, xcb_atom_t name);

// The window itself when it carries WM_STATE, else the first descendant that does (breadth
// first), else the window itself.
xcb_window_t client_of(const Connection& c, xcb_window_t w);

// The child of the root that contains w (w itself when it is one); XCB_WINDOW_NONE on failure.
xcb_window_t top_level_of(const Connection& c, xcb_window_t w);

// The root's child under a root point, XCB_WINDOW_NONE when there is none.
xcb_window_t root_child_at(const Connection& c, std::int32_t x, std::int32_t y);

}  // namespace cvl::platform::x11
