#include "shell/shared_pools.hpp"

#include <gtk/gtk.h>

namespace cvl::shell {
namespace {

constexpr guint kTrimDelayMs = 3000;
// Large enough to go through shared memory: smaller pictures are sent inside the request.
constexpr int kProbeSide = 128;

guint pending = 0;  // main thread only

gboolean trim(gpointer) {
  pending = 0;
  if (GdkScreen* screen = gdk_screen_get_default()) {
    // Asking for shared memory is what makes the library drop its empty pools first.
    cairo_surface_t* probe = gdk_window_create_similar_image_surface(
        gdk_screen_get_root_window(screen), CAIRO_FORMAT_ARGB32, kProbeSide, kProbeSide, 1);
    if (probe) cairo_surface_destroy(probe);
  }
  return G_SOURCE_REMOVE;
}

gboolean schedule(gpointer) {
  if (pending) g_source_remove(pending);
  pending = g_timeout_add(kTrimDelayMs, trim, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

void trim_shared_pools_soon() { g_main_context_invoke(nullptr, schedule, nullptr); }

}  // namespace cvl::shell
