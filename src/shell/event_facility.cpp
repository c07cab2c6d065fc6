// `event.*`: a page sends an event to every window or to one. Listening is the page's own
// business (the bridge delivers every event to every page of ours), so listen and unlisten
// only answer.
#include <string_view>

#include "shell/own_facilities.hpp"

namespace cvl::shell {
namespace {

class EventFacility final : public SyncFacility {
 public:
  explicit EventFacility(ShellApi& shell) : shell_(shell) {}

  bool handles(std::string_view op) const override {
    return op == "event.emit" || op == "event.emitTo" || op == "event.listen" || op == "event.unlisten";
  }

 protected:
  Result<Json> run(const std::string&, const std::string& op, const Json& args) override {
    if (op == "event.emit") {
      CVL_TRY_VOID(shell_.emit_all(args.at("event").get<std::string>(), args.value("payload", Json())));
      return Json(nullptr);
    }
    if (op == "event.emitTo") {
      CVL_TRY_VOID(shell_.emit_to(args.at("target").get<std::string>(), args.at("event").get<std::string>(),
                                  args.value("payload", Json())));
      return Json(nullptr);
    }
    return Json(nullptr);  // event.listen, event.unlisten
  }

 private:
  ShellApi& shell_;
};

}  // namespace

std::shared_ptr<Facility> make_event_facility(ShellApi& shell) {
  return std::make_shared<EventFacility>(shell);
}

}  // namespace cvl::shell
