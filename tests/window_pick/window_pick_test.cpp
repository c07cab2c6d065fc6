// The window pick and window capture on a private Xvfb, with openbox as the window manager
// (decorations, _NET_CLIENT_LIST, _NET_FRAME_EXTENTS) unless a test wants a bare server. The
// picked windows belong to helper processes; clicks and keys come from xdotool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "capture/data_url.hpp"
#include "imaging/decode.hpp"
#include "support/async_call.hpp"
#include "support/command_harness.hpp"
#include "support/x_server.hpp"
#include "platform/window_capture.hpp"
#include "platform/window_pick.hpp"
#include "window_pick/commands.hpp"

namespace cvl::window_pick {
namespace {

using namespace std::chrono_literals;
using namespace platform;
using test::XServer;

// A child process with a pipe to its stdin and, when asked, one from its stdout.
class Child {
 public:
  // Starts argv[0], looked up in PATH. The pipes are close-on-exec so that children started later
  // don't inherit them: a copy of the stdin write end held elsewhere would keep this child from
  // seeing end of file when the destructor closes it.
  Child(std::vector<std::string> argv, bool read_stdout) {
    int in[2], out[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (read_stdout && pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<char*> args;
    // The pointers refer to argv's own strings, so argv must stay unchanged until the exec. The
    // list ends with a null pointer, as execvp requires.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Kills the child if the test dies without running destructors. Linux ties this signal to
      // the thread that forked, so a Child should be created on a thread that outlives it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // If the parent died before prctl took effect, no signal would come; a changed parent id
      // reveals that case.
      if (getppid() != parent) _exit(127);
      // Descriptors made by dup2 don't carry the close-on-exec flag, so 0, 1 and 2 survive the
      // exec while the originals close.
      dup2(in[0], 0);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(read_stdout ? out[1] : devnull, 1);
      dup2(devnull, 2);
      execvp(args[0], args.data());
      // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers copied
      // from the test process.
      _exit(127);
    }
    // The parent drops the child's ends. If it kept the write end of stdout, line() would never
    // see end of file after the child exits.
    close(in[0]);
    stdin_ = in[1];
    if (read_stdout) {
      close(out[1]);
      stdout_ = out[0];
    }
  }
  // Closing stdin asks a helper window to end by itself, and SIGTERM covers programs that don't
  // watch stdin. The wait has no time limit and reaps the process, so it is gone when the
  // destructor returns.
  ~Child() {
    if (stdin_ >= 0) close(stdin_);
    if (stdout_ >= 0) close(stdout_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line of its stdout, or nothing within the time.
  std::optional<std::string> line(std::chrono::milliseconds timeout) {
    // One deadline covers the whole call, so output that arrives in small pieces can't restart the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // The buffer is searched before polling because one read may bring several lines. With
      // "press 1\nrelease 1\n", the second call answers from the buffer although the pipe is
      // already empty.
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) return std::nullopt;
      char buf[256];
      ssize_t n = read(stdout_, buf, sizeof buf);
      // End of file and read errors give the same answer as a timeout. An unfinished line stays in
      // the buffer.
      if (n <= 0) return std::nullopt;
      buffer_.append(buf, std::size_t(n));
    }
  }

 private:
  // -1 marks what was never started or opened, and the destructor skips it.
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
  std::string buffer_;
};

struct Colour {
  std::uint8_t r, g, b;
};

// One helper window in its own process.
struct Helper {
  std::unique_ptr<Child> process;
  // Stays 0 when the helper didn't report itself ready in time.
  std::uint32_t window = 0;
};

// A private screen for one test, with its own connection for asking the server questions. The
// constructor may stop early, so check error through REQUIRE_DESKTOP before using anything else.
// Member order matters on the way out: the connection closes first, then wm_ is destroyed, and
// server last, so the window manager ends before the display it runs on.
class Desktop {
 public:
  explicit Desktop(bool window_manager) {
    auto x = XServer::xvfb(1024, 768);
    if (!x) {
      error = x.error();
      return;
    }
    server = std::move(*x);
    // Must come before any child starts: the window manager and the helpers find this server
    // through DISPLAY.
    server->export_display();
    conn_ = xcb_connect(server->display().c_str(), nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    if (window_manager) {
      wm_ = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"}, false);
      // Ready once it manages a probe window (it advertises itself on the root earlier than that).
      xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
      xcb_window_t probe = xcb_generate_id(conn_);
      xcb_create_window(conn_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 10, 10, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, 0, nullptr);
      xcb_map_window(conn_, probe);
      xcb_flush(conn_);
      const auto start = std::chrono::steady_clock::now();
      bool managed = false;
      // Polls every 25 ms for at most 60 seconds; a missing property reads as an empty list and
      // simply means another round.
      while (!managed && std::chrono::steady_clock::now() - start < 60s) {
        auto list = property32(root_, "_NET_CLIENT_LIST");
        managed = std::find(list.begin(), list.end(), probe) != list.end();
        if (!managed) std::this_thread::sleep_for(25ms);
      }
      // The probe goes away even on failure, so it can't appear in a test's window list or under a
      // click.
      xcb_destroy_window(conn_, probe);
      xcb_flush(conn_);
      if (!managed) error = "openbox did not start";
    }
  }
  ~Desktop() {
    if (conn_) xcb_disconnect(conn_);
  }

  xcb_atom_t atom(const char* name) {
    // The 0 asks the server to create the atom if it doesn't exist yet, so NONE comes back only
    // when the request itself fails.
    auto* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }

  bool root_has(const char* name) {
    auto* r = xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, root_, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    bool has = r && r->type != XCB_ATOM_NONE;
    std::free(r);
    return has;
  }

  // Reads at most 64 values. A missing property or one of another format gives an empty vector, so
  // callers can test for presence with empty().
  std::vector<std::uint32_t> property32(xcb_window_t w, const char* name) {
    std::vector<std::uint32_t> out;
    auto* r = xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, w, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (r && r->format == 32) {
      auto* d = static_cast<std::uint32_t*>(xcb_get_property_value(r));
      // The length is in bytes: four frame extents take 16 bytes, and 16 / 4 gives four values.
      out.assign(d, d + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
  }

  Helper helper(int x, int y, int w, int h, std::uint32_t rgb, const std::string& kind = "") {
    char colour[16];
    // Padded to six digits, so 0x0000ff is passed as "0000ff".
    std::snprintf(colour, sizeof colour, "%06x", rgb);
    Helper hw;
    hw.process = std::make_unique<Child>(
        std::vector<std::string>{CVL_HELPER_WINDOW, std::to_string(x), std::to_string(y), std::to_string(w),
                                 std::to_string(h), colour, kind},
        true);
    // The helper prints this line only after its first paint has reached the server, so a test can
    // rely on the window's content from here on.
    auto line = hw.process->line(10s);
    if (line && line->rfind("ready ", 0) == 0) hw.window = std::uint32_t(std::stoul(line->substr(6)));
    // With a window manager, wait until it manages the window (listed, extents set).
    if (wm_) {
      // Gives up quietly after about 5 seconds (200 rounds of 25 ms); a window that was never
      // managed shows up in the test's own checks.
      for (int i = 0; i < 200; ++i) {
        auto list = property32(root_, "_NET_CLIENT_LIST");
        if (std::find(list.begin(), list.end(), hw.window) != list.end() &&
            !property32(hw.window, "_NET_FRAME_EXTENTS").empty()) {
          break;
        }
        std::this_thread::sleep_for(25ms);
      }
      std::this_thread::sleep_for(100ms);  // the frame is drawn
    }
    return hw;
  }

  // Waits until someone else holds the pointer grab (the pick has started).
  bool wait_for_pick_grab() {
    for (int i = 0; i < 400; ++i) {
      // Trying to take the pointer is how the test learns who has it: "already grabbed" means
      // another client holds it.
      auto* r = xcb_grab_pointer_reply(
          conn_, xcb_grab_pointer(conn_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
          nullptr);
      const bool theirs = r && r->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
      const bool ours = r && r->status == XCB_GRAB_STATUS_SUCCESS;
      std::free(r);
      if (ours) {
        // A successful try must be undone and flushed at once, or this connection would itself
        // keep the pointer from the pick.
        xcb_ungrab_pointer(conn_, XCB_CURRENT_TIME);
        xcb_flush(conn_);
      }
      if (theirs) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Takes the pointer for this test's connection, as another program's menu would.
  bool hold_pointer() {
    // Nothing releases this grab explicitly; it lasts until the destructor closes the connection.
    auto* r = xcb_grab_pointer_reply(
        conn_, xcb_grab_pointer(conn_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(r);
    return ok;
  }

  // A window of this very process, marked with its pid, as the application's own would be.
  xcb_window_t own_window(int x, int y, int w, int h) {
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    xcb_window_t win = xcb_generate_id(conn_);
    // A background pixel lets the server fill the window by itself, since this process runs no
    // event loop to repaint it.
    const std::uint32_t values[] = {0x00ff00};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, win, root_, std::int16_t(x), std::int16_t(y), std::uint16_t(w),
                      std::uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL, values);
    const std::uint32_t pid = std::uint32_t(getpid());
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, win, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Position and size are marked as chosen by the user, as in the helper program, because tests
    // click at fixed coordinates and need the window manager to keep them.
    std::uint32_t hints[18] = {1 | 2, std::uint32_t(x), std::uint32_t(y), std::uint32_t(w), std::uint32_t(h)};
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    xcb_map_window(conn_, win);
    xcb_flush(conn_);
    // Meant for a desktop with a window manager; without one no list appears and the loop runs its
    // full 5 seconds.
    for (int i = 0; i < 200; ++i) {
      auto list = property32(root_, "_NET_CLIENT_LIST");
      if (std::find(list.begin(), list.end(), win) != list.end()) break;
      std::this_thread::sleep_for(25ms);
    }
    std::this_thread::sleep_for(100ms);
    return win;
  }

  int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    // Returns once xdotool has exited, with its exit code, so successive calls send their input in
    // order.
    return server->run(args);
  }

  void click(int x, int y) {
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    xdotool({"click", "1"});
  }

  std::unique_ptr<XServer> server;
  std::string error;

 private:
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  std::unique_ptr<Child> wm_;
};

// A macro because ASSERT_TRUE returns from the function it is written in: this way a failed setup
// ends the test itself. It fits only functions that return void.
#define REQUIRE_DESKTOP(d) \
  ASSERT_TRUE((d).error.empty()) << (d).error

// The real dispatcher with this module's commands installed.
struct Commands : test::CommandHarness {
  Commands() {
    // Tests read this same state through states.get to see that no pick is left active.
    states.manage<PickState>();
    register_commands(dispatcher);
  }
};

// A failed step is recorded and yields an empty image. Callers should assert the size before
// looking at pixels.
RgbaImage decode_data_url(const std::string& url) {
  auto png = capture::decode_png_data_url(url);
  EXPECT_TRUE(png) << (png ? "" : png.error());
  if (!png) return {};
  auto img = imaging::decode_image_limited(*png);
  EXPECT_TRUE(img) << (img ? "" : img.error());
  return img ? *img : RgbaImage{};
}

// Counts the pixels of a rectangle that are not the colour.
int off_colour(const RgbaImage& img, int x0, int y0, int w, int h, Colour c) {
  // The rectangle must lie inside the image, as nothing here checks bounds. A pixel with the right
  // colour but an alpha other than 255 also counts as off.
  int bad = 0;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      // Rows are packed without padding, four bytes per pixel: in an image 320 wide, (5, 2) starts
      // at byte (2 * 320 + 5) * 4 = 2580.
      const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + x) * 4];
      if (p[0] != c.r || p[1] != c.g || p[2] != c.b || p[3] != 255) ++bad;
    }
  }
  return bad;
}

TEST(CaptureWindow, AClickPicksTheWindowUnderItAndNeverReachesIt) {
  Desktop d(true);
  REQUIRE_DESKTOP(d);
  Helper red = d.helper(100, 120, 300, 200, 0xff0000);
  ASSERT_NE(red.window, 0u);
  auto frame = window_frame(red.window);
  ASSERT_TRUE(frame) << frame.error();

  Commands h;
  // A scale of 1.5 can be told apart from the 1.0 that is answered when the shell lists no
  // monitor.
  h.shell.monitor_list = {ShellMonitor{"m", 0, 0, 1024, 768, 1.5, true}};
  // The answer depends on a click this test has yet to make, so the call must run while the test
  // goes on.
  auto answer = test::call_async(h.dispatcher, "capture_window", Json::object());
  ASSERT_TRUE(d.wait_for_pick_grab());
  d.click(250, 220);  // inside the client area
  ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
  auto a = answer.get();
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_TRUE(a.value.is_object());
  EXPECT_EQ(a.value["scale"], 1.5);
  RgbaImage img = decode_data_url(a.value["image"].get<std::string>());

  // The image is the visible frame: the client with the window manager's decorations.
  ASSERT_EQ(img.width, std::uint32_t(frame->width));
  ASSERT_EQ(img.height, std::uint32_t(frame->height));
  auto extents = d.property32(red.window, "_NET_FRAME_EXTENTS");
  ASSERT_EQ(extents.size(), 4u);
  // The extents are ordered left, right, top, bottom. The first two widen the frame, the last two
  // heighten it, and the client area starts at (left, top), which is where the colour check
  // begins.
  EXPECT_EQ(frame->width, 300 + int(extents[0] + extents[1]));
  EXPECT_EQ(frame->height, 200 + int(extents[2] + extents[3]));
  EXPECT_EQ(off_colour(img, int(extents[0]), int(extents[2]), 300, 200, {255, 0, 0}), 0);

  // The pick's press and release went nowhere: the next thing the helper hears is a later click.
  d.click(250, 220);
  EXPECT_EQ(red.process->line(5s), "press 1");
  EXPECT_EQ(red.process->line(5s), "release 1");
}

TEST(CaptureWindow, EscapeAnswersNull) {
  Desktop d(true);
  REQUIRE_DESKTOP(d);
  Commands h;
  auto answer = test::call_async(h.dispatcher, "capture_window", Json::object());
  ASSERT_TRUE(d.wait_for_pick_grab());
  d.xdotool({"key", "Escape"});
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  auto a = answer.get();
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(a.value.is_null());
  EXPECT_EQ(a.replies, 1);
  // A cancelled pick must clear the flag too, or the next one would be refused as already running.
  EXPECT_FALSE(h.states.get<PickState>().active.load());
}

TEST(CaptureWindow, ASecondPickIsRefusedAndTheFirstGoesOn) {
  Desktop d(true);
  REQUIRE_DESKTOP(d);
  Helper blue = d.helper(50, 60, 200, 150, 0x0000ff);
  Commands h;
  auto first = test::call_async(h.dispatcher, "capture_window", Json::object());
  ASSERT_TRUE(d.wait_for_pick_grab());
  // Needs no click: the refusal comes while the first pick still holds the pointer.
  auto second = test::call_async(h.dispatcher, "capture_window", Json::object()).get();
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.error, "Ya hay una selección de ventana en curso.");
  // The first pick still works.
  d.click(150, 130);
  ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
  auto a = first.get();
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(a.value.is_object());
  EXPECT_EQ(a.value["scale"], 1.0);  // the shell lists no monitor here
}

TEST(CaptureWindow, OurOwnWindowsAndTheBareRootAreNotCapturable) {
  Desktop d(true);
  REQUIRE_DESKTOP(d);
  d.own_window(300, 300, 200, 100);
  Commands h;
  auto answer = test::call_async(h.dispatcher, "capture_window", Json::object());
  ASSERT_TRUE(d.wait_for_pick_grab());
  d.click(400, 350);
  ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
  auto a = answer.get();
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "Eso no es una ventana que se pueda capturar. Probá con la ventana de una app.");

