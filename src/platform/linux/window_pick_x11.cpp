// The pick loop on X11. The pointer is grabbed on the root, so presses and releases come to us
// and reach no application. Esc is seen through XInput2 raw key events, which arrive whatever
// window has the focus and however short the press; without XInput2 the keyboard is grabbed
// instead for the duration of the pick.
#include "platform/window_pick.hpp"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <thread>

#include "platform/linux/x11_windows.hpp"

namespace cvl::platform {

namespace {

using x11::Connection;
using x11::Reply;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kEscapeKeysym = 0xff1b;
constexpr std::uint16_t kCrosshairGlyph = 34;  // XC_crosshair in the standard cursor font

// Both coordinates travel in one 64-bit value, so a single store publishes them together. Going
// through uint32_t keeps a negative y from sign-extending over x: (1, -1) becomes
// 0x00000001FFFFFFFF.
std::uint64_t pack(std::int32_t x, std::int32_t y) {
  return std::uint64_t(std::uint32_t(x)) << 32 | std::uint32_t(y);
}
// Inverse of pack: the high half gives x, the low half y, and the casts back to int32_t restore
// the sign, so 0x00000001FFFFFFFF yields (1, -1).
Point unpack(std::uint64_t v) { return {std::int32_t(std::uint32_t(v >> 32)), std::int32_t(std::uint32_t(v))}; }

// Clears the state's flag on every path once a pick has started.
struct ActiveGuard {
  // Built only after the flag was won, so a refused second call never clears the flag of the
  // running pick.
  PickState& state;
  ~ActiveGuard() { state.active.store(false); }
};

std::string grab_status_text(std::uint8_t status) {
  switch (status) {
    case XCB_GRAB_STATUS_ALREADY_GRABBED: return "otro programa tiene tomado el puntero";
    case XCB_GRAB_STATUS_INVALID_TIME: return "hora de toma inválida";
    case XCB_GRAB_STATUS_NOT_VIEWABLE: return "la ventana raíz no es visible";
    case XCB_GRAB_STATUS_FROZEN: return "el puntero está congelado por otra toma";
    default: return "estado de toma " + std::to_string(status);
  }
}

// The crosshair cursor shown while picking; freed with the object.
struct Cursor {
  // Held by reference: the connection must outlive the cursor, since the destructor still sends a
  // request on it.
  const Connection& c;
  xcb_cursor_t id = XCB_NONE;
  explicit Cursor(const Connection& conn) : c(conn) {
    xcb_font_t font = xcb_generate_id(c.get());
    auto opened = xcb_open_font_checked(c.get(), font, 6, "cursor");
    // Without the cursor font id stays XCB_NONE, and the grab goes ahead with the pointer's
    // ordinary look.
    if (Reply<xcb_generic_error_t> err{xcb_request_check(c.get(), opened)}) return;
    id = xcb_generate_id(c.get());
    // In the cursor font each shape is followed by its mask, hence glyph 34 with mask 35; the
    // colours are black on a white outline.
    xcb_create_glyph_cursor(c.get(), id, font, font, kCrosshairGlyph, kCrosshairGlyph + 1, 0, 0, 0,
                            0xffff, 0xffff, 0xffff);
    xcb_close_font(c.get(), font);
  }
  ~Cursor() {
    if (id != XCB_NONE) xcb_free_cursor(c.get(), id);
  }
};

// Takes the pointer; another program's short grab (an open menu) is waited out for a moment.
Status grab_pointer(const Connection& c, xcb_cursor_t cursor) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(500);
  for (;;) {
    // Only button events are asked for, so motion is not reported. Both modes are asynchronous, so
    // the server keeps processing input during the grab.
    auto cookie = xcb_grab_pointer(c.get(), 0, c.root(),
                                   XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor,
                                   XCB_CURRENT_TIME);
    xcb_generic_error_t* e = nullptr;
    Reply<xcb_grab_pointer_reply_t> r(xcb_grab_pointer_reply(c.get(), cookie, &e));
    if (e) {
      std::string text = platform::x11::error_text(e);
      std::free(e);
      return fail(text);
    }
    // No reply and no error together mean the connection broke.
    if (!r) return fail("la conexión con el servidor X11 se cerró");
    if (r->status == XCB_GRAB_STATUS_SUCCESS) return ok();
    // Only these two states can pass by themselves. They are retried every 20 ms until the 500 ms
    // deadline; any other status fails at once.
    const bool transient = r->status == XCB_GRAB_STATUS_ALREADY_GRABBED || r->status == XCB_GRAB_STATUS_FROZEN;
    if (!transient || Clock::now() >= deadline) return fail(grab_status_text(r->status));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The keycodes that give Escape in the current keyboard mapping.
std::vector<std::uint8_t> escape_keycodes(const Connection& c) {
  const xcb_setup_t* setup = xcb_get_setup(c.get());
  const std::uint8_t first = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto cookie = xcb_get_keyboard_mapping(c.get(), first, std::uint8_t(count));
  Reply<xcb_get_keyboard_mapping_reply_t> r(xcb_get_keyboard_mapping_reply(c.get(), cookie, nullptr));
  std::vector<std::uint8_t> codes;
  // With no mapping the list is empty and no key matches as Esc; the pick then ends by button,
  // idle time or a lost connection.
  if (!r) return codes;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r.get());
  const int per = r->keysyms_per_keycode;
  for (int k = 0; k < count; ++k) {
    for (int i = 0; i < per; ++i) {
      // The table is flat, with `per` keysyms for each keycode: with first = 8 and per = 7,
      // keycode 9 owns entries 7 to 13. The break lists a keycode once even if several of its
      // levels give Escape.
      if (syms[k * per + i] == kEscapeKeysym) {
        codes.push_back(std::uint8_t(first + k));
        break;
      }
    }
  }
  return codes;
}

// How Esc reaches the loop.
struct EscapeWatch {
  std::uint8_t xinput_opcode = 0;  // non-zero: raw key events selected on the root
  bool keyboard_grabbed = false;
  std::vector<std::uint8_t> keycodes;
};

// Tries XInput2 first and falls to the keyboard grab if the extension, its version or the
// selection fails. If the grab fails too, both markers stay unset and pump ignores keys, but the
// pick still runs.
EscapeWatch watch_escape(const Connection& c) {
  EscapeWatch w;
  w.keycodes = escape_keycodes(c);
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c.get(), &xcb_input_id);
  if (ext && ext->present) {
    auto cookie = xcb_input_xi_query_version(c.get(), 2, 0);
    Reply<xcb_input_xi_query_version_reply_t> v(xcb_input_xi_query_version_reply(c.get(), cookie, nullptr));
    if (v && v->major_version >= 2) {
      // The request expects the mask words directly behind the header, so the two sit in one
      // struct; the 1 is the mask length in 32-bit words.
      struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
      } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
      auto sel = xcb_input_xi_select_events_checked(c.get(), c.root(), 1, &mask.head);
      if (!Reply<xcb_generic_error_t>(xcb_request_check(c.get(), sel))) {
        w.xinput_opcode = ext->major_opcode;
        return w;
      }
    }
  }
  auto cookie = xcb_grab_keyboard(c.get(), 0, c.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                  XCB_GRAB_MODE_ASYNC);
  Reply<xcb_grab_keyboard_reply_t> r(xcb_grab_keyboard_reply(c.get(), cookie, nullptr));
  w.keyboard_grabbed = r && r->status == XCB_GRAB_STATUS_SUCCESS;
  return w;
}

