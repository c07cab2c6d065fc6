// The history store's commands. Puts, listings and image reads run on the blocking pool;
// removes and clears on the command's own task (the dispatcher's table says which). The store
// is the managed CaptureStores.
#include "core/command.hpp"
#include "core/states.hpp"
#include "history/entry_store.hpp"

namespace cvl::history {

void register_commands(Dispatcher& d) {
  d.on_value("history_put", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto id = CVL_TRY(a.get<std::string>("id"));
    auto meta = CVL_TRY(a.get<std::string>("meta"));
    auto image = CVL_TRY(a.opt<std::string>("image"));
    CVL_TRY_VOID(ctx.states.get<CaptureStores>().history.put(id, meta, image));
    return nullptr;
  });
  d.on_value("history_list", [](Ctx& ctx, Args&) -> Result<Json> {
    auto metas = CVL_TRY(ctx.states.get<CaptureStores>().history.list_metas());
    return Json(std::move(metas));
  });
  d.on_value("history_image", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto id = CVL_TRY(a.get<std::string>("id"));
    auto url = CVL_TRY(ctx.states.get<CaptureStores>().history.image(id));
    return Json(std::move(url));
  });
  d.on_value("history_remove", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto ids = CVL_TRY(a.get<std::vector<std::string>>("ids"));
    CVL_TRY_VOID(ctx.states.get<CaptureStores>().history.remove(ids));
    return nullptr;
  });
  d.on_value("history_clear", [](Ctx& ctx, Args&) -> Result<Json> {
    CVL_TRY_VOID(ctx.states.get<CaptureStores>().history.clear());
    return nullptr;
  });
}

}  // namespace cvl::history
