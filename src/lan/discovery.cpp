// Discovery: announce this instance by broadcast, answer others' announcements, and tell the
// pages which peers are around.
#include <arpa/inet.h>
#include <sys/socket.h>

#include "lan/protocol.hpp"
#include "lan/service.hpp"
#include "lan/tables.hpp"

namespace cvl::lan {

namespace {

void send_datagram(int fd, const std::string& bytes, const sockaddr* to, socklen_t len) {
  // Failures are ignored: the next announcement comes 3 s later anyway.
  [[maybe_unused]] auto n = ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, to, len);
}

}  // namespace

void lan_discovery_loop(Run run, std::string instance_id, std::string device_name, Fd udp,
                        std::uint16_t port) {
  const std::string hello = build_lan_datagram("hello", instance_id, device_name);
  sockaddr_in everyone{};
  everyone.sin_family = AF_INET;
  everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  everyone.sin_port = htons(port);
  auto announce = [&] {
    send_datagram(udp.get(), hello, reinterpret_cast<const sockaddr*>(&everyone), sizeof everyone);
    return Clock::now();
  };

  Instant last_announced = announce();
  AnnouncedPeers announced;
  char buf[kDatagramBuffer];
  while (run.current()) {
    if (age(last_announced, Clock::now()) >= std::chrono::seconds(3)) last_announced = announce();

    sockaddr_storage from{};
    iovec iov{buf, sizeof buf};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n = ::recvmsg(udp.get(), &msg, 0);
    if (n < 0) continue;                      // timeout (400 ms) or any receive error
    if (msg.msg_flags & MSG_TRUNC) continue;  // longer than the buffer: dropped whole

    auto d = parse_lan_datagram(std::string_view(buf, static_cast<std::size_t>(n)));
    if (!d || d->id == instance_id) continue;  // foreign format, or our own broadcast

    IpAddr here = IpAddr::from(from);
    run.tables->peer_names.heard(here, d->name, Clock::now());
    if (!announced.decide(d->id, here, Clock::now())) continue;

    Json event = {{"id", d->id}, {"name", d->name}, {"host", here.text()}, {"port", port}};
    (void)run.hub->emit("lan-peer", event);
    if (d->t && *d->t == "hello") {
      std::string hi = build_lan_datagram("hi", instance_id, device_name);
      send_datagram(udp.get(), hi, reinterpret_cast<const sockaddr*>(&from), msg.msg_namelen);
    }
  }
  // The socket closes here, as the run's discovery thread ends.
}

}  // namespace cvl::lan
