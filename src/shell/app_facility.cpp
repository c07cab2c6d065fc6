// `app.*`: the application's name, version and identifier, and the web engine's version.
#include <webkit2/webkit2.h>

#include <array>
#include <string_view>

#include "shell/own_facilities.hpp"

namespace cvl::shell {
namespace {

// Must stay in step with the branches of run: a name listed only here would pass handles and then
// end in the error at the bottom of run, and a branch missing here would not be announced by
// handles.
constexpr std::array<std::string_view, 5> kOps = {"app.name", "app.version", "app.identifier",
                                                  "app.shellVersion", "app.supportsMultipleWindows"};

class AppFacility final : public SyncFacility {
 public:
  explicit AppFacility(const Identity& identity) : id_(identity) {}

  bool handles(std::string_view op) const override {
    for (auto o : kOps) {
      if (o == op) return true;
    }
    return false;
  }

 protected:
  Result<Json> run(const std::string&, const std::string& op, const Json&) override {
    if (op == "app.name") return Json(id_.product_name);
    if (op == "app.version") return Json(id_.version);
    if (op == "app.identifier") return Json(id_.identifier);
    if (op == "app.shellVersion") {
      // These calls report the WebKitGTK library loaded at run time, which may differ from the
      // headers the program was built with.
      return Json(std::to_string(webkit_get_major_version()) + "." +
                  std::to_string(webkit_get_minor_version()) + "." +
                  std::to_string(webkit_get_micro_version()));
    }
    if (op == "app.supportsMultipleWindows") return Json(true);
    return fail("operación no disponible: " + op);
  }

 private:
  // Held by reference, not copied, so the Identity given to make_app_facility must outlive the
  // facility.
  const Identity& id_;
};

}  // namespace

std::shared_ptr<Facility> make_app_facility(const Identity& identity) {
  return std::make_shared<AppFacility>(identity);
}

}  // namespace cvl::shell
