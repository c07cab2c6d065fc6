// The region's use of the desktop's screenshot tool, through a scripted tool behind the platform
// interface: missing or refusing it leads to the own overlay (on a private X server), cancelling
// ends the session, an answer is read, delivered and its temporary file removed, and a newer
// request closes the older one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>

#include "capture/data_url.hpp"
#include "fake_screenshot_portal.hpp"
#include "region/region.hpp"
#include "region_test_util.hpp"
#include "support/async_call.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"

namespace cvl::region {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = platform::ScreenshotAnswer::Kind;
using testutil::FakeScreenshotTool;
using testutil::manage_region;
using testutil::position_image;

// Compares whole strings, so "focus main" matches only a recorded call that reads exactly that.
bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// One X server serves the whole suite, while the temporary folder and the scripted tool are new
// for each test. Every harness made within a test shares that tool, so its request count runs on
// from one harness to the next.
class PortalThroughTheInterface : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto x = test::XServer::xvfb(1024, 768);
    ASSERT_TRUE(x.has_value()) << x.error();
    server_ = std::move(*x);
    server_->export_display();
  }
  static void TearDownTestSuite() { server_.reset(); }

  // A harness of its own for one case: fresh states, `main` as given, the server's monitor, and
  // the scripted tool as the way to the desktop's.
  std::unique_ptr<test::CommandHarness> harness(bool main_visible) {
    auto h = std::make_unique<test::CommandHarness>();
    // manage_region creates the states and hands back the session's own, so the scripted finder is
    // in place before the commands are registered and can be called.
    manage_region(h->states).find_portal = tool.finder();
    register_commands(h->dispatcher);
    const auto& m = server_->monitors().at(0);
    h->shell.monitor_list = {ShellMonitor{"m0", m.x, m.y, m.width, m.height, 1.0, true}};
    h->shell.add_window("main", main_visible);
    return h;
  }
  // With legacy false the command turns to the desktop's tool first and falls back to the own
  // overlay. The text argument may be left out and then counts as no text request.
  static Json args() { return {{"legacy", false}, {"coords", false}}; }
  // The pixels encode their own position, so a delivered image that was shifted, cropped or
  // swapped would differ from position_image(21, 13). Both sides are small enough that no
  // coordinate wraps in its byte.
  fs::path png_file(const std::string& name) {
    const auto file = dir.path() / name;
    auto png = capture::encode_png(position_image(21, 13)).value();
    test::write_file(file, std::string(png.begin(), png.end()));
    return file;
  }

  static std::unique_ptr<test::XServer> server_;
  test::TempDir dir{"cvl-portal-road"};
  FakeScreenshotTool tool;
};
std::unique_ptr<test::XServer> PortalThroughTheInterface::server_;

