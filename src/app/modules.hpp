#pragma once
#include "core/command.hpp"

namespace cvl::app {
// Installs the handlers of this module's own commands (relaunch marker and the like).
void register_commands(Dispatcher& d);
// Installs the handlers of every feature module (generated at build time).
void register_module_commands(Dispatcher& d);
}  // namespace cvl::app
