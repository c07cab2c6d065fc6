// Monitors, captures and the chooser on a private X server: two RandR monitors (Xorg with the
// dummy driver) painted with known colours, and Xvfb screens of other depths.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <thread>

#include "capture/monitors.hpp"
#include "platform/display.hpp"
#include "platform/screen_grab.hpp"
#include "png_reader.hpp"
#include "support/command_harness.hpp"
#include "support/x_server.hpp"

namespace cvl::capture {
void register_commands(Dispatcher& d);

namespace {

using test::XServer;

constexpr std::uint32_t kLeftColour = 0x2060C0;   // primary, 1920x1080 at 0,0
constexpr std::uint32_t kRightColour = 0xE04010;  // 1600x900 at 1920,0

// Takes the image out of a reply by way of the data URL and libpng. A failed step is recorded
// without stopping: empty bytes go on to the decoder, and the caller gets an empty image, which
// all_pixels then rejects.
RgbaImage image_of(const Json& capture) {
  EXPECT_TRUE(capture.is_object());
  auto png = decode_png_data_url(capture.at("image").get<std::string>());
  EXPECT_TRUE(png.has_value());
  auto dec = test::libpng_decode(png.value_or(std::vector<std::uint8_t>{}));
  EXPECT_TRUE(dec.has_value());
  return dec ? dec->image : RgbaImage{};
}

// Every pixel is the colour, fully opaque.
::testing::AssertionResult all_pixels(const RgbaImage& img, std::uint32_t rgb) {
  // The bytes in R, G, B, A order: 0x2060C0 becomes 32, 96, 192, 255.
  const std::uint8_t want[4] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                static_cast<std::uint8_t>(rgb), 255};
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    if (std::memcmp(&img.pixels[i], want, 4) != 0) {
      return ::testing::AssertionFailure()
             << "pixel " << i / 4 << " is " << int(img.pixels[i]) << "," << int(img.pixels[i + 1]) << ","
             << int(img.pixels[i + 2]) << "," << int(img.pixels[i + 3]);
    }
  }
  // The loop above doesn't run for an empty image, so without this check it would pass as
  // matching.
  if (img.pixels.empty()) return ::testing::AssertionFailure() << "empty image";
  return ::testing::AssertionSuccess();
}

// Builds the shell's view of the server's monitors, with the first one flagged as primary. scales
// is indexed by monitor, so it needs at least one entry for each.
std::vector<ShellMonitor> shell_monitors_of(const XServer& x, std::vector<double> scales) {
  std::vector<ShellMonitor> out;
  for (std::size_t i = 0; i < x.monitors().size(); ++i) {
    const auto& m = x.monitors()[i];
    out.push_back(ShellMonitor{"m" + std::to_string(i), m.x, m.y, m.width, m.height, scales[i], i == 0});
  }
  return out;
}

// One server, painted once, serves the whole suite. A test that changes something on the root
// window has to undo it, or later tests will see it.
class TwoMonitors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto x = XServer::dual_monitor();
    ASSERT_TRUE(x.has_value()) << x.error();
    server_ = std::move(*x);
    server_->export_display();
    ASSERT_TRUE(server_->paint_monitors({kLeftColour, kRightColour}).has_value());
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    // A fatal failure in SetUpTestSuite doesn't stop the tests from running. If the server never
    // started, the pointer is null and each test is skipped here.
    if (!server_) GTEST_SKIP() << "no X server";
    register_commands(h.dispatcher);
    // These scales exist only in the shell's list. They differ so that a test can tell which shell
    // monitor was chosen.
    h.shell.monitor_list = shell_monitors_of(*server_, {1.0, 1.25});
  }
  void move_pointer(int x, int y) {
    ASSERT_EQ(server_->run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}), 0);
  }
  static std::unique_ptr<XServer> server_;
  test::CommandHarness h;
};
std::unique_ptr<XServer> TwoMonitors::server_;

