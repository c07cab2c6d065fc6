/*
 * Runs closures on GLib's default main context, whichever thread posts them, and tells a caller
 * whether it is already on the thread that built the object. Each closure is boxed on the heap and
 * wrapped in a one-shot source.
 */
#include "shell/glib_loop.hpp"

#include <glib.h>

#include <memory>

#include "core/diag.hpp"

namespace cvl::shell {

GlibMainLoop::GlibMainLoop() : owner_(std::this_thread::get_id()) {}

void GlibMainLoop::post(std::function<void()> fn) {
  // GLib owns the boxed function from here on and frees it through the destroy notify.
  auto* boxed = std::make_unique<std::function<void()>>(std::move(fn)).release();
  GSource* src = g_idle_source_new();
  // Idle sources start at a lower priority, where posted work would wait behind GTK's redraws.
  g_source_set_priority(src, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      src,
      [](gpointer p) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(p);
        // An exception must not unwind through GLib's C frames.
        try {
          (*f)();
        } catch (const std::exception& e) {
          diag(std::string("[shell] tarea del hilo principal terminó con una excepción: ") + e.what());
        } catch (...) {
          diag("[shell] tarea del hilo principal terminó con una excepción");
        }
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  g_source_attach(src, g_main_context_default());
  g_source_unref(src);
}

bool GlibMainLoop::on_main_thread() const { return std::this_thread::get_id() == owner_; }

}  // namespace cvl::shell
