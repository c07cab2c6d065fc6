#pragma once
// Shell facilities built in modules of their own (tray and menus, global shortcuts, file drops,
// icons). The shell hands each one the operations it claims, after the calling window's
// permission set has allowed them, and tells it about every window it creates or loses.
#include <functional>
#include <string>
#include <string_view>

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
  // Main thread: a window and its web view exist (GtkWindow*, WebKitWebView*).
  virtual void window_created(const std::string& label, void* gtk_window, void* web_view) {
    (void)label, (void)gtk_window, (void)web_view;
  }
  // Main thread: the window is gone; its widgets must not be touched any more.
  virtual void window_destroyed(const std::string& label) { (void)label; }
};

}  // namespace cvl::shell
