// The history store's commands. Puts, listings and image reads run on the blocking pool;
// removes and clears on the command's own task (the dispatcher's table says which).
#include "core/command.hpp"
#include "history/entry_store.hpp"

namespace cvl::history {

void register_commands(Dispatcher& d) {
  d.on_value("history_put", [](Ctx&, Args& a) -> Result<Json> {
    auto id = CVL_TRY(a.get<std::string>("id"));
    auto meta = CVL_TRY(a.get<std::string>("meta"));
    auto image = CVL_TRY(a.opt<std::string>("image"));
    CVL_TRY_VOID(history_store().put(id, meta, image));
    return nullptr;
  });
  d.on_value("history_list", [](Ctx&, Args&) -> Result<Json> {
    auto metas = CVL_TRY(history_store().list_metas());
    return Json(std::move(metas));
  });
  d.on_value("history_image", [](Ctx&, Args& a) -> Result<Json> {
    auto id = CVL_TRY(a.get<std::string>("id"));
    auto url = CVL_TRY(history_store().image(id));
    return Json(std::move(url));
  });
  d.on_value("history_remove", [](Ctx&, Args& a) -> Result<Json> {
    auto ids = CVL_TRY(a.get<std::vector<std::string>>("ids"));
    CVL_TRY_VOID(history_store().remove(ids));
    return nullptr;
  });
  d.on_value("history_clear", [](Ctx&, Args&) -> Result<Json> {
    CVL_TRY_VOID(history_store().clear());
    return nullptr;
  });
}

}  // namespace cvl::history