bool is_escape(const EscapeWatch& w, std::uint32_t keycode) {
  for (auto k : w.keycodes) {
    if (k == keycode) return true;
  }
  return false;
}

// Handles every event waiting; answers true when Esc went down while no button was held.
bool pump(const Connection& c, PickState& state, const EscapeWatch& watch, bool& lost) {
  bool escape = false;
  while (Reply<xcb_generic_event_t> ev{xcb_poll_for_event(c.get())}) {
    // The top bit only marks events sent by another client; it is masked off so the type compares
    // cleanly.
    const std::uint8_t type = ev->response_type & 0x7f;
    if (type == XCB_BUTTON_PRESS) {
      auto* b = reinterpret_cast<xcb_button_press_event_t*>(ev.get());
      if (b->detail == XCB_BUTTON_INDEX_1) {
        // The point is stored before the flag, so whoever sees `down` set finds the position
        // already there.
        state.point.store(pack(b->root_x, b->root_y));
        state.down.store(true);
      }
    } else if (type == XCB_BUTTON_RELEASE) {
      auto* b = reinterpret_cast<xcb_button_release_event_t*>(ev.get());
      // A release counts only after a press seen by this pick; letting go of a button held since
      // before the start is ignored.
      if (b->detail == XCB_BUTTON_INDEX_1 && state.down.load()) state.released.store(true);
    } else if (type == XCB_GE_GENERIC && watch.xinput_opcode) {
      auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(ev.get());
      if (ge->extension == watch.xinput_opcode && ge->event_type == XCB_INPUT_RAW_KEY_PRESS) {
        auto* k = reinterpret_cast<xcb_input_raw_key_press_event_t*>(ev.get());
        if (is_escape(watch, k->detail) && !state.down.load()) escape = true;
      }
    } else if (type == XCB_KEY_PRESS && watch.keyboard_grabbed) {
      auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev.get());
      if (is_escape(watch, k->detail) && !state.down.load()) escape = true;
    }
  }
  // Polling returns null both for an empty queue and for a broken connection; this check tells
  // them apart.
  if (xcb_connection_has_error(c.get())) lost = true;
  return escape;
}

