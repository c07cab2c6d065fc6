#pragma once
// The main loop of the application: GLib's default main context, which GTK runs.
#include <functional>
#include <thread>

#include "core/runtime.hpp"

namespace cvl::shell {

class GlibMainLoop final : public MainLoop {
 public:
  // The constructing thread is the main thread.
  GlibMainLoop();
  // Queues fn on the default main context; it runs after the caller returns, also when the
  // caller is the main thread itself. Order of posting is kept.
  void post(std::function<void()> fn) override;
  bool on_main_thread() const override;

 private:
  std::thread::id owner_;
};

}  // namespace cvl::shell
