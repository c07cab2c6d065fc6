#pragma once
// The updater on the shell's facility route: the operations of UpdaterFacility for the main
// window, run on the runtime's blocking pool, with the updater built from the application's
// embedded configuration at the first call.
#include <memory>

#include "core/runtime.hpp"
#include "core/shell_api.hpp"
#include "shell/facility.hpp"

namespace cvl::autoupdate {

std::shared_ptr<shell::Facility> make_updater_facility(ShellApi& shell, Runtime& runtime);

}  // namespace cvl::autoupdate
