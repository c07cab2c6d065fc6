// lan_send against a stand-in receiver on 127.0.0.1: the frame it writes, the reply table, the
// address rules and the connection failures.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <future>
#include <thread>

#include "capture/data_url.hpp"
#include "lan/commands.hpp"
#include "lan/lan_state.hpp"
#include "lan/protocol.hpp"
#include "lan_fixture.hpp"

namespace cvl::lan {
namespace {

using namespace std::chrono_literals;
using lantest::png_bytes;
using lantest::test_image;

// Port 0 asks the kernel for a free one, which port_of then reads back. Once this returns, a
// client can connect even if nobody has called accept yet, because the connection waits in the
// backlog.
Fd listen_on(const std::string& ip, std::uint16_t port, int backlog = 8) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int one = 1;
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << strerror(errno);
  EXPECT_EQ(::listen(fd.get(), backlog), 0);
  return fd;
}

std::uint16_t port_of(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// Loops because one recv may return only part of what was asked for. On end of stream, error or
// timeout it clears `out`, so an empty string means the field never arrived whole.
bool recv_exact(int fd, std::string& out, std::size_t n) {
  out.resize(n);
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::recv(fd, out.data() + got, n - got, 0);
    if (r <= 0) {
      out.clear();
      return false;
    }
    got += static_cast<std::size_t>(r);
  }
  return true;
}

// Accepts one connection, reads one whole frame, then answers `reply` (or closes without one).
struct FakeReceiver {
  struct Seen {
    std::string magic, header, body;
    std::uint32_t header_len = 0;
  };
  explicit FakeReceiver(std::optional<std::uint8_t> reply, std::uint16_t port = 0)
      : listener(listen_on("127.0.0.1", port)), port(port_of(listener.get())) {
    seen = std::async(std::launch::async, [this, reply] {
      Seen s;
      // Accept has no timeout, unlike the reads after it. A test using this type has to make the
      // sender connect, or waiting for the result never ends.
      Fd c(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!c) return s;
      (void)set_timeout(c.get(), SO_RCVTIMEO, 10s);
      std::string len;
      if (!recv_exact(c.get(), s.magic, 4) || !recv_exact(c.get(), len, 4)) return s;
      s.header_len = read_be32(reinterpret_cast<const std::uint8_t*>(len.data()));
      if (!recv_exact(c.get(), s.header, s.header_len)) return s;
      // A header that is not JSON or lacks "size" throws here; the future carries the exception to
      // the test's get().
      auto size = Json::parse(s.header).at("size").get<std::size_t>();
      if (!recv_exact(c.get(), s.body, size)) return s;
      // With no reply set, returning closes the connection, and the sender sees it end without a
      // confirmation.
      if (reply) ::send(c.get(), &*reply, 1, MSG_NOSIGNAL);
      return s;
    });
  }
  // The order of these members matters. `port` is read from the listener, so the listener is built
  // first; `seen` is destroyed first, and a future from std::async blocks there until the thread
  // has finished with the listener.
  Fd listener;
  std::uint16_t port;
  std::future<Seen> seen;
};

class SendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.states.manage<LanState>();
    register_commands(h.dispatcher);
  }
  // Overlays `args` on a valid request. A null value removes the key instead of sending null, so
  // {"port", nullptr} tests a request with no port at all.
  cvl::test::Answer send_image(Json args) {
    Json base = {{"name", "Ana"}, {"host", "127.0.0.1"}, {"filename", "captura 1.png"},
                 {"dataUrl", url}};
    for (auto& [k, v] : args.items()) {
      if (v.is_null()) base.erase(k);
      else base[k] = v;
    }
    return h.call("lan_send", base, 40000);
  }
  cvl::test::CommandHarness h;
  // Must stay declared before `url`, whose initializer encodes these bytes.
  std::string png = png_bytes(test_image(40, 30));
  std::string url = std::string(capture::kPngDataUrlPrefix) +
                    capture::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
};

