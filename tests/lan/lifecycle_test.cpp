// Starting and stopping the service, the device name, and the bookkeeping commands.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>
#include <thread>

#include "lan/commands.hpp"
#include "lan/protocol.hpp"
#include "lan/tables.hpp"
#include "lan_fixture.hpp"

namespace cvl::lan {
namespace {

using namespace std::chrono_literals;
using namespace lantest;

// The name the running service answers a hello with.
std::string name_in_hi() {
  Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Each probe uses a fresh address and a fresh id: the service announces an id at most once a
  // second and allows two live ids per address, so a reused pair could go unanswered.
  inet_pton(AF_INET, next_loopback_host().c_str(), &a.sin_addr);
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(49737);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  auto hello = build_lan_datagram("hello", "probe-" + std::to_string(std::rand()), "probe");
  ::sendto(fd.get(), hello.data(), hello.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  pollfd p{fd.get(), POLLIN, 0};
  // Returns a text instead of failing here, so that the caller's comparison prints what went
  // wrong.
  if (::poll(&p, 1, 3000) <= 0) return "<no answer>";
  char buf[2048];
  ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
  return Json::parse(std::string(buf, static_cast<std::size_t>(n)))["name"];
}

using LifecycleTest = ServiceTest;

TEST_F(LifecycleTest, BlankNameRunsAsEquipoAndASecondStartChangesNothing) {
  auto gen0 = state->generation->load();
  start("   ");
  EXPECT_TRUE(state->running.load());
  EXPECT_EQ(state->generation->load(), gen0 + 1);
  EXPECT_EQ(name_in_hi(), "Equipo");
  // A start while running succeeds with null, but the name it brings is dropped.
  auto again = h.call("lan_start", {{"name", "Otro"}});
  EXPECT_TRUE(again.ok);
  EXPECT_TRUE(again.value.is_null());
  EXPECT_EQ(state->generation->load(), gen0 + 1);
  EXPECT_EQ(name_in_hi(), "Equipo");
  // Stop and start under a new name: the new run binds within the retry window.
  EXPECT_TRUE(h.call("lan_stop").ok);
  EXPECT_FALSE(state->running.load());
  start(" Otro ");
  EXPECT_EQ(name_in_hi(), "Otro");
  // The first start, the stop and the last start add one each; the start made while running adds
  // none.
  EXPECT_EQ(state->generation->load(), gen0 + 3);
}

TEST_F(LifecycleTest, StopEndsEveryThreadAndWorksWhenStopped) {
  start();
  EXPECT_EQ(state->live_threads(), 2);  // discovery and accept
  auto gen = state->generation->load();
  auto a = h.call("lan_stop");
  EXPECT_TRUE(a.ok);
  EXPECT_TRUE(a.value.is_null());
  EXPECT_TRUE(state->wait_threads_ended(1500ms)) << state->live_threads();
  // Both sockets are released: anyone may bind the port again.
  Fd u(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(49737);
  // No SO_REUSEADDR is set on u, so this bind fails while the service still holds the UDP port.
  EXPECT_EQ(::bind(u.get(), reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  EXPECT_TRUE(h.call("lan_stop").ok);
  // The generation was read while the service ran, so both stops add one, the second although
  // nothing was running.
  EXPECT_EQ(state->generation->load(), gen + 2);
  EXPECT_FALSE(state->running.load());
}

TEST_F(LifecycleTest, PortHeldByAnotherProgramFailsAfterRetriesAndLeavesItStopped) {
  Fd u(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(49737);
  ASSERT_EQ(::bind(u.get(), reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  auto t0 = std::chrono::steady_clock::now();
  auto a = h.call("lan_start", {{"name", "x"}});
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "no se pudo abrir el puerto UDP 49737: Address already in use (os error 98)");
  // A single failed bind would return at once; the minimum time shows that the port was tried
  // again for a while.
  EXPECT_GE(took, 1150ms);
  EXPECT_FALSE(state->running.load());
  EXPECT_EQ(state->live_threads(), 0);
  // UDP is opened before TCP, so its port must be free again for the next start to get as far as
  // the TCP bind.
  u.reset();
  // The same for TCP; the UDP socket opened first is given back.
  Fd t(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_EQ(::bind(t.get(), reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ASSERT_EQ(::listen(t.get(), 1), 0);
  a = h.call("lan_start", {{"name", "x"}});
  EXPECT_EQ(a.error, "no se pudo abrir el puerto TCP 49737: Address already in use (os error 98)");
  EXPECT_FALSE(state->running.load());
  Fd u2(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  EXPECT_EQ(::bind(u2.get(), reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  // Both ports must be free before the last start, or it would fail like the two above.
  u2.reset();
  t.reset();
  // A later start tries anew.
  start();
  EXPECT_TRUE(state->running.load());
}

TEST_F(LifecycleTest, ArgumentErrorsComeFirstAndChangeNothing) {
  auto a = h.call("lan_start", Json::object());
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.error.find("`name`"), std::string::npos) << a.error;
  EXPECT_FALSE(state->running.load());
  a = h.call("lan_start", {{"name", 5}});
  EXPECT_FALSE(a.ok);
  EXPECT_FALSE(state->running.load());

  // The count is set to 2 first, so a bad call that stored something or reset the count to 0 would
  // show below.
  ASSERT_TRUE(h.call("lan_set_pending", {{"n", 2}}).ok);
  for (Json bad : {Json(-1), Json(1.5), Json("3"), Json(nullptr)}) {
    EXPECT_FALSE(h.call("lan_set_pending", {{"n", bad}}).ok) << bad;
  }
  EXPECT_EQ(state->tables->pending_count.load(), 2u);
  // A missing or negative id is an argument error, while a well-formed id that no slot has is
  // accepted.
  EXPECT_FALSE(h.call("lan_settle", Json::object()).ok);
  EXPECT_FALSE(h.call("lan_settle", {{"reservationId", -4}}).ok);
  EXPECT_TRUE(h.call("lan_settle", {{"reservationId", 123456}}).ok);  // unknown: nothing happens
}

// Two states (two program instances' worth) keep tables of their own: what the pages of one
// report waiting is no business of the other.
TEST(LanTablesPerState, TwoStatesShareNoCounter) {
  cvl::test::CommandHarness a, b;
  auto& sa = a.states.manage<LanState>();
  auto& sb = b.states.manage<LanState>();
  register_commands(a.dispatcher);
  register_commands(b.dispatcher);
  // With four places in each table, 4 pending leave a none, while b, with 0 pending, still grants
  // one.
  ASSERT_TRUE(a.call("lan_set_pending", {{"n", 4}}).ok);
  EXPECT_EQ(sa.tables->pending_count.load(), 4u);
  EXPECT_EQ(sb.tables->pending_count.load(), 0u);
  EXPECT_TRUE(sb.tables->reserve_pending_slot().has_value()) << "b has all its places";
  EXPECT_FALSE(sa.tables->reserve_pending_slot().has_value()) << "a is full";
}

TEST(LanDefaultName, FromUserThenUsernameElseMiEquipo) {
  // No LanState is managed here, so the command has to work without one.
  cvl::test::CommandHarness h;
  register_commands(h.dispatcher);
  // The environment belongs to the whole process, so the values are put back at the end for later
  // tests. They are copied because setenv may invalidate the pointer that getenv gave.
  std::optional<std::string> saved_user, saved_username;
  if (auto* v = std::getenv("USER")) saved_user = v;
  if (auto* v = std::getenv("USERNAME")) saved_username = v;
  // A null pointer means an unset variable, which differs from a blank one: a blank USER ends the
  // search and gives Mi equipo even when USERNAME is ana, while a USER that is not valid UTF-8 is
  // passed over for USERNAME.
  struct Case {
    const char* user;
    const char* username;
    std::string expect;
  } cases[] = {
      {"ana", "luis", "ana"},
      {"  ana\t", nullptr, "ana"},
      {"  ", "ana", "Mi equipo"},  // USER set (blank) wins over USERNAME
      {nullptr, " ana ", "ana"},
      {nullptr, nullptr, "Mi equipo"},
      {"", "", "Mi equipo"},
      {"\xFF\xFE", "luis", "luis"},  // USER not valid Unicode
  };
  for (const auto& c : cases) {
    c.user ? setenv("USER", c.user, 1) : unsetenv("USER");
    c.username ? setenv("USERNAME", c.username, 1) : unsetenv("USERNAME");
    auto a = h.call("lan_default_name");
    // EXPECT rather than ASSERT, so that a failing case does not leave the test before the
    // variables are restored.
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.value, c.expect) << (c.user ? c.user : "(unset)");
  }
  saved_user ? setenv("USER", saved_user->c_str(), 1) : unsetenv("USER");
  saved_username ? setenv("USERNAME", saved_username->c_str(), 1) : unsetenv("USERNAME");
}

}  // namespace
}  // namespace cvl::lan
