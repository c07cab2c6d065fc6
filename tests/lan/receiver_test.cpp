// The receiver through real sockets on the namespace's loopback: the frame checks, the reply
// byte, the events and their limits.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "capture/data_url.hpp"
#include "imaging/decode.hpp"
#include "lan/protocol.hpp"
#include "lan/tables.hpp"
#include "lan_fixture.hpp"

namespace cvl::lan {
namespace {

using namespace std::chrono_literals;
using namespace lantest;

constexpr std::uint16_t kPort = 49737;

// Gives the four bytes as a string so that a row can append them to the magic. The explicit length
// keeps zero bytes: 0 becomes four NULs and 8193 becomes 00 00 20 01, neither of which would
// survive a C-string constructor.
std::string be32(std::uint32_t v) {
  std::uint8_t b[4];
  write_be32(b, v);
  return std::string(reinterpret_cast<char*>(b), 4);
}

// Runs the started service and plays its peers. A test takes a fresh loopback address for each
// peer it wants to tell apart, since events and log lines are matched by host and the error events
// are limited per host. An accepted image holds a place until lan_settle gives it back, so tests
// settle what they had accepted.
class ReceiverTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be looked for here
    // before the service is started.
    if (IsSkipped()) return;
    start();
  }
  // A whole valid transfer from `host`; answers the reply byte.
  std::optional<std::uint8_t> transfer(const std::string& host, const std::string& png,
                                       const std::string& name = "Ana",
                                       const std::string& file = "c.png") {
    Fd c = connect_from(host, kPort);
    // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
    // function that answers one.
    EXPECT_TRUE(send_all(c.get(), frame(header_json(file, name, png.size()), png)));
    return read_reply(c.get());
  }
  // Answers nullopt when no event for `host` comes within `t`. Tests use it both ways: with the
  // long default to demand an event, and with a few hundred milliseconds to show that none comes.
  std::optional<Json> error_for(const std::string& host, std::chrono::milliseconds t = 5s) {
    return wait_event("lan-error", [&](const Json& p) { return p["host"] == host; }, t);
  }
  // Four accepted images, each from a host of its own, waiting for the user: every place is
  // taken. Answers their reservations (fewer when one was not accepted).
  std::vector<std::uint64_t> fill_waiting_places() {
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 4; ++i) {
      std::string host = next_loopback_host();
      EXPECT_EQ(transfer(host, png), 1) << i;
      auto ev = wait_event("lan-incoming", [&](const Json& p) { return p["host"] == host; });
      // Stops at the first missing event, so callers assert a size of 4 before they rely on the
      // ids.
      if (!ev) break;
      ids.push_back((*ev)["reservationId"].get<std::uint64_t>());
    }
    return ids;
  }
  std::string png = png_bytes(test_image(64, 48));
};

