#pragma once
// Owning wrappers for XCB: the connection and replies, and the fixed texts of X11 failures.
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace cvl::platform::x11 {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// "error de X11 {code} en la petición {major}.{minor}"
std::string error_text(const xcb_generic_error_t* e);

class Connection {
 public:
  // The display named by DISPLAY; fails with "no se pudo conectar con la pantalla X11 ..." .
  static Result<Connection> open();
  xcb_connection_t* get() const { return conn_.get(); }
  xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_->root; }
  // The atom of a name (created when missing); XCB_ATOM_NONE on failure.
  xcb_atom_t atom(const char* name) const;

 private:
  struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
  };
  std::unique_ptr<xcb_connection_t, Disconnect> conn_;
  xcb_screen_t* screen_ = nullptr;
};

// Waits for a reply; the error text when the server refused the request.
template <class T>
Result<Reply<T>> take(T* reply, xcb_generic_error_t* error) {
  Reply<xcb_generic_error_t> err(error);
  if (err) {
    std::free(reply);
    return fail(error_text(err.get()));
  }
  if (!reply) return fail("la conexión con el servidor X11 se cerró");
  return Reply<T>(reply);
}

}  // namespace cvl::platform::x11
