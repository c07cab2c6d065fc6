// NetworkManager over the system bus (GIO's D-Bus client).
#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/network_cost.hpp"
#include "shell/gobj.hpp"

namespace cvl::platform {
namespace {

using shell::GPtr;
using shell::GVariantPtr;

}  // namespace

// The missing primary connection is tested first and overrides any metered value. In
// NetworkManager's numbering 3 and 4 are its guesses, taken here like the firm 1 and 2; 0 and
// unlisted values stay unknown.
std::optional<bool> metered_from_network_manager(std::uint32_t nm_metered, bool has_primary_connection) {
  if (!has_primary_connection) return std::nullopt;
  switch (nm_metered) {
    case 1:
    case 3:
      return true;
    case 2:
    case 4:
      return false;
    default:
      return std::nullopt;
  }
}

std::optional<bool> connection_is_metered(int timeout_ms) {
  // A connection of its own per query: nothing is cached between calls, so a NetworkManager
  // that starts or stops later is seen at the next call.
  GError* err = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &err);
  if (!address) {
    g_clear_error(&err);
    return std::nullopt;
  }
  GPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err));
  g_free(address);
  if (!bus) {
    g_clear_error(&err);
    return std::nullopt;
  }
  // GetAll brings both properties in one reply, so they are read together. The no-auto-start flag
  // keeps this query from launching the service, and timeout_ms limits this call only, not the
  // connection setup above.
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
      "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", "org.freedesktop.NetworkManager"),
      G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, &err));
  if (!reply) {
    g_clear_error(&err);
    return std::nullopt;
  }
  GVariantPtr props(g_variant_get_child_value(reply.get(), 0));
  GVariantPtr metered(
      g_variant_lookup_value(props.get(), "Metered", G_VARIANT_TYPE_UINT32));
  // The lookup also gives null when the value is not a uint32, so a wrong type reads as unknown.
  if (!metered) return std::nullopt;
  GVariantPtr primary(
      g_variant_lookup_value(props.get(), "PrimaryConnection", G_VARIANT_TYPE_OBJECT_PATH));
  // The object path "/" is how NetworkManager says there is none. If the property itself is
  // absent, a connection is assumed and the metered value decides alone.
  bool has_primary = true;
  if (primary) has_primary = std::string(g_variant_get_string(primary.get(), nullptr)) != "/";
  return metered_from_network_manager(g_variant_get_uint32(metered.get()), has_primary);
}

}  // namespace cvl::platform
