// The recovery store's commands: the history's entry store over the recovery folder. Its
// listing answers whole entries ({meta, image}) so that a restore needs no further reads.
#include "core/command.hpp"
#include "core/states.hpp"
#include "history/entry_store.hpp"

namespace cvl::recovery {

void register_commands(Dispatcher& d) {
  d.on_value("recovery_put", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto id = CVL_TRY(a.get<std::string>("id"));
    auto meta = CVL_TRY(a.get<std::string>("meta"));
    auto image = CVL_TRY(a.opt<std::string>("image"));
    CVL_TRY_VOID(ctx.states.get<history::CaptureStores>().recovery.put(id, meta, image));
    return nullptr;
  });
  d.on_record("recovery_list", [](Ctx& ctx, Args&) -> Result<OrderedJson> {
    return ctx.states.get<history::CaptureStores>().recovery.list_entries();  // each entry keeps meta before image
  });
  d.on_value("recovery_remove", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto ids = CVL_TRY(a.get<std::vector<std::string>>("ids"));
    CVL_TRY_VOID(ctx.states.get<history::CaptureStores>().recovery.remove(ids));
    return nullptr;
  });
  d.on_value("recovery_clear", [](Ctx& ctx, Args&) -> Result<Json> {
    CVL_TRY_VOID(ctx.states.get<history::CaptureStores>().recovery.clear());
    return nullptr;
  });
}

}  // namespace cvl::recovery
