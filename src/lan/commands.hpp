#pragma once
#include "core/command.hpp"

namespace cvl::lan {
// Installs lan_start, lan_stop, lan_default_name, lan_set_pending, lan_settle and lan_send.
void register_commands(Dispatcher& d);
}  // namespace cvl::lan
