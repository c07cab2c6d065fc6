// Commands owned by the application module itself.
#include "app/modules.hpp"
#include "app/relaunch.hpp"

namespace cvl::app {

void register_commands(Dispatcher& d) {
  d.on_value("mark_relaunch_hidden", [](Ctx&, Args&) -> Result<Json> {
    CVL_TRY_VOID(relaunch::mark_relaunch_hidden());
    return Json(nullptr);
  });
  d.on_value("clear_relaunch_hidden", [](Ctx&, Args&) -> Result<Json> {
    relaunch::clear_relaunch_hidden();
    return Json(nullptr);
  });
}

}  // namespace cvl::app
