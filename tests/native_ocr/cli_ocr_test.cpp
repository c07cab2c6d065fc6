// `corvalinth capture --ocr` as a user runs it: the real executable reads the text shown on a
// private X server's screen.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <memory>

#include "native_ocr/screen_picture.hpp"
#include "native_ocr/text_render.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"

namespace cvl {
namespace {

namespace fs = std::filesystem;

using test::ProcessResult;

struct XcbDeleter {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// Shows an image on the whole screen while it lives.
class ScreenImage {
 public:
  ScreenImage(const std::string& display, const RgbaImage& image) { show(display, image); }

 private:
  void show(const std::string& display, const RgbaImage& image) {
    conn_.reset(xcb_connect(display.c_str(), nullptr));
    ASSERT_EQ(xcb_connection_has_error(conn_.get()), 0);
    xcb_connection_t* c = conn_.get();
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    ASSERT_EQ(screen->root_depth, 24);
    test::show_on_screen(c, screen, image);
  }
  std::unique_ptr<xcb_connection_t, XcbDeleter> conn_;
};

class CliOcr : public ::testing::Test {
 protected:
  ProcessResult run(std::vector<std::string> args, const std::string& display) {
    return test::run_program(CVL_CORVALINTH_EXE, std::move(args), display, dir_.path());
  }
  test::TempDir dir_{"cvl-cli-ocr"};
};

TEST_F(CliOcr, PrintsTheScreensTextAndANewline) {
  auto server = test::XServer::xvfb(1000, 300);
  ASSERT_TRUE(server.has_value()) << server.error();
  const std::vector<std::string> lines = {"Text shown on the primary monitor", "read by the command line"};
  ScreenImage shown((*server)->display(), test::render_lines(lines, 28, 1000));
  (*server)->sync();

  auto r = run({"capture", "--ocr"}, (*server)->display());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, lines[0] + "\n" + lines[1] + "\n");
  EXPECT_EQ(r.err, "");

  // With --out as well the text is printed and no file is written.
  auto both = run({"capture", "--out", "shot.png", "--ocr"}, (*server)->display());
  EXPECT_EQ(both.code, 0) << both.err;
  EXPECT_EQ(both.out, r.out);
  EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
}

// The libraries a process has mapped now ("" when it has ended).
std::string mapped_libraries(pid_t pid) {
  return test::read_file("/proc/" + std::to_string(pid) + "/maps");
}

bool maps_desktop_stack(const std::string& maps) {
  for (const char* lib : {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcore", "libsoup"}) {
    if (maps.find(lib) != std::string::npos) return true;
  }
  return false;
}

// Starts the executable with standard output on the write end of a pipe the test holds.
struct Running {
  pid_t pid = -1;
  int out = -1;  // read end
  ~Running() {
    if (out >= 0) close(out);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  int finish() {
    // Drains what is left, then reaps the process.
    char buf[65536];
    while (read(out, buf, sizeof buf) > 0) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

void start(Running& r, const std::vector<std::string>& args, const std::string& display,
           const fs::path& cwd) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // The smallest pipe: a screen's PNG fills it, so the capture waits in its write.
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, (cwd / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argv_s = {CVL_CORVALINTH_EXE};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s;
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with("DISPLAY=")) env_s.push_back(*e);
  }
  env_s.push_back("DISPLAY=" + display);
  std::vector<char*> env;
  for (auto& e : env_s) env.push_back(e.data());
  env.push_back(nullptr);
  ASSERT_EQ(posix_spawn(&r.pid, argv[0], &fa, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  r.out = fds[0];
}

TEST_F(CliOcr, CaptureRunsWithoutTheDesktopStack) {
  auto server = test::XServer::xvfb(1000, 300);
  ASSERT_TRUE(server.has_value()) << server.error();
  ScreenImage shown((*server)->display(),
                    test::render_lines({"A screen whose PNG is larger than a small pipe",
                                        "so the capture waits to write it"}, 28, 1000));
  (*server)->sync();

  {
    // "capture" with the PNG on standard output: it blocks on the full pipe, and its maps then
    // show what the whole capture loaded.
    Running r;
    start(r, {"capture"}, (*server)->display(), dir_.path());
    std::string maps;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pollfd p{r.out, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 30000), 1);  // the first bytes of the PNG are there
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    maps = mapped_libraries(r.pid);
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    EXPECT_NE(maps.find("libxcb"), std::string::npos) << maps;
    EXPECT_FALSE(maps_desktop_stack(maps)) << maps;
    EXPECT_EQ(maps.find("libtesseract"), std::string::npos);
    EXPECT_EQ(r.finish(), 0);
  }
  {
    // "capture --ocr": sampled while it runs, until the recogniser shows up in its maps.
    Running r;
    start(r, {"capture", "--ocr"}, (*server)->display(), dir_.path());
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen.find("libtesseract") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::string maps = mapped_libraries(r.pid);
      if (maps.empty()) break;  // ended
      seen += maps;
    }
    EXPECT_NE(seen.find("libtesseract"), std::string::npos);
    EXPECT_FALSE(maps_desktop_stack(seen));
    EXPECT_EQ(r.finish(), 0);
  }
}

TEST_F(CliOcr, AnEmptyScreenPrintsOnlyTheNewline) {
  auto server = test::XServer::xvfb(640, 200);
  ASSERT_TRUE(server.has_value()) << server.error();
  test::Canvas blank{.width = 640, .height = 200};
  ScreenImage shown((*server)->display(), test::render_canvas(blank));
  auto r = run({"capture", "--ocr"}, (*server)->display());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "\n");
}

}  // namespace
}  // namespace cvl