// Only reply 1 is success. 2 means busy, 0 and any unknown byte such as 7 count as a rejection,
// and a connection closed without a reply is unconfirmed, which has a text of its own.
TEST_F(SendTest, WritesTheFrameAndTurnsEachReplyIntoItsAnswer) {
  struct Case {
    std::optional<std::uint8_t> reply;
    bool ok;
    std::string_view error;
  } cases[] = {
      {1, true, ""},
      {2, false, kBusyText},
      {0, false, kRejectedText},
      {7, false, kRejectedText},
      {std::nullopt, false, kUnconfirmedText},
  };
  for (const auto& c : cases) {
    FakeReceiver rx(c.reply);
    auto a = send_image({{"port", rx.port}, {"filename", "..\\fotos\\captura 1.png "}});
    EXPECT_EQ(a.ok, c.ok) << a.error;
    EXPECT_EQ(a.replies, 1);
    if (!c.ok) {
      EXPECT_EQ(a.error, c.error);
    }
    if (c.ok) EXPECT_TRUE(a.value.is_null());
    // get() waits for the fake receiver to finish, so the frame is complete before it is compared.
    auto s = rx.seen.get();
    EXPECT_EQ(s.magic, "CRVL");
    EXPECT_EQ(s.header_len, s.header.size());
    // The header is compared as exact text: compact, with the keys in alphabetical order and the
    // folders and trailing space gone from the filename.
    EXPECT_EQ(s.header, R"({"filename":"captura 1.png","name":"Ana","size":)" +
                            std::to_string(png.size()) + R"(,"v":1})");
    EXPECT_EQ(s.body, png);
  }
}

TEST_F(SendTest, PortDefaultsTo49737) {
  // Elsewhere the fixed port could already be in use by a running program, which would then
  // receive the image.
  if (!lantest::in_private_netns()) GTEST_SKIP() << "the fixed port is only used inside a private namespace";
  FakeReceiver rx(1, 49737);
  auto a = send_image({});
  EXPECT_TRUE(a.ok) << a.error;
  EXPECT_EQ(rx.seen.get().body, png);
}

