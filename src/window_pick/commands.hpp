#pragma once
#include "core/command.hpp"

namespace cvl::window_pick {

// Installs capture_window.
void register_commands(Dispatcher& d);

}  // namespace cvl::window_pick
