// `store.*`: the pages' settings stores, each a file in the data folder named by its path.
#include <string_view>

#include "shell/own_facilities.hpp"

namespace cvl::shell {
namespace {

// Turns each operation into a call on the store named by its "path" argument. A store has to be
// loaded before the others can reach it; an absent required argument makes at() throw.
class StoreFacility final : public SyncFacility {
 public:
  explicit StoreFacility(SettingsStores& stores) : stores_(stores) {}

  bool handles(std::string_view op) const override { return op.starts_with("store."); }

 protected:
  Result<Json> run(const std::string&, const std::string& op, const Json& args) override {
    std::string path = args.at("path").get<std::string>();
    if (op == "store.load") {
      CVL_TRY_VOID(stores_.load(path));
      return Json(path);
    }
    auto store = stores_.find(path);
    // Answered before the null check below, because here a store that is not loaded is a normal
    // result, null, and not a failure.
    if (op == "store.getStore") return store ? Json(path) : Json(nullptr);
    if (!store) return fail("almacén no cargado: " + path);
    if (op == "store.get") {
      auto v = store->get(args.at("key").get<std::string>());
      // "exists" tells a stored null from an absent key, since "value" is null in both cases.
      return Json{{"exists", v.has_value()}, {"value", v.value_or(Json())}};
    }
    if (op == "store.set") {
      // A call without "value" stores null under the key.
      store->set(args.at("key").get<std::string>(), args.value("value", Json()));
      return Json(nullptr);
    }
    if (op == "store.has") return Json(store->has(args.at("key").get<std::string>()));
    if (op == "store.delete") return Json(store->remove(args.at("key").get<std::string>()));
    if (op == "store.keys") return Json(store->keys());
    if (op == "store.values" || op == "store.entries") {
      OrderedJson all = store->entries();
      Json out = Json::array();
      for (auto it = all.begin(); it != all.end(); ++it) {
        // For a store holding {"a":1,"b":2}, values gives [1,2] and entries gives
        // [["a",1],["b",2]].
        if (op == "store.values") {
          out.push_back(Json(it.value()));
        } else {
          out.push_back(Json::array({it.key(), Json(it.value())}));
        }
      }
      return out;
    }
    if (op == "store.length") return Json(store->size());
    // Both names have the same effect here: the store is emptied.
    if (op == "store.clear" || op == "store.reset") {
      store->clear();
      return Json(nullptr);
    }
    if (op == "store.reload") {
      CVL_TRY_VOID(store->reload());
      return Json(nullptr);
    }
    if (op == "store.save") {
      CVL_TRY_VOID(store->save());
      return Json(nullptr);
    }
    return fail("operación no disponible: " + op);
  }

 private:
  // Held by reference, so the stores must outlive this facility.
  SettingsStores& stores_;
};

}  // namespace

std::shared_ptr<Facility> make_store_facility(SettingsStores& stores) {
  return std::make_shared<StoreFacility>(stores);
}

}  // namespace cvl::shell
