// Discovery against stand-in peers: UDP sockets on other loopback addresses of the test's own
// namespace talk to the service on port 49737.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <thread>

#include "lan/protocol.hpp"
#include "lan_fixture.hpp"

namespace cvl::lan {
namespace {

using namespace std::chrono_literals;
using namespace lantest;

// Binds a loopback address but leaves the port at zero, so the kernel picks a free one. The
// service can tell peers apart by address, and its answers have to come back to the sender's port
// rather than to 49737.
struct FakePeer {
  explicit FakePeer(std::string h = next_loopback_host()) : host(std::move(h)) {
    fd = Fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  void send(const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(49737);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ::sendto(fd.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // Takes one datagram per call. Poll gives 0 on a timeout and -1 on an error, and both read as no
  // answer; without it recv would block while the service stays silent.
  std::optional<std::string> receive(std::chrono::milliseconds timeout) {
    pollfd p{fd.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    char buf[4096];
    ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
  }
  std::string host;
  Fd fd;
};

class DiscoveryTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // GTEST_SKIP leaves only the base's SetUp, so without this check the service would be started
    // outside the private namespace.
    if (IsSkipped()) return;
    // The name goes in with blanks around it and must come back in the hi without them.
    start("  Sala de reuniones ");
  }
  int peer_events(const std::string& id) {
    int n = 0;
    for (auto& e : events("lan-peer")) n += e.payload["id"] == id;
    return n;
  }
};

TEST_F(DiscoveryTest, HelloGetsAnEventAndAHiBack) {
  FakePeer p;
  p.send(R"({"id":"peer-a","t":"hello"})");  // no name
  auto ev = wait_event("lan-peer", [](const Json& j) { return j["id"] == "peer-a"; });
  ASSERT_TRUE(ev);
  // A hello without a name is announced as Equipo, and the port is the service's fixed one, not
  // the port the datagram came from.
  EXPECT_EQ(*ev, Json({{"id", "peer-a"}, {"name", "Equipo"}, {"host", p.host}, {"port", 49737}}));
  auto hi = p.receive(2s);
  ASSERT_TRUE(hi);
  auto d = Json::parse(*hi);
  std::string own_id = d["id"];
  // The service makes its own id, so it is read from the answer first. Comparing the whole text
  // then also pins the key order and the trimmed name.
  EXPECT_EQ(*hi, build_lan_datagram("hi", own_id, "Sala de reuniones"));
  EXPECT_TRUE(own_id.starts_with(std::to_string(::getpid()) + "-")) << own_id;

  // A datagram carrying the service's own id (its own broadcast) is ignored.
  FakePeer echo;
  echo.send(build_lan_datagram("hello", own_id, "yo"));
  EXPECT_FALSE(echo.receive(600ms));
  EXPECT_FALSE(wait_event("lan-peer", [&](const Json& j) { return j["id"] == own_id; }, 100ms));
}

TEST_F(DiscoveryTest, OnlyHellosAreAnsweredAndForeignDatagramsAreDropped) {
  FakePeer p;
  p.send(R"({"id":"peer-hi","name":"X","t":"hi"})");
  ASSERT_TRUE(wait_event("lan-peer", [](const Json& j) { return j["id"] == "peer-hi"; }));
  // The event shows that the datagram has been handled, so silence after it means no answer rather
  // than a late one.
  EXPECT_FALSE(p.receive(500ms));
  FakePeer q;
  q.send(R"({"id":"peer-no-t","name":"Y"})");
  ASSERT_TRUE(wait_event("lan-peer", [](const Json& j) { return j["id"] == "peer-no-t"; }));
  EXPECT_FALSE(q.receive(500ms));

  // Some of these datagrams have no usable id to search for, so r's own address identifies them.
  // The wait in receive comes before the look at the events, or a late event would be missed.
  FakePeer r;
  for (std::string bad : {R"({"id":"","t":"hello"})", R"({"id":12,"t":"hello"})", "no json",
                          R"(["id","x"])"}) {
    r.send(bad);
  }
  // 3,000 bytes of otherwise acceptable JSON: longer than the receive buffer.
  r.send(R"({"id":"peer-big","t":"hello","name":")" + std::string(2950, 'n') + "\"}");
  EXPECT_FALSE(r.receive(800ms));
  for (auto& e : events("lan-peer")) EXPECT_NE(e.payload["host"], r.host) << e.payload;
}

TEST_F(DiscoveryTest, AtMostOneEventPerIdPerSecond) {
  FakePeer p;
  auto hello = build_lan_datagram("hello", "peer-rate", "R");
  auto t0 = std::chrono::steady_clock::now();
  p.send(hello);
  ASSERT_TRUE(p.receive(2s));
  std::this_thread::sleep_until(t0 + 400ms);
  p.send(hello);
  EXPECT_FALSE(p.receive(500ms));  // no event, so no answer either
  EXPECT_EQ(peer_events("peer-rate"), 1);
  // The refused hello does not restart the second: this send comes 1100 ms after the first but
  // only 700 ms after the refused one.
  std::this_thread::sleep_until(t0 + 1100ms);
  p.send(hello);
  EXPECT_TRUE(p.receive(2s));
  EXPECT_TRUE(eventually([&] { return peer_events("peer-rate") == 2; }, 2s));
}

TEST_F(DiscoveryTest, TwoLiveIdsPerAddress) {
  std::string host = next_loopback_host();
  FakePeer a(host);
  for (std::string id : {"one", "two", "three"}) {
    a.send(build_lan_datagram("hello", id, id));
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(eventually([&] { return peer_events("one") == 1 && peer_events("two") == 1; }, 3s));
  // The wait above returns as soon as the first two events are there; this pause gives a wrong
  // third one time to appear.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(peer_events("three"), 0);
  // Only the first two got an answer.
  int answers = 0;
  while (a.receive(300ms)) ++answers;
  EXPECT_EQ(answers, 2);
  // Another address is unaffected.
  FakePeer b;
  b.send(build_lan_datagram("hello", "three", "three"));
  // "three" is not live anywhere yet (it was refused, not recorded), so it is accepted here.
  EXPECT_TRUE(eventually([&] { return peer_events("three") == 1; }, 3s));
}

}  // namespace
}  // namespace cvl::lan