  // A click on the empty desktop: no window under the point.
  auto empty = test::call_async(h.dispatcher, "capture_window", Json::object());
  ASSERT_TRUE(d.wait_for_pick_grab());
  // Unlike the click on our own window, this succeeds with null, the same answer as Escape. That
  // the pick starts at all shows the earlier error left none active.
  d.click(900, 700);
  ASSERT_EQ(empty.wait_for(20s), std::future_status::ready);
  auto e = empty.get();
  ASSERT_TRUE(e.ok) << e.error;
  EXPECT_TRUE(e.value.is_null());
}

TEST(PickWindow, APressHeldLongerThanTheHoldTimePicksWithoutARelease) {
  Desktop d(true);
  REQUIRE_DESKTOP(d);
  Helper green = d.helper(200, 200, 160, 120, 0x00ff00);
  PickTiming t;
  t.hold = 400ms;
  PickState state;
  // The lambda borrows state and t, so both are declared before the future. If an assertion leaves
  // the test early, the future's destructor waits for the pick to end while they still exist.
  auto pick = std::async(std::launch::async, [&] { return pick_window_blocking(state, t); });
  ASSERT_TRUE(d.wait_for_pick_grab());
  d.xdotool({"mousemove", "260", "250"});
  // Taken before xdotool even starts, so a slow machine can only lengthen the measured time and
  // the lower bound still holds.
  const auto pressed = std::chrono::steady_clock::now();
  d.xdotool({"mousedown", "1"});
  ASSERT_EQ(pick.wait_for(10s), std::future_status::ready);
  const auto held = std::chrono::steady_clock::now() - pressed;
  auto r = pick.get();
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->window, green.window);
  EXPECT_EQ((*r)->point.x, 260);
  EXPECT_EQ((*r)->point.y, 250);
  EXPECT_GE(held, 400ms);
  // The grab is gone before the button comes up, so the release reaches the window.
  d.xdotool({"mouseup", "1"});
  EXPECT_EQ(green.process->line(5s), "release 1");
}

TEST(PickWindow, EscapeWhileTheButtonIsHeldChangesNothing) {
  Desktop d(true);
  REQUIRE_DESKTOP(d);
  Helper green = d.helper(200, 200, 160, 120, 0x00ff00);
  PickState state;
  auto pick = std::async(std::launch::async, [&] { return pick_window_blocking(state); });
  ASSERT_TRUE(d.wait_for_pick_grab());
  d.xdotool({"mousemove", "260", "250"});
  d.xdotool({"mousedown", "1"});
  d.xdotool({"key", "Escape"});
  // Leaves time for the key to be handled while the button is still down; otherwise the release
  // could decide the result first.
  std::this_thread::sleep_for(100ms);
  d.xdotool({"mouseup", "1"});
  ASSERT_EQ(pick.wait_for(10s), std::future_status::ready);
  auto r = pick.get();
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->window, green.window);
}

TEST(PickWindow, APointerHeldByAnotherProgramIsReported) {
  Desktop d(false);
  REQUIRE_DESKTOP(d);
  ASSERT_TRUE(d.hold_pointer());
  PickState state;
  // Can be called on this thread because it fails without input. The grab above belongs to another
  // connection, so the server refuses the pick's own.
  auto r = pick_window_blocking(state);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No pude escuchar el mouse: otro programa tiene tomado el puntero");
  EXPECT_FALSE(state.active.load());
}

TEST(PickWindow, EndsWithoutAWindowAfterTheIdleTime) {
  Desktop d(false);
  REQUIRE_DESKTOP(d);
  PickTiming t;
  // Shortened so that the pick ends by itself, which lets the test call it directly and send no
  // input.
  t.idle = 300ms;
  const auto start = std::chrono::steady_clock::now();
  PickState state;
  auto r = pick_window_blocking(state, t);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_FALSE(state.active.load());
}

TEST(WindowCapture, AHalfCoveredWindowComesOutWhole) {
  Desktop d(true);
  REQUIRE_DESKTOP(d);
  Helper red = d.helper(100, 100, 300, 200, 0xff0000);
  Helper blue = d.helper(250, 50, 300, 300, 0x0000ff);  // covers the right half of red
  auto frame = window_frame(red.window);
  ASSERT_TRUE(frame);
  auto px = capture_window_pixels(red.window);
  ASSERT_TRUE(px) << px.error();
  // Blue starts at x 250, so pixels read from the screen would show it over red's right half. The
  // colour check below passes only if red's own content was read.
  EXPECT_EQ(px->source, PixelSource::Composite);
  auto extents = d.property32(red.window, "_NET_FRAME_EXTENTS");
  ASSERT_EQ(extents.size(), 4u);
  ASSERT_EQ(px->image.width, std::uint32_t(frame->width));
  EXPECT_EQ(off_colour(px->image, int(extents[0]), int(extents[2]), 300, 200, {255, 0, 0}), 0);
}

TEST(WindowCapture, TheCapturableListFollowsTheWindowManager) {
  Desktop d(true);
  REQUIRE_DESKTOP(d);
  Helper normal = d.helper(10, 10, 100, 80, 0x808080);
  Helper minimised = d.helper(150, 10, 100, 80, 0x808080);
  Helper elsewhere = d.helper(300, 10, 100, 80, 0x808080);
  Helper background = d.helper(0, 0, 1024, 768, 0x404040, "desktop");
  xcb_window_t own = d.own_window(450, 10, 100, 80);
  ASSERT_EQ(d.xdotool({"windowminimize", "--sync", std::to_string(minimised.window)}), 0);
  ASSERT_EQ(d.xdotool({"set_desktop_for_window", std::to_string(elsewhere.window), "1"}), 0);
  // The desktop change above has no --sync, unlike the minimise, so the window manager gets a
  // moment to apply it.
  std::this_thread::sleep_for(300ms);

  auto list = capturable_windows();
  ASSERT_TRUE(list) << list.error();
  auto has = [&](std::uint32_t w) { return std::find(list->begin(), list->end(), w) != list->end(); };
  EXPECT_TRUE(has(normal.window));
  EXPECT_FALSE(has(minimised.window)) << "hidden";
  EXPECT_FALSE(has(elsewhere.window)) << "other desktop";
  EXPECT_FALSE(has(background.window)) << "desktop type";
  EXPECT_FALSE(has(own)) << "our own process";
  // Asking for a window by id must follow the same rule as the list, so one left out of it is
  // refused.
  auto refused = capture_window_pixels(elsewhere.window);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kNotCapturableText);
}

