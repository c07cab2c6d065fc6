#pragma once
// Whether the connection that carries internet traffic costs money or is limited, as the
// platform layer tells it (see platform/network_cost.hpp).
#include "core/command.hpp"

namespace cvl::netcost {

// network_is_metered {} → true | false | null
void register_commands(Dispatcher& d);

}  // namespace cvl::netcost
