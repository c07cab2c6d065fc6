#pragma once
#include "core/command.hpp"

namespace cvl::window_pick {

// Installs capture_window; it needs the managed platform::PickState.
void register_commands(Dispatcher& d);

}  // namespace cvl::window_pick
