#pragma once
// The shell's own facilities: the application's identity (`app.*`), events between pages
// (`event.*`), the calling window (`window.*`) and the settings stores (`store.*`). They go
// through the same permission check as every other facility.
#include <memory>

#include "core/shell_api.hpp"
#include "shell/app_config.hpp"
#include "shell/facility.hpp"
#include "shell/settings_store.hpp"

namespace cvl::shell {

std::shared_ptr<Facility> make_app_facility(const Identity& identity);
std::shared_ptr<Facility> make_event_facility(ShellApi& shell);
std::shared_ptr<Facility> make_window_facility(ShellApi& shell);
std::shared_ptr<Facility> make_store_facility(SettingsStores& stores);

}  // namespace cvl::shell
