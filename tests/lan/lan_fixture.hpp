#pragma once
// Shared pieces of the LAN tests. The whole test program runs in a network namespace of its
// own (entered before main), so the service may bind 0.0.0.0 and broadcast without reaching
// any real network: only the namespace's loopback exists, with a default route through it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lan/lan_state.hpp"
#include "core/image.hpp"
#include "lan/net.hpp"
#include "support/command_harness.hpp"

namespace cvl::lan::lantest {

// True when this program runs in the namespace it made for itself.
bool in_private_netns();

// A fresh loopback source address (127.0.x.y) for each call, so every case is a different host.
std::string next_loopback_host();

// A blocking TCP connection from `from_host` (any port) to 127.0.0.1:port, 30 s timeouts.
Fd connect_from(const std::string& from_host, std::uint16_t port);
std::string frame(const std::string& header, const std::string& body);
std::string header_json(const std::string& filename, const std::string& name, std::uint64_t size);
// The reply byte, or nothing when the peer closed without one.
std::optional<std::uint8_t> read_reply(int fd);
// True when the peer ends the connection (EOF or reset) within the timeout.
bool closed_by_peer(int fd, std::chrono::milliseconds timeout);

// An RGBA test picture and its PNG bytes.
RgbaImage test_image(std::uint32_t w, std::uint32_t h);
std::string png_bytes(const RgbaImage& img);
// A small valid baseline TIFF (8-bit grey, 2x2).
std::string tiff_bytes();

// Polls until pred holds or the timeout passes.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

// A service on the default port in this namespace, through the real commands.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the service (name "prueba") and waits until it accepts connections.
  void start(const std::string& name = "prueba");
  std::vector<cvl::test::FakeShell::Event> events(const std::string& name);
  // The first event of that name whose payload satisfies pred, waiting up to timeout.
  std::optional<Json> wait_event(const std::string& name, const std::function<bool(const Json&)>& pred,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  cvl::test::CommandHarness h;
  LanState* state = nullptr;
};

}  // namespace cvl::lan::lantest