// Rows are order-sensitive: the log checks after the loop pick hosts by row index, and the valid
// PNG has to stay last because it is found with hosts.back().
TEST_F(ReceiverTest, CheckTableOfTheFrame) {
  // 20 bytes end inside the first chunk: 8 of signature, 4 of length, 4 of type and the 4 of the
  // width. The expected error is taken from the decoder itself, so the row checks that its text is
  // passed on unchanged whatever its wording.
  std::string truncated_png = png.substr(0, 20);
  auto decoder_text = imaging::decode_image_limited(
      std::span(reinterpret_cast<const std::uint8_t*>(truncated_png.data()), truncated_png.size()));
  ASSERT_FALSE(decoder_text);
  // The rows show four outcomes. A bad greeting gets no reply and no event; a broken header or a
  // body cut short gets no reply but a "failed" event; a bad size or bad content gets reply 0 and
  // "notImage"; a good image gets reply 1. The size row sends 26214401, which is 25 * 1024 * 1024
  // + 1.
  struct Case {
    std::string what;
    std::string bytes;
    std::optional<std::uint8_t> reply;
    std::string kind;   // "" when nothing is reported to the pages
    std::string error;  // exact; "*json*" for the JSON reader's text
  } cases[] = {
      {"no bytes", "", std::nullopt, "", ""},
      {"wrong magic", "CRVX" + be32(2) + "{}", std::nullopt, "", ""},
      {"header length 0", "CRVL" + be32(0), std::nullopt, "failed", "header inválido"},
      {"header length 8193", "CRVL" + be32(8193), std::nullopt, "failed", "header inválido"},
      {"invalid json", frame("{oops}", ""), std::nullopt, "failed", "*json*"},
      {"size 25 MiB + 1", frame(R"({"size":26214401})", ""), 0, "notImage", bad_size_text()},
      {"size with a fraction", frame(R"({"size":1000.0})", ""), 0, "notImage", bad_size_text()},
      {"header not an object", frame(R"([{"size":5}])", ""), 0, "notImage", bad_size_text()},
      {"body cut short", frame(R"({"size":100})", std::string(50, 'x')), std::nullopt, "failed",
       std::string(kCutText)},
      {"not an image", frame(R"({"size":11})", "hola, mundo"), 0, "notImage", std::string(kNotImageText)},
      {"a TIFF", frame(header_json("t.tif", "x", tiff_bytes().size()), tiff_bytes()), 0, "notImage",
       std::string(kNotImageText)},
      {"truncated PNG", frame(header_json("p.png", "x", 20), truncated_png), 0, "notImage",
       decoder_text.error()},
      {"valid PNG", frame(header_json("p.png", "x", png.size()), png), 1, "", ""},
  };
  // One capture spans the whole table, since the log lines of several rows are checked together at
  // the end.
  testing::internal::CaptureStderr();
  std::vector<std::string> hosts;
  for (const auto& c : cases) {
    std::string host = next_loopback_host();
    hosts.push_back(host);
    Fd conn = connect_from(host, kPort);
    // Closing only the writing side after the bytes tells the receiver that no more will come, so
    // "no bytes" and "body cut short" end at once instead of waiting for a timeout, while the
    // reply can still be read.
    ASSERT_TRUE(send_all(conn.get(), c.bytes)) << c.what;
    ::shutdown(conn.get(), SHUT_WR);
    EXPECT_EQ(read_reply(conn.get()), c.reply) << c.what;
    // Each row begins with no connection open; one that lingers is reported under the name of the
    // row that caused it.
    EXPECT_TRUE(eventually([this] { return state->tables->connection_count.load() == 0; }, 5s)) << c.what;
    if (c.kind.empty()) {
      // Absence can only be shown by waiting, so each row without an event costs these 200 ms.
      EXPECT_FALSE(error_for(host, 200ms)) << c.what;
      continue;
    }
    auto ev = error_for(host);
    ASSERT_TRUE(ev) << c.what;
    EXPECT_EQ((*ev)["kind"], c.kind) << c.what;
    if (c.error == "*json*") {
      // Only the position part of the JSON reader's message is compared; the rest of its wording
      // is left free.
      EXPECT_NE((*ev)["error"].get<std::string>().find(" at line 1 column "), std::string::npos)
          << (*ev)["error"];
    } else {
      EXPECT_EQ((*ev)["error"], c.error) << c.what;
    }
  }
  std::string err = testing::internal::GetCapturedStderr();
  // Silent means silent to the pages: the drop still leaves a line on stderr. The indexes are row
  // numbers, 9 being "not an image", so a row inserted above them shifts the hosts they name.
  EXPECT_NE(err.find("[lan] conexión de " + hosts[0] + " descartada en silencio\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[lan] conexión de " + hosts[1] + " descartada en silencio\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[lan] " + hosts[2] + ": failed header inválido\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[lan] " + hosts[9] + ": notImage lo recibido no es una imagen\n"), std::string::npos) << err;
  EXPECT_EQ(err.find(hosts.back()), std::string::npos) << err;  // acceptance leaves no line
  // The one valid image was offered to the pages.
  auto in = events("lan-incoming");
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].payload["host"], hosts.back());
  EXPECT_EQ(in[0].target, "*");
  h.call("lan_settle", {{"reservationId", in[0].payload["reservationId"]}});
}