TEST_F(TwoMonitors, ListsBothRandrMonitorsWithStableIds) {
  auto a = h.call("list_monitors");
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_EQ(a.value.size(), 2u) << a.value.dump();
  const Json& left = a.value[0];
  const Json& right = a.value[1];
  EXPECT_EQ(left["name"], "DUMMY0");
  EXPECT_EQ(left["x"], 0);
  EXPECT_EQ(left["y"], 0);
  EXPECT_EQ(left["width"], 1920);
  EXPECT_EQ(left["height"], 1080);
  EXPECT_EQ(left["is_primary"], true);
  EXPECT_EQ(right["name"], "DUMMY1");
  EXPECT_EQ(right["x"], 1920);
  EXPECT_EQ(right["width"], 1600);
  EXPECT_EQ(right["height"], 900);
  EXPECT_EQ(right["is_primary"], false);
  EXPECT_NE(left["id"], right["id"]);
  // A second listing has to agree in full, ids included, because a caller passes an id from one
  // call to a later capture_monitor.
  auto again = h.call("list_monitors");
  EXPECT_EQ(again.value, a.value);
  // MonitorInfo keeps its member order on the wire.
  EXPECT_EQ(a.text.substr(0, 7), "[{\"id\":");
  // Searched in the raw text, since the lookups on a.value above would succeed in any order. The
  // closing brace in the pattern also pins is_primary as the last member.
  EXPECT_NE(a.text.find("\"name\":\"DUMMY0\",\"x\":0,\"y\":0,\"width\":1920,\"height\":1080,\"is_primary\":true}"),
            std::string::npos)
      << a.text;
}

TEST_F(TwoMonitors, CaptureMonitorGivesEachMonitorsColourAtItsSize) {
  auto list = h.call("list_monitors").value;
  for (std::size_t i = 0; i < 2; ++i) {
    auto a = h.call("capture_monitor", {{"id", list[i]["id"]}});
    ASSERT_TRUE(a.ok) << a.error;
    // Both captures report 1.0 although the shell list gives the second monitor 1.25, so this
    // scale isn't taken from the shell.
    EXPECT_EQ(a.value["scale"], 1.0);
    RgbaImage img = image_of(a.value);
    EXPECT_EQ(img.width, list[i]["width"].get<std::uint32_t>());
    EXPECT_EQ(img.height, list[i]["height"].get<std::uint32_t>());
    EXPECT_TRUE(all_pixels(img, i == 0 ? kLeftColour : kRightColour));
  }
}

TEST_F(TwoMonitors, MonitorsCanBeCapturedFromSeveralThreadsAtOnce) {
  // As the region overlay does: one capturing thread per monitor, each with its own connection.
  std::vector<Result<CaptureImage>> results(6, fail("not run"));
  {
    // The jthreads join when this inner block ends, so the results are complete before the checks
    // below read them.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
      const auto& m = server_->monitors()[i % 2];
      // Each thread writes only its own slot of a vector that is already at full size, so no lock
      // is needed. i and m are captured by copy because the loop moves on while the thread runs.
      threads.emplace_back([&results, i, m] {
        results[i] = capture_monitor_at_point(m.x + 10, m.y + 10);
      });
    }
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    ASSERT_TRUE(results[i].has_value()) << results[i].error();
    RgbaImage img = image_of(results[i]->to_json());
    EXPECT_EQ(img.width, i % 2 ? 1600u : 1920u);
    EXPECT_TRUE(all_pixels(img, i % 2 ? kRightColour : kLeftColour));
  }
}

TEST_F(TwoMonitors, UnknownIdsAndBadArgumentsAreRefused) {
  // 7 is a well-formed id that no monitor has, so the command itself refuses it with its own text.
  // -1 and the absent `legacy` below already fail while the arguments are read, and their texts
  // name the argument and the command.
  auto a = h.call("capture_monitor", {{"id", 7}});
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.error, "Monitor 7 no encontrado");
  EXPECT_EQ(a.replies, 1);
  auto neg = h.call("capture_monitor", {{"id", -1}});
  EXPECT_FALSE(neg.ok);
  EXPECT_TRUE(neg.error.starts_with("invalid args `id` for command `capture_monitor`")) << neg.error;
  auto missing = h.call("capture_current");
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.error.starts_with("invalid args `legacy` for command `capture_current`")) << missing.error;
}