enum class LoopEnd { Pick, NoWindow };

LoopEnd run_loop(const Connection& c, PickState& state, const EscapeWatch& watch, const PickTiming& t) {
  const auto start = Clock::now();
  // Set on the first pass that sees the button down, so the hold time runs from there and not from
  // the event's own timestamp.
  std::optional<Clock::time_point> pressed_at;
  for (;;) {
    bool lost = false;
    const bool escape = pump(c, state, watch, lost);
    if (lost) return LoopEnd::NoWindow;
    // Checked before `down`, which stays set after the release; a quick click whose press and
    // release arrive in one pump therefore ends the pick at once.
    if (state.released.load()) return LoopEnd::Pick;
    if (state.down.load()) {
      if (!pressed_at) pressed_at = Clock::now();
      if (Clock::now() - *pressed_at > t.hold) return LoopEnd::Pick;
    } else {
      // Reached only with no button down: if Esc and then a press arrive in the same pump, the
      // press wins.
      if (escape) return LoopEnd::NoWindow;
      if (Clock::now() - start > t.idle) return LoopEnd::NoWindow;
    }
    std::this_thread::sleep_for(t.pump);
  }
}

}  // namespace

Result<std::optional<PickedWindow>> pick_window_blocking(PickState& state, const PickTiming& timing) {
  if (state.active.exchange(true)) return fail(kPickRunningText);
  ActiveGuard guard{state};
  // Leftovers of an earlier pick would end this one on its first pass. The point needs no reset,
  // being read only after a press has stored it.
  state.down.store(false);
  state.released.store(false);

  auto conn = Connection::open();
  if (!conn) return fail(kNoPointerText + conn.error());
  const Connection& c = *conn;
  Cursor cursor(c);
  if (auto grabbed = grab_pointer(c, cursor.id); !grabbed) return fail(kNoPointerText + grabbed.error());
  EscapeWatch watch = watch_escape(c);
  xcb_flush(c.get());

  const LoopEnd end = run_loop(c, state, watch, timing);

  xcb_ungrab_pointer(c.get(), XCB_CURRENT_TIME);
  if (watch.keyboard_grabbed) xcb_ungrab_keyboard(c.get(), XCB_CURRENT_TIME);
  // A round trip: the grabs are gone once this returns.
  std::free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));

  // Esc, idle timeout and a lost connection all give an empty optional, which is a success without
  // a window, not an error.
  if (end == LoopEnd::NoWindow) return std::optional<PickedWindow>{};
  // This is where the button went down, not where it was released, so dragging before letting go
  // does not change the chosen window.
  const Point p = unpack(state.point.load());
  const xcb_window_t top = x11::root_child_at(c, p.x, p.y);
  if (top == XCB_WINDOW_NONE) return std::optional<PickedWindow>{};
  return std::optional<PickedWindow>{PickedWindow{x11::client_of(c, top), p}};
}

}  // namespace cvl::platform
