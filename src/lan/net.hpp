#pragma once
// Thin POSIX socket layer of the LAN module: owned descriptors, addresses, strict address
// parsing, connect with a deadline and writes that never raise SIGPIPE.
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/unique_fd.hpp"
#include "core/result.hpp"

namespace cvl::lan {

using Fd = UniqueFd;

// An IP address without a port: family and 4 or 16 bytes. Equal when both are equal.
struct IpAddr {
  int family = AF_INET;
  std::array<std::uint8_t, 16> bytes{};
  bool operator==(const IpAddr&) const = default;
  static IpAddr from(const sockaddr_storage& ss);
  std::string text() const;  // dotted decimal or the standard IPv6 form
};

struct SockAddr {
  sockaddr_storage ss{};
  socklen_t len = 0;
};

// "a.b.c.d:port" or "[v6]:port" / "[v6%zone]:port" with a numeric zone; nothing else (no
// names, no shortened IPv4 forms, no bare IPv6).
std::optional<SockAddr> parse_socket_address(std::string_view text);

// Non-blocking connect that waits at most `timeout` for the socket to become writable, then
// checks its pending error; the socket is back in blocking mode on success. Errors: the I/O
// error text, or "connection timed out".
Result<Fd> connect_with_deadline(const SockAddr& addr, std::chrono::milliseconds timeout);

Status set_blocking(int fd, bool blocking);
Status set_timeout(int fd, int option, std::chrono::milliseconds t);  // SO_RCVTIMEO/SO_SNDTIMEO

// Writes every byte, resuming interrupted writes; MSG_NOSIGNAL, so a peer that went away is an
// error value and never a signal.
Status send_all(int fd, std::span<const std::uint8_t> bytes);
Status send_all(int fd, std::string_view bytes);

}  // namespace cvl::lan
