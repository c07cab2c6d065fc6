/*
 * Opens the X connection and picks its screen, interns atoms and words server errors.
 * Connection::open must succeed before root() or atom() is used, since it sets the connection and
 * screen they read.
 */
#include "platform/linux/xcb.hpp"

#include <cstring>

namespace cvl::platform::x11 {

std::string error_text(const xcb_generic_error_t* e) {
  return "error de X11 " + std::to_string(e->error_code) + " en la petición " +
         std::to_string(e->major_code) + "." + std::to_string(e->minor_code);
}

Result<Connection> Connection::open() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    return fail("no se pudo conectar con la pantalla X11 (DISPLAY no está definido)");
  }
  int screen_num = 0;
  Connection c;
  c.conn_.reset(xcb_connect(name, &screen_num));
  // xcb_connect returns a non-null object even on failure, so the error state is what must be
  // tested.
  if (xcb_connection_has_error(c.conn_.get())) {
    return fail(std::string("no se pudo conectar con la pantalla X11 ") + name);
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c.conn_.get()));
  // For display ":0.1" screen_num is 1, so one step reaches the second screen; rem falls to 0 past
  // the last.
  for (int i = 0; i < screen_num && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return fail(std::string("la pantalla X11 ") + name + " no tiene esa pantalla");
  c.screen_ = it.data;
  return c;
}

xcb_atom_t Connection::atom(const char* name) const {
  auto cookie = xcb_intern_atom(get(), 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(get(), cookie, nullptr));
  return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace cvl::platform::x11
