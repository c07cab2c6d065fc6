#include "autoupdate/shell_facility.hpp"

#include <string_view>

#include "autoupdate/facility.hpp"

namespace cvl::shell {
// The application configuration as embedded at build time (config/app.json).
extern const std::string_view kAppConfigText;
}  // namespace cvl::shell

namespace cvl::autoupdate {
namespace {

class UpdaterShellFacility final : public shell::Facility {
 public:
  UpdaterShellFacility(ShellApi& shell, Runtime& runtime)
      : updater_(shell, [&runtime](std::function<void()> fn) { runtime.spawn_blocking(std::move(fn)); },
                 [] {
                   auto config = config_from_app_json(shell::kAppConfigText);
                   if (!config) return Result<Updater>(std::unexpected(config.error()));
                   return Updater::create(std::move(*config));
                 }) {}

  bool handles(std::string_view op) const override { return UpdaterFacility::handles(op); }

  void call(const std::string& label, const std::string& op, const Json& args,
            shell::FacilityDone done) override {
    // Update handles belong to the main window; "resources.close" is open to every window, so
    // the label is checked here as well.
    if (label != "main") {
      done(fail("operación no permitida en la ventana " + label + ": " + op));
      return;
    }
    updater_.call(label, op, args, std::move(done));
  }

 private:
  UpdaterFacility updater_;
};

}  // namespace

std::shared_ptr<shell::Facility> make_updater_facility(ShellApi& shell, Runtime& runtime) {
  return std::make_shared<UpdaterShellFacility>(shell, runtime);
}

}  // namespace cvl::autoupdate