TEST_F(ReceiverTest, AcceptedImageReachesThePagesAsAPngDataUrl) {
  auto img = test_image(300, 200);
  std::string bytes = png_bytes(img);
  // The raw pixels take 300 * 200 * 4 = 240000 bytes, so growing to 1 MiB pads the PNG with zeros
  // and does not cut it.
  bytes.resize(1048576, '\0');  // trailing bytes after the image's end are not part of it
  std::string host = next_loopback_host();
  // A peer heard in discovery from that address lends its name.
  {
    Fd u(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // Source port 0 lets the kernel choose one. The address is what matters: without the bind the
    // datagram would not leave from `host`, and the name could not be tied to the later transfer.
    sockaddr_in src{AF_INET, 0, {}, {}}, dst{AF_INET, htons(kPort), {}, {}};
    inet_pton(AF_INET, host.c_str(), &src.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
    ASSERT_EQ(::bind(u.get(), reinterpret_cast<sockaddr*>(&src), sizeof src), 0);
    std::string hello = build_lan_datagram("hello", "peer-1", "Sala B");
    ::sendto(u.get(), hello.data(), hello.size(), 0, reinterpret_cast<sockaddr*>(&dst), sizeof dst);
    // The transfer must not start before this event, or the image could arrive while the peer's
    // name is still unknown.
    ASSERT_TRUE(wait_event("lan-peer", [](const Json& p) { return p["id"] == "peer-1"; }));
  }
  // An empty sender name and a filename with Windows-style parent folders and a trailing space.
  // The filename comes out as the bare "foto.png"; the name stays empty and is not filled in from
  // discovery, which reports separately in knownName.
  EXPECT_EQ(transfer(host, bytes, "", "..\\..\\foto.png "), 1);
  auto ev = wait_event("lan-incoming", [&](const Json& p) { return p["host"] == host; });
  ASSERT_TRUE(ev);
  EXPECT_EQ((*ev)["from"], "");
  EXPECT_EQ((*ev)["filename"], "foto.png");
  // The size is that of the whole body, padding included, although the image itself ends earlier.
  EXPECT_EQ((*ev)["size"], 1048576);
  EXPECT_EQ((*ev)["knownName"], "Sala B");
  EXPECT_TRUE((*ev)["reservationId"].is_number_unsigned());
  auto png_back = capture::decode_png_data_url((*ev)["dataUrl"].get<std::string>());
  ASSERT_TRUE(png_back);
  // Pixels are compared and not file bytes, because the PNG handed to the pages need not be the
  // one that was sent.
  auto decoded = imaging::decode_image_limited(*png_back);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 300u);
  EXPECT_EQ(decoded->pixels, img.pixels);
  // A host never heard in discovery has no known name.
  std::string other = next_loopback_host();
  EXPECT_EQ(transfer(other, png), 1);
  auto ev2 = wait_event("lan-incoming", [&](const Json& p) { return p["host"] == other; });
  ASSERT_TRUE(ev2);
  EXPECT_TRUE((*ev2)["knownName"].is_null());
  EXPECT_EQ((*ev2)["from"], "Ana");
}

// Reservations and the count given by lan_set_pending share the four places. Traced: 4 reserved +
// 0 pending refuses the fifth; 0 + 4 still refuses; 0 + 3 accepts the sixth, which makes 1 + 3 and
// refuses the next.
TEST_F(ReceiverTest, FourImagesWaitAtMostAndSettlingFreesAPlace) {
  auto ids = fill_waiting_places();
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(std::set<std::uint64_t>(ids.begin(), ids.end()).size(), 4u);
  std::string fifth = next_loopback_host();
  EXPECT_EQ(transfer(fifth, png), 2);
  auto busy = error_for(fifth);
  ASSERT_TRUE(busy);
  EXPECT_EQ((*busy)["kind"], "busy");
  // A busy refusal carries its meaning in the kind alone; the error text is empty.
  EXPECT_EQ((*busy)["error"], "");

  // The pages now count the four themselves and settle the reservations: still full.
  ASSERT_TRUE(h.call("lan_set_pending", {{"n", 4}}).ok);
  for (auto id : ids) ASSERT_TRUE(h.call("lan_settle", {{"reservationId", id}}).ok);
  EXPECT_EQ(transfer(next_loopback_host(), png), 2);
  // The user accepted one: three wait, one place is free again.
  ASSERT_TRUE(h.call("lan_set_pending", {{"n", 3}}).ok);
  std::string sixth = next_loopback_host();
  EXPECT_EQ(transfer(sixth, png), 1);
  auto ev = wait_event("lan-incoming", [&](const Json& p) { return p["host"] == sixth; });
  ASSERT_TRUE(ev);
  // Ids keep growing after earlier ones are settled, so a settled id is not handed out again here.
  EXPECT_GT((*ev)["reservationId"].get<std::uint64_t>(), ids.back());
  EXPECT_EQ(transfer(next_loopback_host(), png), 2);
  h.call("lan_settle", {{"reservationId", (*ev)["reservationId"]}});
}

TEST_F(ReceiverTest, WaitingImagesKeepTheirPlacesAcrossAStopAndAStart) {
  auto ids = fill_waiting_places();
  ASSERT_EQ(ids.size(), 4u);
  ASSERT_TRUE(h.call("lan_stop").ok);
  // Waits for the threads of the first run to end, so the next start is tested without leftovers
  // from it.
  ASSERT_TRUE(state->wait_threads_ended(10s)) << state->live_threads();
  start();
  // The four images still wait for the user: the new run has no place to give.
  EXPECT_EQ(transfer(next_loopback_host(), png), 2);
  // Reservations of the earlier run are settled in the new one.
  for (auto id : ids) ASSERT_TRUE(h.call("lan_settle", {{"reservationId", id}}).ok);
  std::string host = next_loopback_host();
  EXPECT_EQ(transfer(host, png), 1);
  auto ev = wait_event("lan-incoming", [&](const Json& p) { return p["host"] == host; });
  ASSERT_TRUE(ev);
  EXPECT_GT((*ev)["reservationId"].get<std::uint64_t>(), ids.back()) << "ids are never given twice";
  h.call("lan_settle", {{"reservationId", (*ev)["reservationId"]}});
}

// The eight held connections stay open because each has sent only half of the magic and the
// receiver waits for the rest. The test has to finish its checks before the ten-second limit on
// silent peers drops them.
TEST_F(ReceiverTest, NinthSimultaneousConnectionIsClosedAtOnce) {
  std::vector<Fd> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(connect_from(next_loopback_host(), kPort));
    ASSERT_TRUE(send_all(held.back().get(), std::string_view("CR")));  // greeting not finished
  }
  // A connect succeeds as soon as the kernel completes the handshake, before the receiver has
  // counted it. Without this wait the ninth could be taken for one of the eight.
  ASSERT_TRUE(eventually([this] { return state->tables->connection_count.load() == 8; }, 5s));
  std::string ninth_host = next_loopback_host();
  Fd ninth = connect_from(ninth_host, kPort);
  // The ninth sends nothing, so the close cannot be an answer to its bytes.
  EXPECT_TRUE(closed_by_peer(ninth.get(), 2s));
  auto ev = error_for(ninth_host);
  ASSERT_TRUE(ev);
  EXPECT_EQ((*ev)["kind"], "busy");
  // The held ones are still being served.
  for (auto& f : held) EXPECT_FALSE(closed_by_peer(f.get(), 0ms));
  // Closing the client ends frees the eight slots; the transfer below shows that they can be used
  // again.
  held.clear();
  EXPECT_TRUE(eventually([this] { return state->tables->connection_count.load() == 0; }, 5s));
  EXPECT_EQ(transfer(next_loopback_host(), png), 1);
  for (auto& e : events("lan-incoming")) h.call("lan_settle", {{"reservationId", e.payload["reservationId"]}});
}

