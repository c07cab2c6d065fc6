#pragma once
// Whether the connection that carries internet traffic costs money or is limited: asked of
// NetworkManager's `Metered` property on the system bus at each call.
#include <cstdint>
#include <optional>

namespace cvl::platform {

// NetworkManager's NMMetered: 0 unknown, 1 yes, 2 no, 3 guess-yes, 4 guess-no.
// yes/guess-yes → true, no/guess-no → false, unknown or anything else → nothing. With no
// primary connection the cost cannot be told either.
std::optional<bool> metered_from_network_manager(std::uint32_t nm_metered, bool has_primary_connection);

// Asks NetworkManager; nothing when the bus, the service or the property is not there.
std::optional<bool> connection_is_metered(int timeout_ms = 2000);

}  // namespace cvl::platform