TEST(WindowCapture, WithoutAWindowManagerTheRootsChildrenAreTheList) {
  Desktop d(false);
  REQUIRE_DESKTOP(d);
  Helper red = d.helper(40, 30, 120, 90, 0xff0000);
  // Overlaps red from (100, 60) to (160, 120), a 60x60 corner that the colour check at the end
  // must still find red.
  Helper blue = d.helper(100, 60, 120, 90, 0x0000ff);
  auto list = capturable_windows();
  ASSERT_TRUE(list) << list.error();
  EXPECT_NE(std::find(list->begin(), list->end(), red.window), list->end());
  EXPECT_NE(std::find(list->begin(), list->end(), blue.window), list->end());
  auto frame = window_frame(red.window);
  ASSERT_TRUE(frame);
  // With no decorations the frame is the window itself, so it matches the requested position and
  // size exactly.
  EXPECT_EQ(frame->x, 40);
  EXPECT_EQ(frame->y, 30);
  EXPECT_EQ(frame->width, 120);
  EXPECT_EQ(frame->height, 90);
  // Covered by blue, and nothing redirected it before: its repaint is waited for.
  auto px = capture_window_pixels(red.window);
  ASSERT_TRUE(px) << px.error();
  EXPECT_EQ(px->image.width, 120u);
  EXPECT_EQ(px->image.height, 90u);
  EXPECT_EQ(off_colour(px->image, 0, 0, 120, 90, {255, 0, 0}), 0);
}

}  // namespace
}  // namespace cvl::window_pick