TEST_F(TwoMonitors, CapturePrimaryIsTheFlaggedMonitor) {
  auto a = h.call("capture_primary");
  ASSERT_TRUE(a.ok) << a.error;
  RgbaImage img = image_of(a.value);
  EXPECT_EQ(img.width, 1920u);
  EXPECT_EQ(img.height, 1080u);
  EXPECT_TRUE(all_pixels(img, kLeftColour));
}

TEST_F(TwoMonitors, CaptureCurrentFollowsThePointer) {
  // The main window sits on the left monitor; the pointer still decides.
  struct : test::FakeShell {
    std::optional<WindowDef::Rect> window_rect(std::string_view) override {
      return WindowDef::Rect{100, 100, 800, 600};
    }
  } shell_with_main;
  shell_with_main.add_window("main");
  shell_with_main.monitor_list = h.shell.monitor_list;
  Ctx ctx{h.runtime, shell_with_main, h.states};
  Dispatcher d(ctx);
  register_commands(d);

  struct Step { int x, y; std::uint32_t w, h, colour; };
  // The last two steps pin the shared edge: x = 1919 is the last column of the left monitor and x
  // = 1920 the first of the right one. A monitor covers x up to but not including x + width.
  for (Step s : {Step{2500, 400, 1600, 900, kRightColour}, Step{10, 10, 1920, 1080, kLeftColour},
                 Step{1919, 1079, 1920, 1080, kLeftColour}, Step{1920, 0, 1600, 900, kRightColour}}) {
    SCOPED_TRACE(testing::Message() << "pointer at " << s.x << "," << s.y);
    move_pointer(s.x, s.y);
    // Both values of legacy have to give the same monitor and the same pixels.
    for (bool legacy : {true, false}) {
      auto a = h.call("capture_current", {{"legacy", legacy}});
      ASSERT_TRUE(a.ok) << a.error;
      RgbaImage img = image_of(a.value);
      EXPECT_EQ(img.width, s.w);
      EXPECT_EQ(img.height, s.h);
      EXPECT_TRUE(all_pixels(img, s.colour));
    }
  }
}

TEST_F(TwoMonitors, CursorScaleIsTheChosenShellMonitorsScale) {
  // x = 3000 lies in the second monitor's span of 1920 to 3519, which the shell list gives scale
  // 1.25. The point 5,5 below is on the first, with scale 1.0.
  move_pointer(3000, 100);
  auto a = h.call("cursor_scale");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value, 1.25);
  move_pointer(5, 5);
  EXPECT_EQ(h.call("cursor_scale").value, 1.0);
}

TEST_F(TwoMonitors, ChooserFallsBackToTheMainWindowThenThePrimary) {
  move_pointer(100, 100);  // on the left monitor, which the shell below does not list
  struct : test::FakeShell {
    std::optional<WindowDef::Rect> window_rect(std::string_view label) override {
      // The rectangle spans 3000 to 3399 across and 200 to 499 down, so it lies wholly inside
      // monitor "b".
      if (label == "main") return WindowDef::Rect{3000, 200, 400, 300};
      return std::nullopt;
    }
  } shell;
  // None of these contains the pointer at 100,100: "a" ends at x = -1, "b" starts at 1920 and "c"
  // at 5000. That forces the chooser on to its fallbacks.
  shell.monitor_list = {ShellMonitor{"a", -1000, 0, 1000, 800, 2.0, false},
                        ShellMonitor{"b", 1920, 0, 1600, 900, 1.5, false},
                        ShellMonitor{"c", 5000, 0, 100, 100, 1.0, true}};
  // No main window: the primary.
  auto chosen = choose_capture_monitor(shell);
  // window_rect would already answer for "main" here, yet the primary is expected: the rectangle
  // counts only once the window has been added.
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->name, "c");
  // The main window's monitor.
  shell.add_window("main");
  chosen = choose_capture_monitor(shell);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->name, "b");
  // None flagged primary: the first; none at all: "no hay monitor".
  test::FakeShell plain;
  plain.monitor_list = {ShellMonitor{"first", -5000, 0, 10, 10, 1.0, false}};
  // The pointer is outside this monitor too, there is no main window and no primary flag, so the
  // order of the list decides.
  EXPECT_EQ(choose_capture_monitor(plain)->name, "first");
  plain.monitor_list.clear();
  auto none = choose_capture_monitor(plain);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "no hay monitor");
}