TEST_F(SendTest, IPv6InBracketsIsAccepted) {
  Fd l(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  if (::bind(l.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) GTEST_SKIP() << "no ::1 here";
  ASSERT_EQ(::listen(l.get(), 4), 0);
  socklen_t len = sizeof a;
  getsockname(l.get(), reinterpret_cast<sockaddr*>(&a), &len);
  std::uint16_t port = ntohs(a.sin6_port);
  auto rx = std::async(std::launch::async, [&] {
    Fd c(::accept4(l.get(), nullptr, nullptr, SOCK_CLOEXEC));
    std::string head, header, body;
    recv_exact(c.get(), head, 8);
    // The first eight bytes are the magic and the header length, so the length starts at offset 4.
    recv_exact(c.get(), header, read_be32(reinterpret_cast<const std::uint8_t*>(head.data() + 4)));
    recv_exact(c.get(), body, png.size());
    std::uint8_t one = 1;
    ::send(c.get(), &one, 1, MSG_NOSIGNAL);
    return body == png;
  });
  auto r = send_image({{"host", "[::1]"}, {"port", port}});
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(rx.get());
}

TEST_F(SendTest, AddressesAreNumericOnly) {
  struct Case {
    std::string host;
    Json port;
    std::string error;
  } cases[] = {
      {"fe80::1", nullptr, "dirección inválida: fe80::1:49737"},
      {"127.1", 5000, "dirección inválida: 127.1:5000"},
      {"localhost", nullptr, "dirección inválida: localhost:49737"},
      {"mi-portatil", 80, "dirección inválida: mi-portatil:80"},
      {"127.0.0.1:80", nullptr, "dirección inválida: 127.0.0.1:80:49737"},
      {"", nullptr, "dirección inválida: :49737"},
  };
  for (const auto& c : cases) {
    auto a = send_image({{"host", c.host}, {"port", c.port}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, c.error);
  }
}

TEST_F(SendTest, ArgumentsAreCheckedFirst) {
  // 70000 does not fit in 16 bits. No receiver is listening here, and the error has to name the
  // argument rather than a connection failure.
  auto a = h.call("lan_send", {{"name", "x"}, {"host", "127.0.0.1"}, {"port", 70000},
                               {"filename", "a"}, {"dataUrl", url}});
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.error.find("`port`"), std::string::npos) << a.error;
  a = h.call("lan_send", {{"host", "127.0.0.1"}, {"filename", "a"}, {"dataUrl", url}});
  EXPECT_NE(a.error.find("`name`"), std::string::npos) << a.error;
}

TEST_F(SendTest, BadDataUrlAnswersTheDecoderTextWithoutConnecting) {
  Fd l = listen_on("127.0.0.1", 0);
  auto port = port_of(l.get());
  auto a = send_image({{"port", port}, {"dataUrl", "data:image/jpeg;base64,AAAA"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, capture::decode_png_data_url("data:image/jpeg;base64,AAAA").error());
  // Without blocking, accept answers at once. A connection made by the sender would be waiting in
  // the backlog and accept would return it, so a negative result shows there was none.
  ASSERT_EQ(set_blocking(l.get(), false), ok());
  EXPECT_LT(::accept(l.get(), nullptr, nullptr), 0);  // nobody connected
}

TEST_F(SendTest, OversizedHeaderIsRefusedBeforeAnyWrite) {
  FakeReceiver rx(1);
  // The name alone takes the header past 8192 bytes; the receiver refuses a length of 8193.
  auto a = send_image({{"port", rx.port}, {"name", std::string(9000, 'n')}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "header demasiado grande");
  // The fake receiver's accept did return, so the sender connected, but the stream ended before
  // the four bytes of the magic.
  EXPECT_TRUE(rx.seen.get().magic.empty());
}

TEST_F(SendTest, RefusedConnection) {
  std::uint16_t port;
  {
    Fd l = listen_on("127.0.0.1", 0);
    port = port_of(l.get());
  }
  auto a = send_image({{"port", port}});
  EXPECT_EQ(a.error, "no se pudo conectar con 127.0.0.1:" + std::to_string(port) +
                         ": Connection refused (os error 111)");
}

TEST_F(SendTest, SilentPeerTimesOutAfterEightSeconds) {
  // A listener whose accept queue is full drops further SYNs: the connect never completes.
  Fd l = listen_on("127.0.0.1", 0, 0);
  auto port = port_of(l.get());
  std::vector<Fd> fillers;
  for (int i = 0; i < 3; ++i) {
    auto addr = parse_socket_address("127.0.0.1:" + std::to_string(port));
    auto c = connect_with_deadline(*addr, 300ms);
    // Connections that complete are kept open so that they go on occupying the queue; those that
    // time out after 300 ms show that it is already full.
    if (c) fillers.push_back(std::move(*c));
  }
  auto t0 = std::chrono::steady_clock::now();
  auto a = send_image({{"port", port}});
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(a.error, "no se pudo conectar con 127.0.0.1:" + std::to_string(port) +
                         ": connection timed out");
  // The lower bound shows that the sender waited its full time and did not fail early; 100 ms are
  // left for clock differences.
  EXPECT_GE(took, 7900ms);
  EXPECT_LT(took, 12s);
}

TEST_F(SendTest, ReceiverThatHangsUpEarlyIsAnErrorAndTheProgramLives) {
  // The receiver resets the connection after the magic while a large image is still being
  // written: the write fails (it must not raise SIGPIPE) or the reply never comes.
  RgbaImage noise{1200, 1000, std::vector<std::uint8_t>(1200u * 1000 * 4)};
  std::uint32_t x = 12345;
  // The top byte of a simple generator gives noise that PNG can hardly compress, and the fixed
  // start value makes it the same on every run. The 4800000 raw bytes have to stay above 4194304
  // once encoded, enough that the sender is still writing when the reset comes.
  for (auto& p : noise.pixels) p = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  auto big = png_bytes(noise);
  std::string big_url = std::string(capture::kPngDataUrlPrefix) +
      capture::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(big.data()), big.size()));
  ASSERT_GT(big.size(), 4u << 20);
  Fd l = listen_on("127.0.0.1", 0);
  auto port = port_of(l.get());
  auto rx = std::async(std::launch::async, [&] {
    Fd c(::accept4(l.get(), nullptr, nullptr, SOCK_CLOEXEC));
    std::string magic;
    recv_exact(c.get(), magic, 4);
    // Closing with a linger time of 0 sends a reset, so the sender's next write meets an error
    // instead of a quiet end.
    linger lg{1, 0};
    setsockopt(c.get(), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  });
  auto a = send_image({{"port", port}, {"dataUrl", big_url}});
  rx.get();
  EXPECT_FALSE(a.ok);
  // Timing decides which of two errors appears: a failed write, whose text ends in "(os error N)",
  // or the unconfirmed text when only the reply is missing.
  EXPECT_TRUE(a.error == kUnconfirmedText || a.error.ends_with(")")) << a.error;
  EXPECT_TRUE(a.error.find("os error") != std::string::npos || a.error == kUnconfirmedText);
}

}  // namespace
}  // namespace cvl::lan
