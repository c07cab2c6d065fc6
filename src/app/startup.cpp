#include "app/startup.hpp"

#include <pthread.h>

#include <cstring>

#include "core/diag.hpp"
#include "core/result.hpp"

namespace cvl::app {
namespace {

// Runs fn on a thread of its own with an 8 MiB stack and waits for it.
template <class F>
Status run_on_big_stack(F fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t t;
  auto trampoline = [](void* p) -> void* {
    (*static_cast<F*>(p))();
    return nullptr;
  };
  int rc = pthread_create(&t, &attr, trampoline, &fn);
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(os_error_text(rc));
  pthread_join(t, nullptr);
  return {};
}

}  // namespace

int run_windowed(const std::vector<std::string>& /*args*/) {
  auto built = run_on_big_stack([] {});
  if (!built) {
    diag("unable to create thread with 8MiB stack: " + built.error());
    return 1;
  }
  diag("error: la ventana de la aplicación todavía no está disponible en esta versión");
  return 1;
}

}  // namespace cvl::app