TEST_F(TwoMonitors, PointsOutsideEveryMonitorCaptureThePrimary) {
  // Below the right monitor (900 high) but inside the 3520x1080 root.
  auto c = capture_monitor_at_point(2500, 1000);
  ASSERT_TRUE(c.has_value()) << c.error();
  auto img = image_of(c->to_json());
  EXPECT_EQ(img.width, 1920u);
  EXPECT_TRUE(all_pixels(img, kLeftColour));
}

TEST_F(TwoMonitors, ScaleComesFromXftDpi) {
  xcb_connection_t* c = xcb_connect(server_->display().c_str(), nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // Resource database text has one entry per line. The dpi entry comes second, so it has to be
  // found by its name. 144 dpi over the base of 96 gives the expected 1.5.
  const std::string db = "Xcursor.size:\t24\nXft.dpi:\t144\n";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(db.size()), db.data());
  // Waits until the server has applied the property, because the capture doesn't go through this
  // connection and could otherwise read the root too early.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  auto a = h.call("capture_primary");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value["scale"], 1.5);
  // The server is shared by the suite, so the property has to go again. The last check then shows
  // that the scale returns to 1.0 without it.
  xcb_delete_property(c, root, XCB_ATOM_RESOURCE_MANAGER);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
  EXPECT_EQ(h.call("capture_primary").value["scale"], 1.0);
}

TEST(MonitorCentre, RoundsAndSaturates) {
  // 1920 + 1600 / 2 is 2720 and 900 / 2 is 450: a finite scale such as 1.25 doesn't move the
  // centre.
  EXPECT_EQ(monitor_centre(ShellMonitor{"", 1920, 0, 1600, 900, 1.25, false}),
            (std::pair<std::int32_t, std::int32_t>{2720, 450}));
  // Halves round away from zero: -1001 + 1.5 is -999.5 and gives -1000, and -3 + 1.5 is -1.5 and
  // gives -2.
  EXPECT_EQ(monitor_centre(ShellMonitor{"", -1001, -3, 3, 3, 1.0, false}),
            (std::pair<std::int32_t, std::int32_t>{-1000, -2}));  // -999.5 → -1000
  // A scale that is not a number yields 0,0 and not the plain centre 5,5.
  EXPECT_EQ(monitor_centre(ShellMonitor{"", 0, 0, 10, 10, std::nan(""), false}),
            (std::pair<std::int32_t, std::int32_t>{0, 0}));
  // 2147483600 + 2000000000 is beyond the 32-bit range, so the result stops at the largest int32
  // and doesn't wrap to a negative number.
  EXPECT_EQ(monitor_centre(ShellMonitor{"", 2147483600, 0, 4000000000u, 2, 1.0, false}).first,
            2147483647);
}

TEST(NoDisplay, CapturesFailWithTheConnectionText) {
  const char* saved = std::getenv("DISPLAY");
  // Copied because the pointer from getenv may no longer be valid once the environment changes.
  std::string keep = saved ? saved : "";
  unsetenv("DISPLAY");
  auto c = capture_primary_monitor();
  // Restored before the assertions, since a failing ASSERT returns at once and would leave later
  // tests without a display.
  if (saved) setenv("DISPLAY", keep.c_str(), 1);
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error(), "no se pudo conectar con la pantalla X11 (DISPLAY no está definido)");
}