TEST_F(PortalThroughTheInterface, EachAnswerOfTheDesktopLeadsWhereItShould) {
  const auto temporary = png_file("temporary.png");
  const auto users = png_file("users.png");
  const auto text = dir.path() / "notes.png";
  test::write_file(text, "hola");
  // One row is a whole session: what the tool does, how main starts, and what must be left
  // afterwards. The files in gone must have been removed by the command and those in kept must
  // still exist.
  struct Case {
    const char* name;
    bool offered;
    std::optional<FakeScreenshotTool::Script> script;
    bool main_visible;
    std::optional<std::string> error;  // the command's failure text; nothing: it answers null
    const char* event;                 // the one event sent, or none
    bool overlay;                      // the own overlay took over
    bool main_visible_after;
    std::vector<fs::path> gone, kept;
  } cases[] = {
      {"no tool on this desktop", false, std::nullopt, true, std::nullopt, nullptr, true, false},
      {"refused", true, FakeScreenshotTool::Script{{Kind::Refused}}, true, std::nullopt, nullptr, true, false},
      {"cancelled, main was visible", true, FakeScreenshotTool::Script{{Kind::Cancelled}}, true, std::nullopt,
       nullptr, false, true},
      {"cancelled, main was hidden", true, FakeScreenshotTool::Script{{Kind::Cancelled}}, false, std::nullopt,
       nullptr, false, false},
      {"the tool broke down", true, FakeScreenshotTool::Script{{}, false, true}, true, std::nullopt, nullptr, false,
       true},
      {"image in a temporary file", true, FakeScreenshotTool::Script{{Kind::Image, temporary, true}}, false,
       std::nullopt, "region-captured", false, true, {temporary}, {}},
      {"image in the user's file", true, FakeScreenshotTool::Script{{Kind::Image, users, false}}, true, std::nullopt,
       "region-captured", false, true, {}, {users}},
      {"an answer without a file", true, FakeScreenshotTool::Script{{Kind::Image}}, false,
       "la imagen no se pudo leer", nullptr, false, true},
      {"a file that is no image", true, FakeScreenshotTool::Script{{Kind::Image, text, true}}, false,
       "la imagen no se pudo leer", nullptr, false, true, {text}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tool.set_offered(c.offered);
    // A row without a script is also the row without a tool, so each queued script is used up by
    // its own row and none is left to answer the next one.
    if (c.script) tool.push(*c.script);
    // The tool outlives the rows, so only the difference counts. The refused row starts at 0
    // requests and ends at 1, and the first cancelled row goes from 1 to 2. Where no tool is
    // offered the number must stay the same.
    const auto asked_before = tool.numbers().size();
    auto h = harness(c.main_visible);

    // The call returns only once the tool has answered, so everything below can be checked without
    // waiting.
    auto a = h->call("open_region_overlay", args());
    if (c.error) {
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.error, *c.error);
    } else {
      ASSERT_TRUE(a.ok) << a.error;
      EXPECT_TRUE(a.value.is_null());
    }
    EXPECT_EQ(tool.numbers().size(), asked_before + (c.offered ? 1 : 0));

    auto events = h->shell.events();
    if (c.event) {
      // Must stop the test on a wrong count, because events[0] is read next.
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].name, c.event);
      auto png = capture::decode_png_data_url(events[0].payload.at("image").get<std::string>());
      ASSERT_TRUE(png.has_value());
      // Decoded pixels are compared rather than PNG bytes, so the check does not depend on how the
      // image was compressed.
      EXPECT_EQ(testutil::read_png(*png).pixels, position_image(21, 13).pixels);
      EXPECT_TRUE(contains(h->shell.calls(), "focus main"));
    } else {
      EXPECT_TRUE(events.empty());
    }
    // The own overlay keeps the session running with its frozen screen; every other way ends it.
    EXPECT_EQ(h->shell.built().size(), c.overlay ? 1u : 0u);
    // Frozen screens are kept under the monitor's index, and this harness has a single monitor, so
    // "0" is the only key to look for.
    EXPECT_EQ(h->states.get<PendingCapture>().get("0").has_value(), c.overlay);
    EXPECT_EQ(h->call("region_in_progress").value, Json(c.overlay));
    // An image or an unreadable answer brings main up even if it started hidden, whereas
    // cancelling restores the state it had. While the own overlay is open, main stays hidden.
    EXPECT_EQ(h->shell.window_is_visible("main").value(), c.main_visible_after);
    // A temporary file must go even when it could not be read: notes.png holds plain text, the
    // command fails, and the file is still removed.
    for (const auto& f : c.gone) EXPECT_FALSE(fs::exists(f)) << f;
    for (const auto& f : c.kept) EXPECT_TRUE(fs::exists(f)) << f;
    // Only the overlay rows still have a session running here, and cancelling must be able to end
    // it.
    if (c.overlay) EXPECT_TRUE(h->call("cancel_region").ok);
  }
}

TEST_F(PortalThroughTheInterface, ANewerRequestClosesTheOlderOneWhichDeliversNothing) {
  auto h = harness(true);
  // This script gives no answer and keeps the tool open, so the first call stays blocked until
  // something closes its request.
  tool.push({{}, true});
  auto first = test::call_async(h->dispatcher, "open_region_overlay", args());
  // The second request may start only after the first has reached the tool. Otherwise the two
  // could arrive in either order and there might be no older request to close.
  ASSERT_TRUE(tool.wait_for_requests(1, 10s));
  EXPECT_EQ(first.wait_for(200ms), std::future_status::timeout) << "the tool is on screen";
  EXPECT_EQ(h->shell.window_is_visible("main").value(), false);
  EXPECT_EQ(h->call("region_in_progress").value, Json(true));

  // Queued after the first request has taken its script, so this image can only go to the second
  // one.
  tool.push({{Kind::Image, png_file("second.png"), true}});
  auto second = test::call_async(h->dispatcher, "open_region_overlay", args());
  // Both waits are bounded and come before get(), which would wait without a limit if a request
  // never ended.
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  auto a1 = first.get();
  auto a2 = second.get();
  ASSERT_TRUE(a1.ok) << a1.error;
  ASSERT_TRUE(a2.ok) << a2.error;
  // To its caller a replaced request looks like a cancelled one: success with null, not an error.
  EXPECT_TRUE(a1.value.is_null());

  EXPECT_EQ(tool.numbers(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(tool.closes(), 1) << "the older request was closed, the answered one was not";
  auto events = h->shell.events();
  // A single event for two calls shows that the older one delivered nothing when it was closed.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "region-captured");
  EXPECT_EQ(h->call("region_in_progress").value, Json(false));
  EXPECT_EQ(h->shell.window_is_visible("main").value(), true);
}

}  // namespace
}  // namespace cvl::region
