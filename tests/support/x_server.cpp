/*
 * Starts a private X server for tests, either Xvfb with one screen or Xorg with two dummy
 * monitors, and keeps an XCB connection to it. Both factories create a temporary directory, then
 * launch() forks the server, learns its display number through a pipe and calls connect().
 * Painting and synchronising use that connection, so they need a server that a factory returned
 * successfully. The destructor undoes it all, including a start that failed halfway.
 */
#include "support/x_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace cvl::test {
namespace {

namespace fs = std::filesystem;

// Returns at most the last 3000 bytes, and an empty string for a file that does not exist, so
// launch() can join both logs although Xvfb writes no Xorg.log.
std::string tail_of(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  return s.size() > 3000 ? s.substr(s.size() - 3000) : s;
}

// The pointers refer into `args`, which must outlive the result and stay unmodified while it is
// used.
std::vector<char*> c_argv(std::vector<std::string>& args) {
  std::vector<char*> out;
  for (auto& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

// Owns the XCB connection; disconnecting also makes the server destroy the windows painted through
// it.
struct XServer::Conn {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  std::vector<xcb_window_t> windows;
  ~Conn() {
    if (c) xcb_disconnect(c);
  }
};

Result<std::unique_ptr<XServer>> XServer::xvfb(std::uint32_t width, std::uint32_t height, int depth) {
  std::unique_ptr<XServer> x(new XServer);
  char tmpl[] = "/tmp/cvl-xvfb-XXXXXX";
  if (!mkdtemp(tmpl)) return fail("mkdtemp: " + last_os_error());
  x->dir_ = tmpl;
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  CVL_TRY_VOID(x->launch({"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}));
  x->monitors_ = {Rect{0, 0, width, height}};
  return x;
}

Result<std::unique_ptr<XServer>> XServer::dual_monitor() {
  std::unique_ptr<XServer> x(new XServer);
  char tmpl[] = "/tmp/cvl-xorg-XXXXXX";
  if (!mkdtemp(tmpl)) return fail("mkdtemp: " + last_os_error());
  x->dir_ = tmpl;
  // Left empty and passed as -configdir, in place of the usual directory of configuration
  // snippets.
  fs::create_directories(x->dir_ / "conf.d");
  // The dummy driver's configuration, shared with the end-to-end tests' Xorg, beside this file
  // in the source tree (the test programs and benchmarks that compile it run from the build).
  const fs::path conf = fs::path(__FILE__).parent_path() / "dummy-xorg.conf";
  std::error_code copied;
  fs::copy_file(conf, x->dir_ / "xorg.conf", copied);
  if (copied) return fail("copy " + conf.string() + ": " + copied.message());
  CVL_TRY_VOID(x->launch({"Xorg", "-config", (x->dir_ / "xorg.conf").string(), "-configdir",
                          (x->dir_ / "conf.d").string(), "-logfile", (x->dir_ / "Xorg.log").string(),
                          "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts"}));
  // The 1600x900 mode may already be known to the server; creating it again is refused, which
  // is fine.
  x->run({"xrandr", "--newmode", "1600x900", "118.25", "1600", "1696", "1856", "2112", "900", "903",
          "908", "934", "-hsync", "+vsync"});
  // Order matters: DUMMY1 can only switch to 1600x900 once the mode has been added to it. Its x
  // position of 1920 puts it directly right of the first monitor.
  const std::vector<std::vector<std::string>> steps = {
      {"xrandr", "--output", "DUMMY0", "--mode", "1920x1080", "--pos", "0x0", "--primary"},
      {"xrandr", "--addmode", "DUMMY1", "1600x900"},
      {"xrandr", "--output", "DUMMY1", "--mode", "1600x900", "--pos", "1920x0"},
  };
  for (const auto& s : steps) {
    if (x->run(s) != 0) return fail("xrandr failed: " + s[1] + " " + s[2]);
  }
  x->monitors_ = {Rect{0, 0, 1920, 1080}, Rect{1920, 0, 1600, 900}};
  return x;
}

// With -displayfd the server picks a free display number itself and writes it to the pipe once it
// is ready: "7" and a newline become ":7".
Status XServer::launch(std::vector<std::string> argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail("pipe: " + last_os_error());
  const int write_end = 200;  // a fixed number in the child, above anything in use
  argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(write_end)});
  const fs::path out_log = dir_ / "server.out";
  // Built before the fork because allocating memory is not allowed in the child.
  std::vector<char*> args = c_argv(argv);
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return fail("fork: " + last_os_error());
  if (pid == 0) {
    // Only async-signal-safe calls until exec. The server dies with the test program.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would ever come; a changed
    // parent id reveals that.
    if (getppid() != parent) _exit(127);
    // In its own process group the server is spared a Ctrl+C typed at the terminal.
    setpgid(0, 0);
    dup2(fds[1], write_end);  // dup2 clears close-on-exec on the copy
    int log = open(out_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    execvp(args[0], args.data());
    _exit(127);
  }
  // Stored before anything else can fail, so the destructor stops and reaps the server on the
  // error paths too.
  pid_ = pid;
  // With this copy open, the pipe would never report end of file if the server died, and the loop
  // would wait out its 30 seconds.
  close(fds[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The number may arrive in pieces, so only the newline completes it; each poll gets just the
  // time left.
  while (number.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    std::string log = tail_of(out_log) + tail_of(dir_ / "Xorg.log");
    return fail(argv[0] + " did not start: " + log);
  }
  number.resize(number.find('\n'));
  display_ = ":" + number;
  return connect();
}

Status XServer::connect() {
  auto conn = std::make_unique<Conn>();
  // Up to 50 attempts, 100 ms apart, give about 5 seconds. xcb_connect returns an object even on
  // failure, which must be disconnected to free it.
  for (int attempt = 0; attempt < 50; ++attempt) {
    conn->c = xcb_connect(display_.c_str(), nullptr);
    if (!xcb_connection_has_error(conn->c)) break;
    xcb_disconnect(conn->c);
    conn->c = nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!conn->c) return fail("cannot connect to " + display_);
  conn->screen = xcb_setup_roots_iterator(xcb_get_setup(conn->c)).data;
  conn_ = std::move(conn);
  return ok();
}

XServer::~XServer() {
  // The client goes first, then the server gets SIGTERM and about 5 seconds (100 checks of 50 ms)
  // before SIGKILL. The directory is removed last, since the server keeps its logs there.
  conn_.reset();
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Marks the child as reaped, so the fallback below cannot signal a process that has reused
        // its id.
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

void XServer::export_display() const { setenv("DISPLAY", display_.c_str(), 1); }

Result<std::uint32_t> XServer::paint(Rect r, std::uint32_t rgb) {
  xcb_connection_t* c = conn_->c;
  xcb_screen_t* s = conn_->screen;
  // The colour as a pixel of the root visual, whatever its depth: scale each channel into
  // its mask.
  xcb_visualtype_t* visual = nullptr;
  for (auto d = xcb_screen_allowed_depths_iterator(s); d.rem && !visual; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == s->root_visual) {
        visual = v.data;
        break;
      }
    }
  }
  if (!visual) return fail("no root visual");
  // Scales 0..255 to the width of the mask, rounding to nearest. For mask 0xF800 the shift is 11
  // and the maximum 31, so 128 gives (128 * 31 + 127) / 255 = 16, placed as 0x8000.
  auto place = [](std::uint32_t value8, std::uint32_t mask) -> std::uint32_t {
    if (mask == 0) return 0;
    int shift = __builtin_ctz(mask);
    std::uint32_t max = mask >> shift;
    return ((value8 * max + 127) / 255) << shift;
  };
  std::uint32_t pixel = place((rgb >> 16) & 0xFF, visual->red_mask) |
                        place((rgb >> 8) & 0xFF, visual->green_mask) |
                        place(rgb & 0xFF, visual->blue_mask);
  xcb_window_t w = xcb_generate_id(c);
  // Values must follow the bit order of the mask flags: background pixel, then override-redirect,
  // which keeps a window manager from moving or framing the window.
  std::uint32_t values[] = {pixel, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, static_cast<std::int16_t>(r.x),
                    static_cast<std::int16_t>(r.y), static_cast<std::uint16_t>(r.width),
                    static_cast<std::uint16_t>(r.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(c, w);
  conn_->windows.push_back(w);
  sync();
  return w;
}

Status XServer::paint_monitors(const std::vector<std::uint32_t>& colours) {
  // Surplus colours are ignored, and monitors without a colour stay unpainted.
  for (std::size_t i = 0; i < colours.size() && i < monitors_.size(); ++i) {
    CVL_TRY(paint(monitors_[i], colours[i]));
  }
  return ok();
}

// A round trip: the server handles a client's requests in order, so once this reply arrives the
// earlier ones have been processed. The reply itself is of no interest.
void XServer::sync() {
  free(xcb_get_input_focus_reply(conn_->c, xcb_get_input_focus(conn_->c), nullptr));
}

int XServer::run(const std::vector<std::string>& argv) const {
  std::vector<std::string> args = argv;
  std::vector<char*> a = c_argv(args);
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    // The inherited DISPLAY is removed, not just followed by a second one, because a lookup could
    // find the first.
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env_store.emplace_back(*e);
  }
  env_store.push_back("DISPLAY=" + display_);
  std::vector<char*> env = c_argv(env_store);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), env.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A program killed by a signal answers -1, the same as one that could not be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace cvl::test
