// The recovery store's commands: the history's entry store over the recovery folder. Its
// listing answers whole entries ({meta, image}) so that a restore needs no further reads.
#include "core/command.hpp"
#include "history/entry_store.hpp"

namespace cvl::recovery {

using history::recovery_store;

void register_commands(Dispatcher& d) {
  d.on_value("recovery_put", [](Ctx&, Args& a) -> Result<Json> {
    auto id = CVL_TRY(a.get<std::string>("id"));
    auto meta = CVL_TRY(a.get<std::string>("meta"));
    auto image = CVL_TRY(a.opt<std::string>("image"));
    CVL_TRY_VOID(recovery_store().put(id, meta, image));
    return nullptr;
  });
  d.on_record("recovery_list", [](Ctx&, Args&) -> Result<OrderedJson> {
    return recovery_store().list_entries();  // each entry keeps meta before image
  });
  d.on_value("recovery_remove", [](Ctx&, Args& a) -> Result<Json> {
    auto ids = CVL_TRY(a.get<std::vector<std::string>>("ids"));
    CVL_TRY_VOID(recovery_store().remove(ids));
    return nullptr;
  });
  d.on_value("recovery_clear", [](Ctx&, Args&) -> Result<Json> {
    CVL_TRY_VOID(recovery_store().clear());
    return nullptr;
  });
}

}  // namespace cvl::recovery
