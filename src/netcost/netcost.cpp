#include "netcost/netcost.hpp"

#include "platform/network_cost.hpp"

namespace cvl::netcost {

void register_commands(Dispatcher& d) {
  // Never an error: whatever cannot be told answers null, which the update policy reads as
  // metered.
  d.on_value("network_is_metered", [](Ctx&, Args&) -> Result<Json> {
    auto m = platform::connection_is_metered();
    return m ? Json(*m) : Json(nullptr);
  });
}

}  // namespace cvl::netcost
