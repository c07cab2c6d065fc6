// A stand-in application window for the window-pick tests, in a process of its own: one window
// of one colour that it paints itself on every exposure (no background, so covered parts exist
// only once repainted). It reports on stdout:
//   "ready <window id>"  once mapped and painted,
//   "press <button>" / "release <button>" for every button event it receives.
// Usage: helper_window X Y W H RRGGBB [desktop|hidden-type]   — ends when stdin closes.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
  xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  const std::uint32_t colour = std::uint32_t(std::strtoul(argv[5], nullptr, 16));
  const std::string kind = argc > 6 ? argv[6] : "";

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 3;
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_window_t win = xcb_generate_id(c);
  const std::uint32_t values[] = {
      XCB_BACK_PIXMAP_NONE,
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
          XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, win, s->root, std::int16_t(x), std::int16_t(y),
                    std::uint16_t(w), std::uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                    XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
  const char title[] = "helper";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
  const char klass[] = "helper\0Helper";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof klass, klass);
  const std::uint32_t pid = std::uint32_t(getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  // WM_NORMAL_HINTS with USPosition and USSize, so that the window manager keeps the position.
  std::uint32_t hints[18] = {};
  hints[0] = 1 | 2;
  hints[1] = std::uint32_t(x), hints[2] = std::uint32_t(y), hints[3] = std::uint32_t(w), hints[4] = std::uint32_t(h);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  if (kind == "desktop") {
    xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
  }
  xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, win, XCB_GC_FOREGROUND, &colour);
  xcb_map_window(c, win);
  xcb_flush(c);

  bool ready = false;
  const int xfd = xcb_get_file_descriptor(c);
  for (;;) {
    pollfd fds[2] = {{xfd, POLLIN, 0}, {0, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) break;
    if (fds[1].revents) {
      char buf[64];
      if (read(0, buf, sizeof buf) <= 0) break;
    }
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
      const std::uint8_t type = ev->response_type & 0x7f;
      if (type == XCB_EXPOSE) {
        xcb_rectangle_t all{0, 0, 0xffff, 0xffff};
        xcb_poly_fill_rectangle(c, win, gc, 1, &all);
        xcb_flush(c);
        if (!ready) {
          // A round trip: the paint is done before the test hears of it.
          std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
          std::printf("ready %u\n", win);
          std::fflush(stdout);
          ready = true;
        }
      } else if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        auto* b = reinterpret_cast<xcb_button_press_event_t*>(ev);
        std::printf("%s %u\n", type == XCB_BUTTON_PRESS ? "press" : "release", b->detail);
        std::fflush(stdout);
      }
      std::free(ev);
    }
    if (xcb_connection_has_error(c)) break;
  }
  xcb_disconnect(c);
  return 0;
}
