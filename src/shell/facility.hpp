#pragma once
// Shell facilities built in modules of their own (tray and menus, global shortcuts, file drops,
// icons). The shell hands each one the operations it claims, after the calling window's
// permission set has allowed them, and tells it about every window it creates or loses.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace cvl::shell {

// Answers one call; may be called from any thread, exactly once.
using FacilityDone = std::function<void(Result<Json>)>;

class Facility {
 public:
  virtual ~Facility() = default;
  // Whether this facility runs the operation (full name, such as "tray.setMenu").
  virtual bool handles(std::string_view op) const = 0;
  // Main thread. `label` is the calling window's.
  virtual void call(const std::string& label, const std::string& op, const Json& args,
                    FacilityDone done) = 0;
  // Operations that take a body of bytes (see shell/body_call.hpp). The exact number of bytes
  // the body must hold for these arguments, or the refusal; asked before any of the body is
  // read or room for it is made, so a size the page claims is checked first.
  virtual Result<std::size_t> body_length(std::string_view op, const Json& args) const {
    (void)args;
    return fail("la operación no lleva datos: " + std::string(op));
  }
  // Main thread: a call whose body holds exactly body_length(op, args) bytes.
  virtual void call_with_body(const std::string& label, const std::string& op, const Json& args,
                              std::vector<std::uint8_t> body, FacilityDone done) {
    (void)label, (void)args, (void)body;
    done(fail("la operación no lleva datos: " + op));
  }
  // Main thread: a window and its web view exist (GtkWindow*, WebKitWebView*).
  virtual void window_created(const std::string& label, void* gtk_window, void* web_view) {
    (void)label, (void)gtk_window, (void)web_view;
  }
  // Main thread: the window is gone; its widgets must not be touched any more.
  virtual void window_destroyed(const std::string& label) { (void)label; }
};

// A facility whose operations answer at once on the main thread. A missing or mistyped
// argument (a JSON exception) is the operation's refusal, never an exception through GLib.
class SyncFacility : public Facility {
 public:
  void call(const std::string& label, const std::string& op, const Json& args,
            FacilityDone done) final {
    done([&]() -> Result<Json> {
      try {
        return run(label, op, args);
      } catch (const std::exception& e) {
        return fail(std::string("argumentos inválidos para ") + op + ": " + e.what());
      }
    }());
  }

 protected:
  virtual Result<Json> run(const std::string& label, const std::string& op, const Json& args) = 0;
};

}  // namespace cvl::shell
