/*
 * Moves the test process into its own network namespace during static initialisation, then gives
 * the LAN tests both ends of a conversation. ServiceTest drives the service through its commands
 * and reads the effects from the events its harness holds, while the free functions play the
 * remote side with raw sockets, frames and images. SetUp skips the test when the namespace could
 * not be made, and TearDown stops the service and waits for its threads. The host counter is
 * shared by the tests of one process.
 */
#include "lan_fixture.hpp"

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "capture/data_url.hpp"
#include "lan/commands.hpp"
#include "lan/protocol.hpp"
#include "lan/tables.hpp"

namespace cvl::lan::lantest {

namespace {

// Runs before main, while the program has a single thread: every thread made later inherits
// the namespace.
bool enter_private_netns() {
  // Needs the right to create namespaces; without it the result is false and the service tests are
  // skipped instead of run on the real network.
  if (::unshare(CLONE_NEWNET) != 0) return false;
  Fd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!s) return false;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  // A new namespace starts with its loopback down. The flags are read first so that setting these
  // two keeps the others.
  if (::ioctl(s.get(), SIOCGIFFLAGS, &ifr) != 0) return false;
  ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
  if (::ioctl(s.get(), SIOCSIFFLAGS, &ifr) != 0) return false;
  // A default route through lo, so that sends to 255.255.255.255 have somewhere to go.
  rtentry rt{};
  auto* dst = reinterpret_cast<sockaddr_in*>(&rt.rt_dst);
  auto* mask = reinterpret_cast<sockaddr_in*>(&rt.rt_genmask);
  dst->sin_family = AF_INET;
  mask->sin_family = AF_INET;
  rt.rt_flags = RTF_UP;
  char dev[] = "lo";
  rt.rt_dev = dev;
  if (::ioctl(s.get(), SIOCADDRT, &rt) != 0) return false;
  return true;
}

const bool g_private_netns = enter_private_netns();
std::atomic<unsigned> g_next_host{0};

}  // namespace

bool in_private_netns() { return g_private_netns; }

std::string next_loopback_host() {
  unsigned n = g_next_host.fetch_add(1);
  return "127.0." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
}

Fd connect_from(const std::string& from_host, std::uint16_t port) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  EXPECT_TRUE(fd);
  sockaddr_in src{};
  src.sin_family = AF_INET;
  inet_pton(AF_INET, from_host.c_str(), &src.sin_addr);
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&src), sizeof src), 0) << strerror(errno);
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&dst), sizeof dst), 0) << strerror(errno);
  (void)set_timeout(fd.get(), SO_RCVTIMEO, std::chrono::seconds(30));
  (void)set_timeout(fd.get(), SO_SNDTIMEO, std::chrono::seconds(30));
  return fd;
}

// The length covers the header alone. Nothing here compares the body with the size the header
// declares, so a test can send too little or too much.
std::string frame(const std::string& header, const std::string& body) {
  std::string out(kMagic, 4);
  std::uint8_t len[4];
  write_be32(len, static_cast<std::uint32_t>(header.size()));
  out.append(reinterpret_cast<char*>(len), 4);
  return out + header + body;
}

std::string header_json(const std::string& filename, const std::string& name, std::uint64_t size) {
  return build_transfer_header(filename, name, size);
}

std::optional<std::uint8_t> read_reply(int fd) {
  std::uint8_t b;
  for (;;) {
    ssize_t n = ::recv(fd, &b, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 1) return b;
    return std::nullopt;
  }
}

// A waiting byte is consumed and counts as still open, so a reply must be read before asking. A
// reset arrives as an error and counts as closed.
bool closed_by_peer(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char b;
  ssize_t n = ::recv(fd, &b, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN);
}

RgbaImage test_image(std::uint32_t w, std::uint32_t h) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &img.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      // The channels follow different patterns, so swapped rows, columns or channels show. Red
      // wraps at x = 37 (259 becomes 3), and alpha alternates between 255 and 215.
      p[0] = static_cast<std::uint8_t>(x * 7);
      p[1] = static_cast<std::uint8_t>(y * 13);
      p[2] = static_cast<std::uint8_t>((x ^ y) * 3);
      p[3] = static_cast<std::uint8_t>(255 - (x % 2) * 40);
    }
  }
  return img;
}

std::string png_bytes(const RgbaImage& img) {
  auto png = capture::encode_png(img);
  EXPECT_TRUE(png) << png.error();
  return std::string(png->begin(), png->end());
}

std::string tiff_bytes() {
  // Little-endian baseline TIFF: header, one IFD of 8 entries, then 4 grey pixels.
  std::string t;
  auto u16 = [&](std::uint16_t v) { t.push_back(char(v & 0xFF)), t.push_back(char(v >> 8)); };
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) t.push_back(char((v >> (8 * i)) & 0xFF)); };
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    u16(tag), u16(type), u32(count);
    if (type == 3) u16(static_cast<std::uint16_t>(value)), u16(0);
    else u32(value);
  };
  t = "II";
  u16(42);
  u32(8);
  u16(8);
  // 8 header bytes, 2 for the entry count, 96 for the entries and 4 for the next-directory offset
  // put the pixels at 110. Adding an entry changes both this sum and the count above.
  const std::uint32_t pixels_at = 8 + 2 + 8 * 12 + 4;
  entry(256, 3, 1, 2);          // width
  entry(257, 3, 1, 2);          // height
  entry(258, 3, 1, 8);          // bits per sample
  entry(259, 3, 1, 1);          // no compression
  entry(262, 3, 1, 1);          // black is zero
  entry(273, 4, 1, pixels_at);  // strip offset
  entry(278, 3, 1, 2);          // rows per strip
  entry(279, 4, 1, 4);          // strip byte count
  u32(0);
  t += std::string("\x10\x80\xC0\xFF", 4);
  return t;
}

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  // The condition is tried before the clock is checked, so it runs at least once even with a zero
  // timeout, and once more after the last sleep.
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void ServiceTest::SetUp() {
  if (!in_private_netns()) GTEST_SKIP() << "no private network namespace: the service is never started outside one";
  state = &h.states.manage<LanState>();
  register_commands(h.dispatcher);
  ASSERT_TRUE(h.call("lan_set_pending", {{"n", 0}}).ok);
}

void ServiceTest::TearDown() {
  // GoogleTest calls TearDown after a skipped SetUp too; the null state tells that there is
  // nothing to stop.
  if (!state) return;
  h.call("lan_stop");
  EXPECT_TRUE(state->wait_threads_ended(std::chrono::seconds(25))) << state->live_threads();
  EXPECT_EQ(state->tables->connection_count.load(), 0u);
}

void ServiceTest::start(const std::string& name) {
  auto a = h.call("lan_start", {{"name", name}});
  ASSERT_TRUE(a.ok) << a.error;
}

std::vector<cvl::test::FakeShell::Event> ServiceTest::events(const std::string& name) {
  std::vector<cvl::test::FakeShell::Event> out;
  for (auto& e : h.shell.events()) {
    if (e.name == name) out.push_back(e);
  }
  return out;
}

std::optional<Json> ServiceTest::wait_event(const std::string& name,
                                            const std::function<bool(const Json&)>& pred,
                                            std::chrono::milliseconds timeout) {
  std::optional<Json> found;
  eventually(
      [&] {
        // Each round scans the events from the beginning, so one that arrived before the call
        // matches at once, and a second wait with the same predicate finds the same event again.
        for (auto& e : events(name)) {
          if (pred(e.payload)) {
            found = e.payload;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

}  // namespace cvl::lan::lantest