// Xvfb screens of other depths: the pixels come out as 8-bit RGBA by the visual's masks.
// On 16 bits green has 6 bits: 0x84 is stored as 33/63, which reads back as 0x86.
TEST(ScreenDepths, SixteenAndThirtyBitScreensConvertByTheirMasks) {
  struct Case { int depth; std::uint32_t painted; std::uint32_t expected; };
  // For the 16-bit case, 33 * 255 / 63 is 133.6, which rounds to 134 or 0x86. Red at full and blue
  // at zero survive the narrower masks unchanged.
  for (Case c : {Case{16, 0xFF8400, 0xFF8600}, Case{24, 0x123456, 0x123456}, Case{30, 0x80C0FF, 0x80C0FF}}) {
    SCOPED_TRACE(c.depth);
    auto x = XServer::xvfb(64, 48, c.depth);
    ASSERT_TRUE(x.has_value()) << x.error();
    (*x)->export_display();
    ASSERT_TRUE((*x)->paint({0, 0, 64, 48}, c.painted).has_value());
    auto g = platform::ScreenGrabber::create();
    ASSERT_TRUE(g.has_value()) << g.error();
    // An odd width makes a 16-bit row 66 bytes long, not a multiple of four. Where the server pads
    // rows to 32 bits, the conversion has to step over the padding or later rows would shift.
    auto img = g->grab({8, 8, 33, 17});
    ASSERT_TRUE(img.has_value()) << img.error();
    EXPECT_EQ(img->width, 33u);
    EXPECT_EQ(img->height, 17u);
    EXPECT_TRUE(all_pixels(*img, c.expected));
    EXPECT_TRUE(g->uses_shared_memory());
    // 40 + 30 is 70, past both the width of 64 and the height of 48. A rectangle that is only
    // partly on the screen is an error and isn't clipped.
    auto outside = g->grab({40, 40, 30, 30});
    ASSERT_FALSE(outside.has_value());
  }
}

TEST(ScreenGrab, FallsBackToGetImageWithoutSharedMemory) {
  auto x = XServer::xvfb(200, 100, 24);
  ASSERT_TRUE(x.has_value()) << x.error();
  (*x)->export_display();
  // Green fills columns 0 to 99 and blue 100 to 199, so the grab below straddles the border and a
  // wrong offset or row length would show.
  ASSERT_TRUE((*x)->paint({0, 0, 100, 100}, 0x00FF00).has_value());
  ASSERT_TRUE((*x)->paint({100, 0, 100, 100}, 0x0000FF).has_value());
  // In a private IPC namespace the server cannot see our segment, so the shared grab fails
  // and the grabber falls back to plain GetImage.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // unshare changes only the calling process, which is why it runs in a forked child. The exit
    // codes 3 to 6 tell the parent which step failed; this one means that the namespace was
    // refused.
    if (unshare(CLONE_NEWIPC) != 0) _exit(3);
    auto g = platform::ScreenGrabber::create();
    if (!g) _exit(4);
    auto img = g->grab({90, 0, 20, 100});
    if (!img || g->uses_shared_memory()) _exit(5);
    for (std::uint32_t y = 0; y < 100; ++y) {
      for (std::uint32_t xx = 0; xx < 20; ++xx) {
        // Four bytes per pixel, 20 pixels per row: row 1, column 10 starts at byte 120. The grab
        // begins at x = 90, so its columns 0 to 9 are green and 10 to 19 blue.
        const std::uint8_t* p = &img->pixels[(y * 20 + xx) * 4];
        bool green = p[0] == 0 && p[1] == 255 && p[2] == 0;
        bool blue = p[0] == 0 && p[1] == 0 && p[2] == 255;
        if (p[3] != 255 || (xx < 10 ? !green : !blue)) _exit(6);
      }
    }
    // _exit ends the child here. Returning from the test body would destroy the parent's server
    // object in the child as well and carry on with the remaining tests.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Separates a child that was killed by a signal from one that ended with a code, since the code
  // means something only in the second case.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(XvfbMonitors, OneMonitorIsPrimaryAtTheOrigin) {
  auto x = XServer::xvfb(800, 600, 24);
  ASSERT_TRUE(x.has_value()) << x.error();
  (*x)->export_display();
  auto list = platform::list_monitors();
  ASSERT_TRUE(list.has_value()) << list.error();
  // A plain Xvfb has to show up as one monitor covering the whole screen, not as an empty list.
  ASSERT_EQ(list->size(), 1u);
  EXPECT_TRUE((*list)[0].primary);
  EXPECT_EQ((*list)[0].x, 0);
  EXPECT_EQ((*list)[0].y, 0);
  EXPECT_EQ((*list)[0].width, 800u);
  EXPECT_EQ((*list)[0].height, 600u);
}

}  // namespace
}  // namespace cvl::capture
