/*
 * Converts socket addresses from and to text, and opens and writes TCP connections.
 * parse_socket_address yields the address and length that connect_with_deadline passes to the
 * system, and the descriptor that comes back is in blocking mode, as send_all needs. Malformed
 * text gives an empty optional, while failed system calls give an error text.
 */
#include "lan/net.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace cvl::lan {


// Keeps the host address and drops port and scope. Any family other than AF_INET6 is read as IPv4,
// which fills only the first four bytes.
IpAddr IpAddr::from(const sockaddr_storage& ss) {
  IpAddr a;
  if (ss.ss_family == AF_INET6) {
    const auto& s6 = reinterpret_cast<const sockaddr_in6&>(ss);
    a.family = AF_INET6;
    std::memcpy(a.bytes.data(), &s6.sin6_addr, 16);
  } else {
    const auto& s4 = reinterpret_cast<const sockaddr_in&>(ss);
    a.family = AF_INET;
    std::memcpy(a.bytes.data(), &s4.sin_addr, 4);
  }
  return a;
}

std::string IpAddr::text() const {
  char buf[INET6_ADDRSTRLEN] = {};
  // inet_ntop takes 4 or 16 bytes according to the family; the buffer has room for the longer
  // form.
  if (!inet_ntop(family, bytes.data(), buf, sizeof buf)) return {};
  return buf;
}

namespace {

// Accepts digits only, so signs and spaces are refused, but leading zeros pass: "0080" is 80. A
// value beyond 32 bits, such as "4294967296", fails through ec.
std::optional<std::uint32_t> parse_decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::uint16_t> parse_port(std::string_view s) {
  auto v = parse_decimal(s);
  // 65535 passes and 65536 is refused; without this check the cast would wrap it to 0. Port 0 is
  // accepted.
  if (!v || *v > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*v);
}

}  // namespace

// Takes "a.b.c.d:port" or "[v6]:port", with an optional numeric zone. "[fe80::1%2]:8080" gives
// port 8080, scope 2 and host "fe80::1"; a zone name such as "%eth0" is refused.
std::optional<SockAddr> parse_socket_address(std::string_view text) {
  SockAddr out;
  if (text.starts_with('[')) {
    auto close = text.find(']');
    // The length test comes before text[close + 1], which would otherwise read past the end of
    // "[::1]".
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return std::nullopt;
    }
    auto port = parse_port(text.substr(close + 2));
    if (!port) return std::nullopt;
    std::string_view inner = text.substr(1, close - 1);
    std::uint32_t scope = 0;
    if (auto pct = inner.find('%'); pct != std::string_view::npos) {
      auto zone = parse_decimal(inner.substr(pct + 1));
      if (!zone) return std::nullopt;
      scope = *zone;
      inner = inner.substr(0, pct);
    }
    // inet_pton needs a terminating zero, which a string_view does not have.
    std::string host(inner);
    sockaddr_in6 s6{};
    s6.sin6_family = AF_INET6;
    if (inet_pton(AF_INET6, host.c_str(), &s6.sin6_addr) != 1) return std::nullopt;
    s6.sin6_port = htons(*port);
    s6.sin6_scope_id = scope;
    std::memcpy(&out.ss, &s6, sizeof s6);
    out.len = sizeof s6;
    return out;
  }
  // IPv6 without brackets ends up here as well: "::1:80" splits into "::1" and 80, and the IPv4
  // parse then refuses the host.
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto port = parse_port(text.substr(colon + 1));
  if (!port) return std::nullopt;
  std::string host(text.substr(0, colon));
  sockaddr_in s4{};
  s4.sin_family = AF_INET;
  // inet_pton takes exactly four dotted decimal parts: no "127.1", no hex, no names.
  if (inet_pton(AF_INET, host.c_str(), &s4.sin_addr) != 1) return std::nullopt;
  s4.sin_port = htons(*port);
  std::memcpy(&out.ss, &s4, sizeof s4);
  out.len = sizeof s4;
  return out;
}

Status set_blocking(int fd, bool blocking) {
  // The current flags are read first so that only O_NONBLOCK changes.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return fail(last_os_error());
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  if (fcntl(fd, F_SETFL, flags) < 0) return fail(last_os_error());
  return ok();
}

// Splits the time into seconds and microseconds: 1500 ms becomes 1 and 500,000. For the socket
// receive and send timeouts, zero means no limit.
Status set_timeout(int fd, int option, std::chrono::milliseconds t) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(t.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((t.count() % 1000) * 1000);
  if (setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) return fail(last_os_error());
  return ok();
}

Result<Fd> connect_with_deadline(const SockAddr& addr, std::chrono::milliseconds timeout) {
  Fd fd(::socket(addr.ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return fail(last_os_error());
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr.ss), addr.len) != 0) {
    // Both codes mean that the connection attempt goes on in the background, so its outcome is
    // awaited with poll.
    if (errno != EINPROGRESS && errno != EINTR) return fail(last_os_error());
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // Recomputed on each round from a fixed deadline, so interrupted polls do not extend the
      // total wait.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return fail("connection timed out");
      pollfd p{fd.get(), POLLOUT, 0};
      int n = ::poll(&p, 1, static_cast<int>(left.count()));
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(last_os_error());
      }
      if (n == 0) return fail("connection timed out");
      break;
    }
    // A writable socket only means that the attempt has finished; SO_ERROR tells whether it
    // succeeded, with 0 for connected.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return fail(last_os_error());
    if (err != 0) return fail(os_error_text(err));
  }
  // Back to blocking, or send_all would fail with EAGAIN as soon as the send buffer is full.
  CVL_TRY_VOID(set_blocking(fd.get(), true));
  return fd;
}

// send may take only part of the data, so the loop continues from the first unsent byte. After a
// failure some bytes may already be on their way. Empty input succeeds without a system call.
Status send_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed connection into an EPIPE error instead of a signal that would
    // end the process by default.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    if (n == 0) return fail(os_error_text(EPIPE));
    sent += static_cast<std::size_t>(n);
  }
  return ok();
}

Status send_all(int fd, std::string_view bytes) {
  return send_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace cvl::lan