// The limits apply to the events for the pages and not to the log: two failures from one host give
// two log lines but one event.
TEST_F(ReceiverTest, ErrorEventsAreThrottledPerHostAndInNumber) {
  auto fail_from = [&](const std::string& host) {
    Fd c = connect_from(host, kPort);
    ASSERT_TRUE(send_all(c.get(), "CRVL" + be32(0)));
    EXPECT_TRUE(closed_by_peer(c.get(), 5s));
  };
  std::string host = next_loopback_host();
  testing::internal::CaptureStderr();
  fail_from(host);
  fail_from(host);
  EXPECT_TRUE(eventually([this] { return state->tables->connection_count.load() == 0; }, 5s));
  // Leaves time for a wrongly sent second event to arrive before the count is taken.
  std::this_thread::sleep_for(100ms);
  std::string err = testing::internal::GetCapturedStderr();
  std::string line = "[lan] " + host + ": failed header inválido\n";
  auto first = err.find(line);
  ASSERT_NE(first, std::string::npos) << err;
  // Searching from one past the first match finds the second copy of the same line.
  EXPECT_NE(err.find(line, first + 1), std::string::npos) << err;
  auto count_for = [&](const std::string& h) {
    int n = 0;
    for (auto& e : events("lan-error")) n += e.payload["host"] == h;
    return n;
  };
  EXPECT_EQ(count_for(host), 1);
  // 15 more hosts fill the table of 16; the 17th host gets no event.
  std::vector<std::string> hosts;
  // Together with the first host these make 17, so hosts[14] takes the sixteenth entry and
  // hosts[15] is the one left out.
  for (int i = 0; i < 16; ++i) hosts.push_back(next_loopback_host());
  for (auto& h17 : hosts) fail_from(h17);
  EXPECT_TRUE(eventually([this] { return state->tables->connection_count.load() == 0; }, 5s));
  // The 15 events that fit arrive first; only then is the missing 17th host's event telling.
  EXPECT_TRUE(eventually([&] {
    for (int i = 0; i < 15; ++i)
      if (count_for(hosts[i]) != 1) return false;
    return true;
  }, 5s));
  // Repeats the condition host by host, so that a timeout above is reported with the index that is
  // missing.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(count_for(hosts[i]), 1) << i;
  EXPECT_EQ(count_for(hosts[15]), 0);
}

