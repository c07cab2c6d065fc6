// Two real instances of the service, each in a process of its own inside its own network
// namespace, joined by a veth pair: they find each other by broadcast and exchange a PNG.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "capture/data_url.hpp"
#include "imaging/decode.hpp"
#include "lan_fixture.hpp"

// Launches two copies of the instance tool, sends them calls over their standard input and checks
// the answers and events that come back on their standard output. SetUp builds two namespaces with
// a link between them, then starts one process in each. Answers and events share one line stream,
// so events read while waiting for an answer are stored and searched later. TearDown ends both
// processes before it deletes the namespaces.
extern char** environ;

namespace cvl::lan {
namespace {

using namespace std::chrono_literals;
using namespace lantest;

// True only for exit status 0. Output is thrown away, and the text goes through the shell
// unquoted, so names built into it must contain no spaces or shell characters.
bool sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// A running lan_instance_tool inside a named namespace.
class Instance {
 public:
  Instance(const std::string& netns) {
    // Socket pairs rather than pipes: writes to an instance that died are errors, not signals.
    int in[2], out[2];
    // The parent keeps in[1] and out[0]. SOCK_CLOEXEC keeps the original descriptors out of the
    // new program; a child holding a copy of in[1] would never see the end of its own input.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in), 0);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // These run in the child before the exec. The dup2 copies do not carry the close-on-exec flag,
    // so they alone survive as stdin and stdout.
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    std::string tool = CVL_LAN_INSTANCE_TOOL;
    std::vector<std::string> args = {"ip", "netns", "exec", netns, tool};
    // argv points into the strings of args, so args must stay alive and unchanged until the spawn
    // returns.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawnp(&pid_, "ip", &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = Fd(in[1]);
    from_ = Fd(out[0]);
  }
  // Asks the tool to quit, then looks for its exit 100 times at 50 ms intervals, about 5 s, before
  // killing it. Both ways end in a waitpid that collects the child, so no zombie is left.
  ~Instance() {
    if (pid_ <= 0) return;
    (void)send_all(to_.get(), std::string_view("{\"quit\":true}\n"));
    to_.reset();
    for (int i = 0; i < 100; ++i) {
      // With WNOHANG waitpid returns 0 while the child still runs, and its pid once it has been
      // collected.
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(50ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // Sends one call and waits for its answer (events seen meanwhile are kept).
  Json call(const std::string& name, const Json& args, std::chrono::milliseconds t = 60s) {
    // Answers carry no id, so calls must go one at a time: the first answer line read is taken as
    // the answer to this call.
    EXPECT_TRUE(send_all(to_.get(), Json({{"call", name}, {"args", args}}).dump() + "\n"));
    auto until = std::chrono::steady_clock::now() + t;
    while (std::chrono::steady_clock::now() < until) {
      auto line = next_line(until);
      if (!line) break;
      if (line->contains("answer")) return (*line)["answer"];
    }
    // A timeout, end of file or read error becomes an ordinary failed answer, so the caller's
    // check on "ok" fails instead of the test hanging.
    return {{"ok", false}, {"error", "no answer"}};
  }
  // Searches the stored events before reading more, so an event that arrived during an earlier
  // call still matches. Matches are not removed, and a second wait can return the same event.
  std::optional<Json> wait_event(const std::string& name, const std::function<bool(const Json&)>& pred,
                                 std::chrono::milliseconds t = 10s) {
    auto until = std::chrono::steady_clock::now() + t;
    for (;;) {
      for (auto& e : events_) {
        if (e["name"] == name && pred(e["payload"])) return e["payload"];
      }
      // The deadline is checked after the search, so an event already stored is found even when no
      // time is left.
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      if (!next_line(until)) return std::nullopt;
    }
  }

 private:
  // Returns one line, whatever its kind, and also stores it if it is an event. If one read brings
  // an event and an answer together, the first call returns the event and the next takes the
  // answer from buf_ without polling.
  std::optional<Json> next_line(std::chrono::steady_clock::time_point until) {
    for (;;) {
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        Json j = Json::parse(buf_.substr(0, nl));
        buf_.erase(0, nl + 1);
        if (j.contains("event")) events_.push_back(j["event"]);
        return j;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      // Less than 1 ms left is rounded down to 0 and counts as expired. A negative value must not
      // reach poll, which would take it as a wait without end.
      if (left.count() <= 0) return std::nullopt;
      pollfd p{from_.get(), POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char b[65536];
      ssize_t n = ::read(from_.get(), b, sizeof b);
      if (n <= 0) return std::nullopt;
      buf_.append(b, static_cast<std::size_t>(n));
    }
  }
  pid_t pid_ = -1;
  Fd to_, from_;
  std::string buf_;
  std::vector<Json> events_;
};

// GoogleTest runs TearDown even after a skip or a fatal failure in SetUp, so the two flags record
// which namespaces exist and need deleting.
class TwoInstancesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!in_private_netns()) GTEST_SKIP() << "needs network namespaces";
    static int counter = 0;
    // The pid separates parallel test processes and the counter separates tests within one
    // process.
    std::string tag = std::to_string(::getpid()) + "-" + std::to_string(counter++);
    ns_a_ = "cvl-lan-a-" + tag;
    ns_b_ = "cvl-lan-b-" + tag;
    if (!sh("ip netns add " + ns_a_)) GTEST_SKIP() << "cannot make network namespaces here";
    made_a_ = true;
    ASSERT_TRUE(sh("ip netns add " + ns_b_));
    made_b_ = true;
    // Linux allows 15 characters in an interface name, so the pid is cut to five digits: pid
    // 1234567 in the first test gives "cva34567x1".
    std::string va = "cva" + std::to_string(::getpid() % 100000) + "x" + std::to_string(counter);
    std::string vb = "cvb" + std::to_string(::getpid() % 100000) + "x" + std::to_string(counter);
    ASSERT_TRUE(sh("ip link add " + va + " netns " + ns_a_ + " type veth peer name " + vb +
                   " netns " + ns_b_));
    for (auto [ns, dev, addr] : {std::tuple{ns_a_, va, std::string("10.213.0.1/24")},
                                 std::tuple{ns_b_, vb, std::string("10.213.0.2/24")}}) {
      ASSERT_TRUE(sh("ip -n " + ns + " link set lo up"));
      ASSERT_TRUE(sh("ip -n " + ns + " link set " + dev + " up"));
      ASSERT_TRUE(sh("ip -n " + ns + " addr add " + addr + " dev " + dev));
      ASSERT_TRUE(sh("ip -n " + ns + " route add default dev " + dev));
    }
    // Started last, so each process finds its interface up and addressed.
    a_.emplace(ns_a_);
    b_.emplace(ns_b_);
  }
  void TearDown() override {
    // A namespace lives on while a process runs in it, even after its name is deleted, so the
    // instances go first.
    a_.reset();
    b_.reset();
    if (made_a_) sh("ip netns del " + ns_a_);
    if (made_b_) sh("ip netns del " + ns_b_);
  }
  std::string ns_a_, ns_b_;
  bool made_a_ = false, made_b_ = false;
  std::optional<Instance> a_, b_;
};

TEST_F(TwoInstancesTest, FindEachOtherAndExchangeAPng) {
  auto ra = a_->call("lan_start", {{"name", "Instancia A"}});
  ASSERT_TRUE(ra["ok"]) << ra;
  // The spaces are deliberate: A must later see this name without them.
  auto rb = b_->call("lan_start", {{"name", " Instancia B "}});
  ASSERT_TRUE(rb["ok"]) << rb;

  // B's first hello reaches A (event); A's answer or its own hello reaches B.
  auto at_a = a_->wait_event("lan-peer", [](const Json& p) { return p["host"] == "10.213.0.2"; });
  ASSERT_TRUE(at_a);
  EXPECT_EQ((*at_a)["name"], "Instancia B");
  EXPECT_EQ((*at_a)["port"], 49737);
  auto at_b = b_->wait_event("lan-peer", [](const Json& p) { return p["host"] == "10.213.0.1"; });
  ASSERT_TRUE(at_b);
  EXPECT_EQ((*at_b)["name"], "Instancia A");
  EXPECT_NE((*at_a)["id"], (*at_b)["id"]);

  // B sends a capture to A.
  auto img = test_image(120, 80);
  auto png = png_bytes(img);
  std::string url = std::string(capture::kPngDataUrlPrefix) +
      capture::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
  // This sender name differs from the one B started with. A must report this one as "from" and the
  // announced one as "knownName".
  auto sent = b_->call("lan_send", {{"name", "Portátil de B"}, {"host", "10.213.0.1"},
                                    {"filename", "captura-2026.png"}, {"dataUrl", url}});
  EXPECT_TRUE(sent["ok"]) << sent;
  EXPECT_TRUE(sent["value"].is_null());
  auto in = a_->wait_event("lan-incoming", [](const Json&) { return true; });
  ASSERT_TRUE(in);
  EXPECT_EQ((*in)["from"], "Portátil de B");
  EXPECT_EQ((*in)["host"], "10.213.0.2");
  EXPECT_EQ((*in)["knownName"], "Instancia B");
  EXPECT_EQ((*in)["filename"], "captura-2026.png");
  EXPECT_EQ((*in)["size"], png.size());
  auto back = capture::decode_png_data_url((*in)["dataUrl"].get<std::string>());
  ASSERT_TRUE(back);
  auto decoded = imaging::decode_image_limited(*back);
  ASSERT_TRUE(decoded);
  // PNG is lossless, so the pixels must survive the trip through PNG, base64 and back exactly.
  EXPECT_EQ(decoded->pixels, img.pixels);
  EXPECT_TRUE(a_->call("lan_settle", {{"reservationId", (*in)["reservationId"]}})["ok"]);

  // With four images waiting in A's interface, B is told so.
  EXPECT_TRUE(a_->call("lan_set_pending", {{"n", 4}})["ok"]);
  auto busy = b_->call("lan_send", {{"name", "B"}, {"host", "10.213.0.1"}, {"filename", "x.png"},
                                    {"dataUrl", url}});
  EXPECT_FALSE(busy["ok"]);
  EXPECT_EQ(busy["error"], std::string(
      "el receptor ya tiene varias imágenes esperando que las acepten. Probá de nuevo en un momento."));
}

}  // namespace
}  // namespace cvl::lan
