/*
 * Passes events from the service's threads to the shell and opens the two sockets a run needs. A
 * mutex guards the shell pointer together with a count of sends in progress, which is how
 * detaching can wait for calls already under way. Opening tries UDP first and TCP second, each
 * with retries, and a failure at a later step closes what was opened before it.
 */
#include "lan/service.hpp"

#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/shell_api.hpp"

namespace cvl::lan {

namespace detail {

Status Hub::emit(std::string_view event, const Json& payload) {
  ShellApi* shell;
  {
    std::lock_guard lock(mu_);
    if (!shell_) return ok();
    shell = shell_;
    // Reading the pointer and raising the count happen under one lock. Detaching therefore either
    // sees this send and waits for it, or has already cleared the pointer.
    ++sending_;
  }
  Status r = [&]() -> Status {
    try {
      // Called without the lock, so a slow shell does not block other senders. Exceptions become
      // error values, so the count below is still lowered.
      return shell->emit_all(event, payload);
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }();
  {
    std::lock_guard lock(mu_);
    --sending_;
  }
  cv_.notify_all();
  return r;
}

void Hub::attach(ShellApi* shell) {
  std::lock_guard lock(mu_);
  shell_ = shell;
}

void Hub::detach(std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  shell_ = nullptr;
  // If the wait runs out, this returns with sends still in progress.
  cv_.wait_for(lock, wait, [&] { return sending_ == 0; });
}

}  // namespace detail

namespace {

constexpr int kBindAttempts = 10;
constexpr auto kBindRetryPause = std::chrono::milliseconds(120);

sockaddr_in any_address(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  return a;
}

Result<Fd> bind_udp(std::uint16_t port) {
  Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) return fail(last_os_error());
  auto a = any_address(port);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fail(last_os_error());
  return fd;
}

Result<Fd> bind_tcp(std::uint16_t port) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fail(last_os_error());
  // Connections this side closed first sit in TIME_WAIT on the port for a minute; without
  // address reuse a stop and start right after a transfer could not bind again. (Only the
  // listener: on UDP the option would let two services share the port.)
  int one = 1;
  if (setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
    return fail(last_os_error());
  }
  auto a = any_address(port);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fail(last_os_error());
  if (::listen(fd.get(), 128) != 0) return fail(last_os_error());
  return fd;
}

// Returns the first success or the last error. It also pauses after the final attempt, so a
// complete failure takes at least 1.2 seconds.
template <class F>
Result<Fd> with_retries(F attempt) {
  std::string last;
  for (int i = 0; i < kBindAttempts; ++i) {
    auto r = attempt();
    if (r) return std::move(*r);
    last = r.error();
    std::this_thread::sleep_for(kBindRetryPause);
  }
  return fail(last);
}

}  // namespace

Result<LanSockets> open_lan_sockets(std::uint16_t port) {
  auto udp = with_retries([&] { return bind_udp(port); });
  if (!udp) return fail("no se pudo abrir el puerto UDP " + std::to_string(port) + ": " + udp.error());
  int one = 1;
  if (setsockopt(udp->get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
    return fail(last_os_error());
  }
  CVL_TRY_VOID(set_timeout(udp->get(), SO_RCVTIMEO, std::chrono::milliseconds(400)));
  auto tcp = with_retries([&] { return bind_tcp(port); });
  if (!tcp) return fail("no se pudo abrir el puerto TCP " + std::to_string(port) + ": " + tcp.error());
  int on = 1;
  // Makes accept return at once when nobody is waiting, so the accept loop can keep checking
  // whether its run is current.
  if (::ioctl(tcp->get(), FIONBIO, &on) != 0) return fail(last_os_error());
  return LanSockets{std::move(*udp), std::move(*tcp)};
}

}  // namespace cvl::lan