TEST_F(ReceiverTest, StopDuringATransferEndsItWithinASecondWithoutReport) {
  std::string host = next_loopback_host();
  Fd c = connect_from(host, kPort);
  // The header promises 1048576 bytes and only 100000 follow, so the receiver is still waiting for
  // the body when the stop comes.
  ASSERT_TRUE(send_all(c.get(), frame(header_json("a.png", "x", 1 << 20), std::string(100000, 'x'))));
  ASSERT_TRUE(eventually([this] { return state->tables->connection_count.load() == 1; }, 2s));
  // Gives the receiver time to read what was sent and block in the body; the stop then has to
  // interrupt a waiting read.
  std::this_thread::sleep_for(200ms);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(h.call("lan_stop").ok);
  EXPECT_TRUE(closed_by_peer(c.get(), 3s));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
  EXPECT_TRUE(eventually([this] { return state->tables->connection_count.load() == 0; }, 3s));
  // A body cut short by the peer is reported as "failed"; one cut short by our own stop must not
  // be.
  EXPECT_FALSE(error_for(host, 300ms));
  EXPECT_TRUE(state->wait_threads_ended(2s));
}

TEST_F(ReceiverTest, PeerThatResetsBeforeTheReplyDoesNotHurtTheProgram) {
  // The whole frame, then an abortive close: the reply byte meets a reset connection.
  for (int i = 0; i < 3; ++i) {
    std::string host = next_loopback_host();
    Fd c = connect_from(host, kPort);
    ASSERT_TRUE(send_all(c.get(), frame(header_json("a.png", "x", png.size()), png)));
    // Linger on with a time of 0 makes the close send a reset instead of a normal end. Whether it
    // lands before or after the reply depends on timing, hence several rounds; three also stay
    // below the four places.
    linger lg{1, 0};
    setsockopt(c.get(), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    c.reset();
  }
  EXPECT_TRUE(eventually([this] { return state->tables->connection_count.load() == 0; }, 5s));
  // How many of the three images were accepted is not asserted; those that were give their places
  // back.
  for (auto& e : events("lan-incoming")) h.call("lan_settle", {{"reservationId", e.payload["reservationId"]}});
  // Still alive and still serving.
  h.call("lan_set_pending", {{"n", 0}});
  EXPECT_EQ(transfer(next_loopback_host(), png), 1);
  for (auto& e : events("lan-incoming")) h.call("lan_settle", {{"reservationId", e.payload["reservationId"]}});
}

TEST_F(ReceiverTest, RestartRightAfterATransferBindsAgain) {
  EXPECT_EQ(transfer(next_loopback_host(), png), 1);
  for (auto& e : events("lan-incoming")) h.call("lan_settle", {{"reservationId", e.payload["reservationId"]}});
  ASSERT_TRUE(h.call("lan_stop").ok);
  auto t0 = std::chrono::steady_clock::now();
  // Called directly rather than through start(), so that the answer and the time can be checked.
  // The connection just closed may still linger in the kernel on this port, and binding again must
  // neither fail nor wait for it to go.
  auto a = h.call("lan_start", {{"name", "otra vez"}});
  EXPECT_TRUE(a.ok) << a.error;
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1200ms);
  std::string host = next_loopback_host();
  EXPECT_EQ(transfer(host, png), 1);
  auto ev = wait_event("lan-incoming", [&](const Json& p) { return p["host"] == host; });
  ASSERT_TRUE(ev);
  h.call("lan_settle", {{"reservationId", (*ev)["reservationId"]}});
}

TEST_F(ReceiverTest, SilentConnectionIsDroppedAfterTenSeconds) {
  std::string host = next_loopback_host();
  Fd c = connect_from(host, kPort);
  auto t0 = std::chrono::steady_clock::now();
  testing::internal::CaptureStderr();
  // The wait is longer than the accepted range, so a late close is measured and fails on the upper
  // bound below.
  EXPECT_TRUE(closed_by_peer(c.get(), 15s));
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_TRUE(eventually([this] { return state->tables->connection_count.load() == 0; }, 3s));
  std::string err = testing::internal::GetCapturedStderr();
  // The lower bound allows half a second because the receiver's clock and this one do not start at
  // the same instant.
  EXPECT_GE(took, 9500ms);
  EXPECT_LT(took, 12s);
  EXPECT_NE(err.find("[lan] conexión de " + host + " descartada en silencio"), std::string::npos);
  EXPECT_TRUE(events("lan-error").empty());
}

}  // namespace
}  // namespace cvl::lan
