// The pure rules: names, signatures, headers, datagrams, address parsing, and the tables'
// time rules with chosen instants.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <csignal>

#include "lan/net.hpp"
#include "lan/protocol.hpp"
#include "lan/tables.hpp"
#include "lan/text.hpp"
#include "lan_fixture.hpp"

namespace cvl::lan {
namespace {

using namespace std::chrono_literals;

// Both kinds of slash separate, whatever the platform: a/b\c.png gives c.png. An empty last part,
// "." and ".." give captura.png. The trimming covers Unicode blanks such as U+00A0 and U+3000, and
// characters like : * ? stay as they are.
TEST(LanFileName, IsTheLastComponentTrimmedWithCapturaForNothing) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"foto.png", "foto.png"},
      {"..\\..\\foto.png ", "foto.png"},
      {"../../etc/passwd", "passwd"},
      {"a/b\\c.png", "c.png"},
      {"..", "captura.png"},
      {".", "captura.png"},
      {"", "captura.png"},
      {"  \t ", "captura.png"},
      {"dir/", "captura.png"},
      {"dir/..", "captura.png"},
      {"\xC2\xA0nombre con espacios.png\xE3\x80\x80", "nombre con espacios.png"},
      {"captura:1*?.png", "captura:1*?.png"},
      {"ñandú.png", "ñandú.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_lan_filename(c.in), c.out) << c.in;
}

TEST(LanSniff, AcceptsTheFiveSignaturesOnly) {
  using namespace std::string_literals;
  auto b = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  // Cases with NUL bytes use the s suffix, which keeps the full length of the literal. Without it
  // the string would stop at the first NUL and leave just "RIFF" to be tested.
  struct Case {
    std::string bytes;
    bool ok;
  } cases[] = {
      {"\x89PNG", true},
      {"\x89PN", false},
      {"\xFF\xD8\xFF", true},
      {"\xFF\xD8", false},
      {"GIF8", true},
      {"GIF", false},
      {"BM", true},
      {"B", false},
      {"RIFF\0\0\0\0WEBPx"s, true},
      {"RIFF\0\0\0\0WEBP"s, false},  // exactly 12 bytes: needs more
      {"RIFF\0\0\0\0WAVEx"s, false},
      {"II*\0\x08\0\0\0"s, false},  // TIFF is not among them
      {"MM\0*"s, false},
      {"hola", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_image_kind(b(c.bytes)), c.ok) << c.bytes;
}

// 25 MiB is 25 × 1024 × 1024 = 26214400, and the limit itself is allowed. 1000.0 and 1e3 are whole
// numbers but written as floating point, so they are refused, as is 2^64, which no longer fits the
// 64-bit size.
TEST(LanHeader, SizeMustBeAPlainIntegerFromOneTo25MiB) {
  struct Case {
    std::string json;
    std::optional<std::uint64_t> size;
  } cases[] = {
      {R"({"size":1})", 1},
      {R"({"size":26214400})", 26214400},
      {R"({"size":26214401})", std::nullopt},
      {R"({"size":0})", std::nullopt},
      {R"({"size":-5})", std::nullopt},
      {R"({"size":1000.0})", std::nullopt},
      {R"({"size":1e3})", std::nullopt},
      {R"({"size":"1000"})", std::nullopt},
      {R"({"size":null})", std::nullopt},
      {R"({"size":18446744073709551616})", std::nullopt},
      {R"({"name":"x"})", std::nullopt},
      {R"([{"size":1}])", std::nullopt},
      {R"(5)", std::nullopt},
  };
  for (const auto& c : cases) {
    auto j = parse_header_json(c.json);
    // Every case is valid JSON, down to the bare 5, so a refusal has to come from header_size and
    // not from the parser.
    ASSERT_TRUE(j) << c.json;
    EXPECT_EQ(header_size(*j), c.size) << c.json;
  }
  EXPECT_EQ(bad_size_text(), "tamaño inválido o supera el límite (25 MB)");
}

TEST(LanHeader, NameAndFilenameDefaults) {
  auto f = read_header_fields(Json::parse(R"({"size":3})"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->name, "Equipo");
  EXPECT_EQ(f->filename, "captura.png");
  // An empty name is kept, since only a missing or non-string one takes the default; the filename
  // 7 has the wrong type and does.
  f = read_header_fields(Json::parse(R"({"size":3,"name":"","filename":7})"));
  EXPECT_EQ(f->name, "");
  EXPECT_EQ(f->filename, "captura.png");
  f = read_header_fields(Json::parse(R"({"size":3,"name":5,"filename":"x/..\\y.png","v":9})"));
  EXPECT_EQ(f->name, "Equipo");
  EXPECT_EQ(f->filename, "y.png");
}

TEST(LanHeader, InvalidJsonGivesTheReadersTextWithItsPosition) {
  auto r = parse_header_json("{\"size\":\n  x}");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find(" at line 2 column 3"), std::string::npos) << r.error();
  EXPECT_EQ(r.error().find("json.exception"), std::string::npos) << r.error();
  // The text quotes the peer's bytes; it stays valid UTF-8 for the event that carries it.
  for (std::string bad : {"{\"name\":\"\xFF\xFE\"}", "\xC3{", "{\"a\":1}\xE2\x82"}) {
    auto e = parse_header_json(bad);
    ASSERT_FALSE(e);
    EXPECT_TRUE(is_valid_utf8(e.error())) << e.error();
  }
  // The explicit length of 19 covers 10 bytes of JSON, the NUL and 8 more. Without it the string
  // would end at the NUL and parse as a complete header.
  auto nul = parse_header_json(std::string("{\"size\":3}\0trailing", 19));
  ASSERT_FALSE(nul) << "a NUL byte is refused before parsing";
  EXPECT_EQ(nul.error(), "JSON text holds a NUL byte");
}

TEST(LanHeader, SenderWritesItsKeysInOrderCompact) {
  EXPECT_EQ(build_transfer_header("../a b.png ", "Ana \"P\"", 42),
            R"({"filename":"a b.png","name":"Ana \"P\"","size":42,"v":1})");
}

TEST(LanDatagram, BuildsCompactSortedAndReadsWhatItNeeds) {
  EXPECT_EQ(build_lan_datagram("hello", "12-34", "Sala \"B\""),
            R"({"id":"12-34","name":"Sala \"B\"","t":"hello","v":1})");
  // What a datagram must have is an id that is a non-empty string. A name that is missing or not a
  // string becomes Equipo while an empty one stays, and a missing or non-string t still leaves the
  // datagram accepted.
  struct Case {
    std::string bytes;
    bool accepted;
    std::string name;
    std::optional<std::string> t;
  } cases[] = {
      {R"({"id":"a","t":"hello"})", true, "Equipo", "hello"},
      {R"({"id":"a","name":"","t":"hi"})", true, "", "hi"},
      {R"({"id":"a","name":3})", true, "Equipo", std::nullopt},
      {R"({"id":"a","name":"x","t":5,"v":"z","extra":[1]})", true, "x", std::nullopt},
      {R"({"id":""})", false, "", std::nullopt},
      {R"({"id":12})", false, "", std::nullopt},
      {R"({"name":"x"})", false, "", std::nullopt},
      {R"(["id","a"])", false, "", std::nullopt},
      {"", false, "", std::nullopt},
      {"{\"id\":\"a\"", false, "", std::nullopt},
      // The JSON reader stops at a NUL: what follows it must not pass unseen.
      {std::string("{\"id\":\"a\"}\0{\"x\":", 16), false, "", std::nullopt},
      {std::string("{\"id\":\"a\0b\"}", 12), false, "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto d = parse_lan_datagram(c.bytes);
    ASSERT_EQ(d.has_value(), c.accepted) << c.bytes;
    if (!d) continue;
    EXPECT_EQ(d->name, c.name) << c.bytes;
    EXPECT_EQ(d->t, c.t) << c.bytes;
  }
}

// The ending must match with its dot and in lower case, so "dev" and "x.Dev" get the normal port.
TEST(LanPort, DevIdentifiersUse49736) {
  EXPECT_EQ(lan_port_for("com.corvalinth.screencapture"), 49737);
  EXPECT_EQ(lan_port_for("com.corvalinth.screencapture.dev"), 49736);
  EXPECT_EQ(lan_port_for(".dev"), 49736);
  EXPECT_EQ(lan_port_for("dev"), 49737);
  EXPECT_EQ(lan_port_for("x.Dev"), 49737);
}

TEST(LanInstanceId, IsPidDashNanoseconds) {
  auto id = make_instance_id();
  auto dash = id.find('-');
  ASSERT_NE(dash, std::string::npos);
  EXPECT_EQ(id.substr(0, dash), std::to_string(::getpid()));
  auto ns = id.substr(dash + 1);
  EXPECT_GE(ns.size(), 19u);  // any time after 2001
  EXPECT_EQ(ns.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_NE(make_instance_id(), id);
}

TEST(LanText, TrimsUnicodeWhiteSpaceAndChecksUtf8) {
  EXPECT_EQ(trim_white_space("  ana \n"), "ana");
  // The literal is split because a hex escape takes in all the hex digits that follow, and the
  // first letter of ana is one.
  EXPECT_EQ(trim_white_space("\xE2\x80\x83" "ana b\xC2\x85"), "ana b");
  EXPECT_EQ(trim_white_space("\t\r "), "");
  EXPECT_TRUE(is_valid_utf8("año"));
  EXPECT_FALSE(is_valid_utf8("a\xFF"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate
}

TEST(LanAddress, OnlyNumericAddressesWithTheirPort) {
  // IPv4 needs four decimal parts without leading zeros; IPv6 needs brackets and takes a scope
  // only as a number. Port 0 passes and 65536 is one too many. Host names are refused.
  struct Case {
    std::string text;
    bool ok;
    int family;
  } cases[] = {
      {"127.0.0.1:49737", true, AF_INET},
      {"192.168.1.20:0", true, AF_INET},
      {"[::1]:49737", true, AF_INET6},
      {"[fe80::1%2]:49737", true, AF_INET6},
      {"[fe80::1%eth0]:49737", false, 0},
      {"[fe80::1%]:49737", false, 0},
      {"fe80::1:49737", false, 0},
      {"::1:49737", false, 0},
      {"127.1:49737", false, 0},
      {"0x7f.0.0.1:49737", false, 0},
      {"127.0.0.01:49737", false, 0},
      {"localhost:49737", false, 0},
      {"mi-equipo:49737", false, 0},
      {"127.0.0.1:80:49737", false, 0},
      {"[127.0.0.1]:49737", false, 0},
      {" 127.0.0.1:49737", false, 0},
      {":49737", false, 0},
      {"[::1]:", false, 0},
      {"127.0.0.1:65536", false, 0},
  };
  for (const auto& c : cases) {
    auto a = parse_socket_address(c.text);
    ASSERT_EQ(a.has_value(), c.ok) << c.text;
    if (a) EXPECT_EQ(a->ss.ss_family, c.family) << c.text;
  }
  auto z = parse_socket_address("[fe80::1%7]:5");
  ASSERT_TRUE(z);
  // The scope id is kept in host byte order while the port is in network order, so just the port
  // goes through ntohs.
  EXPECT_EQ(reinterpret_cast<sockaddr_in6&>(z->ss).sin6_scope_id, 7u);
  EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in6&>(z->ss).sin6_port), 5);
}

TEST(LanSocket, WritingToAPeerThatLeftIsAnErrorNotASignal) {
  // Without MSG_NOSIGNAL the second write here would end the test program with SIGPIPE.
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  Fd a(sv[0]);
  ::close(sv[1]);
  // On a local socket pair the close is seen at once, so the first write already fails with EPIPE;
  // over TCP a first write could still succeed.
  auto first = send_all(a.get(), std::string_view("hola"));
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "Broken pipe (os error 32)");
  EXPECT_FALSE(send_all(a.get(), std::string_view("otra vez")));
}

// ---- tables with chosen instants -----------------------------------------------------------

IpAddr v4(std::uint8_t last) {
  IpAddr a;
  a.bytes[0] = 10, a.bytes[3] = last;
  return a;
}

TEST(LanSlots, FourWaitingIncludingThosePendingInTheInterface) {
  PendingSlots slots;
  std::atomic<std::uint64_t> next{1};
  auto t0 = Clock::now();
  EXPECT_EQ(slots.reserve(0, next, t0), 1u);
  EXPECT_EQ(slots.reserve(0, next, t0), 2u);
  // 1 pending and 2 slots make 3, below the limit of 4, so this is granted; the next call finds 1
  // + 3 and is refused.
  EXPECT_EQ(slots.reserve(1, next, t0), 3u);
  EXPECT_EQ(slots.reserve(1, next, t0), std::nullopt);  // 1 pending + 3 slots
  EXPECT_EQ(slots.reserve(0, next, t0), 4u);
  EXPECT_EQ(slots.reserve(0, next, t0), std::nullopt);
  slots.release(2);
  slots.release(99);  // unknown ids change nothing
  // Slot 2 is free again but its number is not reused, and the two refused calls took no id, so
  // the next one is 5.
  EXPECT_EQ(slots.reserve(0, next, t0), 5u);
  // Slots expire 60 s after they were granted; ids are never reused.
  EXPECT_EQ(slots.reserve(0, next, t0 + 59s), std::nullopt);
  // The four live slots all date from t0 and lapse together at exactly 60 s, which leaves just the
  // new one.
  EXPECT_EQ(slots.reserve(0, next, t0 + 60s), 6u);
  EXPECT_EQ(slots.size(), 1u);
  // With 3 pending in the interface one more is granted; a huge count never wraps around.
  PendingSlots other;
  EXPECT_TRUE(other.reserve(3, next, t0));
  EXPECT_FALSE(other.reserve(3, next, t0));
  PendingSlots huge;
  EXPECT_FALSE(huge.reserve(std::numeric_limits<std::size_t>::max(), next, t0));
}

TEST(LanThrottle, OneEventPerHostEveryFiveSecondsAndSixteenHosts) {
  ErrorThrottle th;
  auto t0 = Clock::now();
  EXPECT_TRUE(th.admit("10.0.0.1", t0));
  EXPECT_FALSE(th.admit("10.0.0.1", t0 + 4900ms));
  EXPECT_TRUE(th.admit("10.0.0.1", t0 + 5s));
  ErrorThrottle many;
  for (int i = 1; i <= 16; ++i) EXPECT_TRUE(many.admit("10.0.1." + std::to_string(i), t0)) << i;
  // A host not seen before is refused because the 16 entries are still fresh; at 5 s they have
  // lapsed and make room.
  EXPECT_FALSE(many.admit("10.0.1.17", t0 + 1s));
  EXPECT_TRUE(many.admit("10.0.1.17", t0 + 5s));
}

TEST(LanPeerNames, FreshForFifteenSecondsOnePerAddress) {
  PeerNames names;
  auto t0 = Clock::now();
  names.heard(v4(1), "Sala", t0);
  names.heard(v4(1), "Sala 2", t0 + 1s);
  EXPECT_EQ(names.known(v4(1), t0 + 2s), "Sala 2");
  // The address was last heard at 1 s, so at 16 s its name is exactly 15 s old and already counts
  // as stale.
  EXPECT_EQ(names.known(v4(1), t0 + 16s), std::nullopt);
  EXPECT_EQ(names.known(v4(2), t0 + 2s), std::nullopt);
  // At most 64: the oldest leaves first.
  PeerNames full;
  // All 65 share one instant, so with equal ages the first one heard, 0, is the one to leave.
  for (int i = 0; i < 65; ++i) full.heard(v4(static_cast<std::uint8_t>(i)), std::to_string(i), t0);
  EXPECT_EQ(full.known(v4(0), t0), std::nullopt);
  EXPECT_EQ(full.known(v4(1), t0), "1");
  EXPECT_EQ(full.known(v4(64), t0), "64");
}

TEST(LanAnnounced, OneEventPerIdPerSecond) {
  AnnouncedPeers t;
  auto t0 = Clock::now();
  EXPECT_TRUE(t.decide("a", v4(1), t0));
  EXPECT_FALSE(t.decide("a", v4(1), t0 + 400ms));
  EXPECT_TRUE(t.decide("a", v4(1), t0 + 1100ms));
}

TEST(LanAnnounced, TwoLiveIdsHoldAnAddress) {
  AnnouncedPeers t;
  auto t0 = Clock::now();
  EXPECT_TRUE(t.decide("a", v4(1), t0));
  EXPECT_TRUE(t.decide("b", v4(1), t0 + 1s));
  EXPECT_FALSE(t.decide("c", v4(1), t0 + 2s));
  EXPECT_TRUE(t.decide("b", v4(1), t0 + 10s));  // b stays live, a falls silent
  // Last heard at 0 s, a is one second short of lapsing here; b was renewed at 10 s and keeps its
  // place when c takes the other.
  EXPECT_FALSE(t.decide("c", v4(1), t0 + 14s));
  EXPECT_TRUE(t.decide("c", v4(1), t0 + 15s));  // a silent for 15 s
}

TEST(LanAnnounced, AnIdMovesOnlyAfterFifteenSecondsOfSilence) {
  AnnouncedPeers t;
  auto t0 = Clock::now();
  EXPECT_TRUE(t.decide("a", v4(1), t0));
  EXPECT_FALSE(t.decide("a", v4(2), t0 + 5s));
  EXPECT_TRUE(t.decide("a", v4(2), t0 + 20s));  // moved: event at once
  EXPECT_FALSE(t.decide("a", v4(1), t0 + 21s));
  // A move that would make a third live id at the new address is refused.
  AnnouncedPeers u;
  EXPECT_TRUE(u.decide("x", v4(9), t0));
  EXPECT_TRUE(u.decide("a", v4(1), t0));
  EXPECT_TRUE(u.decide("b", v4(1), t0 + 16s));
  EXPECT_TRUE(u.decide("c", v4(1), t0 + 16s));
  // After 17 s of silence x could move, but b and c hold both places at the new address; a had
  // lapsed by 16 s, which let c in.
  EXPECT_FALSE(u.decide("x", v4(1), t0 + 17s));
}

TEST(LanAnnounced, ThirtyTwoIdsAtATime) {
  AnnouncedPeers t;
  auto t0 = Clock::now();
  int granted = 0;
  for (int i = 0; i < 33; ++i) {
    // Two ids share each address (i / 2), so the limit per address is never what refuses. Steps of
    // 10 ms put the first 32 within 310 ms, so none has lapsed when the last one comes.
    if (t.decide("id" + std::to_string(i), v4(static_cast<std::uint8_t>(i / 2)), t0 + 10ms * i)) {
      ++granted;
    } else {
      EXPECT_EQ(i, 32);
    }
  }
  EXPECT_EQ(granted, 32);
  // Once some have fallen silent for 15 s, the table makes room.
  EXPECT_TRUE(t.decide("late", v4(200), t0 + 16s));
  // The newest of the old entries dates from 310 ms, so at 16 s all 32 have been silent for more
  // than 15 s and are gone.
  EXPECT_EQ(t.size(), 1u);
}

TEST(LanAnnounced, AnInstantInTheFutureCountsAsFresh) {
  AnnouncedPeers t;
  auto t0 = Clock::now();
  EXPECT_TRUE(t.decide("a", v4(1), t0 + 10s));
  // The elapsed time is -10 s and has to compare as less than 1 s; the next call does the same
  // with -9 s against the 15 s limit.
  EXPECT_FALSE(t.decide("a", v4(1), t0));       // last emission lies ahead: under 1 s
  EXPECT_FALSE(t.decide("a", v4(2), t0 + 1s));  // still live at its address
}

}  // namespace
}  // namespace cvl::lan
