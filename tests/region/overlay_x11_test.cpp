// The own overlay on a private X server with two painted RandR monitors: frozen screens,
// overlay window descriptions, the hide-and-wait rule, double requests, and the delayed
// region's recapture.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "region/overlay.hpp"
#include "region/region.hpp"
#include "region/warm_overlays.hpp"
#include "region_test_util.hpp"
#include "support/async_call.hpp"
#include "support/command_harness.hpp"
#include "support/x_server.hpp"

namespace cvl::region {
namespace {

using test::XServer;
using testutil::all_pixels;
using testutil::read_data_url;
using testutil::manage_region;

constexpr std::uint32_t kLeftColour = 0x3070B0;   // 1920x1080 at 0,0
constexpr std::uint32_t kRightColour = 0xD05020;  // 1600x900 at 1920,0

class Overlay : public ::testing::Test {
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
    if (!server_) GTEST_SKIP() << "no X server";
    manage_region(h.states);
    register_commands(h.dispatcher);
    const auto& ms = server_->monitors();
    for (std::size_t i = 0; i < ms.size(); ++i) {
      h.shell.monitor_list.push_back(
          ShellMonitor{"m" + std::to_string(i), ms[i].x, ms[i].y, ms[i].width, ms[i].height, i == 0 ? 1.0 : 1.5, i == 0});
    }
    h.shell.add_window("main", true);
  }
  RegionSession& flags() { return h.states.get<RegionSession>(); }
  OverlaySlots& slots() { return *flags().overlays; }

  Json open_args(bool coords = false) { return {{"legacy", true}, {"coords", coords}, {"text", false}}; }
  bool has_call(const std::string& c) {
    auto calls = h.shell.calls();
    return std::find(calls.begin(), calls.end(), c) != calls.end();
  }

  static std::unique_ptr<XServer> server_;
  test::CommandHarness h;
};
std::unique_ptr<XServer> Overlay::server_;

TEST_F(Overlay, FreezesEveryMonitorAndCoversEachWithItsWindow) {
  auto a = h.call("open_region_overlay", open_args());
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(a.value.is_null());
  EXPECT_TRUE(flags().region_active.load());
  EXPECT_FALSE(flags().overlay_opening.load());
  EXPECT_TRUE(flags().main_was_visible.load());
  // Hide-on-capture: main hidden, then waited for until it is gone, before the screens freeze.
  auto calls = h.shell.calls();
  auto at = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) - calls.begin(); };
  EXPECT_LT(at("hide main"), at("wait-gone main"));
  EXPECT_LT(at("wait-gone main"), static_cast<long>(calls.size()));
  EXPECT_EQ(h.shell.window_is_visible("main").value(), false);

  // Each overlay window is built hidden and unmanaged, then staged (off the screen) for the
  // monitor it will cover; a page that is not loaded yet gets the longer fallback.
  auto built = h.shell.built();
  ASSERT_EQ(built.size(), 2u);
  const std::uint32_t colours[] = {kLeftColour, kRightColour};
  for (std::uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& def = built[i];
    const auto& m = h.shell.monitor_list[i];
    EXPECT_EQ(def.label, "overlay-" + std::to_string(i));
    EXPECT_EQ(def.page, "index.html?overlay=1&id=" + std::to_string(i));
    EXPECT_EQ(def.title, "Seleccionar región");
    EXPECT_FALSE(def.decorations);
    EXPECT_FALSE(def.resizable);
    EXPECT_TRUE(def.always_on_top);
    EXPECT_TRUE(def.skip_taskbar);
    EXPECT_FALSE(def.shadow);
    EXPECT_TRUE(def.focused);
    EXPECT_FALSE(def.visible);
    EXPECT_TRUE(def.unmanaged);
    EXPECT_TRUE(has_call("stage " + def.label + " " + std::to_string(m.x) + "," + std::to_string(m.y) + " " +
                         std::to_string(m.width) + "x" + std::to_string(m.height) + " " +
                         std::to_string(kColdFallbackMs)));
    ASSERT_TRUE(def.cover.has_value());
    EXPECT_EQ(def.cover->x, m.x);
    EXPECT_EQ(def.cover->y, m.y);
    EXPECT_EQ(def.cover->width, m.width);
    EXPECT_EQ(def.cover->height, m.height);
    auto frozen = h.call("get_pending_capture", {{"id", std::to_string(i)}});
    ASSERT_TRUE(frozen.value.is_string());
    auto img = read_data_url(frozen.value.get<std::string>());
    EXPECT_EQ(img.width, m.width);
    EXPECT_EQ(img.height, m.height);
    EXPECT_TRUE(all_pixels(img, colours[i]));
  }
  // Logical rectangles: the second monitor is at 150 %.
  EXPECT_EQ(built[0].x, 0);
  EXPECT_EQ(built[0].width, 1920);
  EXPECT_EQ(built[0].height, 1080);
  EXPECT_EQ(built[1].x, 1280);
  EXPECT_EQ(built[1].y, 0);
  EXPECT_EQ(built[1].width, 1067);
  EXPECT_EQ(built[1].height, 600);
}

TEST_F(Overlay, WithoutHideOnCaptureMainStaysAndThereIsNoWait) {
  flags().hide_on_capture.store(false);
  auto a = h.call("open_region_overlay", open_args());
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_FALSE(has_call("hide main"));
  EXPECT_EQ(h.shell.window_is_visible("main").value(), true);
  EXPECT_EQ(h.shell.built().size(), 2u);
}

TEST_F(Overlay, HiddenMainIsWaitedForAndRememberedHidden) {
  (void)h.shell.window_hide("main");
  ASSERT_TRUE(h.call("open_region_overlay", open_args()).ok);
  EXPECT_TRUE(has_call("wait-gone main"));
  EXPECT_FALSE(flags().main_was_visible.load());
  // Cancelling leaves it hidden.
  ASSERT_TRUE(h.call("cancel_region").ok);
  EXPECT_EQ(h.shell.window_is_visible("main").value(), false);
  EXPECT_FALSE(h.call("region_in_progress").value.get<bool>());
}

TEST_F(Overlay, CoordinateModeComesWithTheSelection) {
  ASSERT_TRUE(h.call("open_region_overlay", open_args(true)).ok);
  auto built = h.shell.built();
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[0].page, "index.html?overlay=1&id=0");
  EXPECT_EQ(overlay_page_ready(slots(), "overlay-1").at("coords"), true);
  ASSERT_TRUE(h.call("finish_region_coords", {{"id", 1}, {"x", 100}, {"y", 100}, {"w", 200}, {"h", 150}}).ok);
  auto ev = h.shell.events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].name, "region-coords");
}

TEST_F(Overlay, RequestsWhileOpeningOrOpenAnswerNullAndOpenNothing) {
  // Three at once: only one of them opens overlays, the others answer null at once.
  auto f1 = test::call_async(h.dispatcher, "open_region_overlay", open_args());
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  auto f2 = test::call_async(h.dispatcher, "open_region_overlay", open_args());
  auto f3 = test::call_async(h.dispatcher, "open_region_overlay", open_args());
  auto a2 = f2.get(), a3 = f3.get();
  auto a1 = f1.get();
  for (auto* a : {&a1, &a2, &a3}) {
    ASSERT_TRUE(a->ok) << a->error;
    EXPECT_TRUE(a->value.is_null());
  }
  EXPECT_EQ(h.shell.built().size(), 2u);
  // While the overlays are open another request changes nothing on screen.
  ASSERT_TRUE(h.call("open_region_overlay", open_args()).ok);
  EXPECT_EQ(h.shell.built().size(), 2u);
  EXPECT_FALSE(flags().overlay_opening.load());
}

TEST_F(Overlay, WarmOverlaysAreReusedAndGoOnScreenOnlyOncePainted) {
  ASSERT_TRUE(h.call("open_region_overlay", open_args()).ok);
  ASSERT_EQ(h.shell.built().size(), 2u);
  // The page of overlay-0 loads and listens: it is told the waiting selection.
  Json first = overlay_page_ready(slots(), "overlay-0");
  ASSERT_TRUE(first.is_object());
  EXPECT_EQ(first.at("coords"), false);
  const auto session = first.at("session").get<std::uint64_t>();
  // Painted for another selection: nothing; for this one: on screen, once.
  overlay_page_painted(h.shell, slots(), "overlay-0", session - 1);
  EXPECT_FALSE(has_call("present overlay-0"));
  overlay_page_painted(h.shell, slots(), "overlay-0", session);
  overlay_page_painted(h.shell, slots(), "overlay-0", session);
  auto calls = h.shell.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "present overlay-0"), 1);
  EXPECT_TRUE(overlay_page_ready(slots(), "overlay-0").is_null()) << "already on screen";

  ASSERT_TRUE(h.call("cancel_region").ok);
  EXPECT_FALSE(h.shell.window_is_visible("overlay-0").value());
  EXPECT_FALSE(h.shell.window_is_visible("overlay-1").value());

  // The next selection builds nothing: the ready page hears of it by event, the other one will
  // ask when it is loaded.
  ASSERT_TRUE(h.call("open_region_overlay", open_args(true)).ok);
  EXPECT_EQ(h.shell.built().size(), 2u);
  auto ev = h.shell.events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].target, "overlay-0");
  EXPECT_EQ(ev[0].name, "overlay-open");
  // Each page hears its own monitor's scale, which its result carries.
  EXPECT_EQ(ev[0].payload, (Json{{"coords", true}, {"scale", 1.0}, {"session", session + 1}}));
  const auto& m0 = h.shell.monitor_list[0];
  EXPECT_TRUE(has_call("stage overlay-0 0,0 " + std::to_string(m0.width) + "x" + std::to_string(m0.height) + " " +
                       std::to_string(kWarmFallbackMs)));
  EXPECT_EQ(overlay_page_ready(slots(), "overlay-1"), (Json{{"coords", true}, {"scale", 1.5}, {"session", session + 1}}));
}

TEST_F(Overlay, ANewerTextRequestDecidesTheModeOfTheRunningSelection) {
  ASSERT_TRUE(h.call("open_region_overlay", open_args()).ok);
  // Copy-text pressed while the image selection is on screen.
  ASSERT_TRUE(h.call("open_region_overlay", {{"legacy", true}, {"coords", false}, {"text", true}}).ok);
  EXPECT_EQ(h.shell.built().size(), 2u);
  ASSERT_TRUE(h.call("finish_region", {{"dataUrl", "data:image/png;base64,QQ=="}, {"scale", 1}}).ok);
  auto ev = h.shell.events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].name, "region-text");

  // And the other way round: an image request after a text one delivers an image.
  h.shell.add_window("main", true);
  ASSERT_TRUE(h.call("open_region_overlay", {{"legacy", true}, {"coords", false}, {"text", true}}).ok);
  ASSERT_TRUE(h.call("open_region_overlay", open_args()).ok);
  ASSERT_TRUE(h.call("finish_region", {{"dataUrl", "data:image/png;base64,QQ=="}}).ok);
  ev = h.shell.events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].name, "region-captured");
}

TEST_F(Overlay, FinishAfterAnOverlayDeliversTheCropAndCleansUp) {
  ASSERT_TRUE(h.call("open_region_overlay", open_args()).ok);
  auto frozen = h.call("get_pending_capture", {{"id", "1"}}).value.get<std::string>();
  // Decoded while the user selects: the crop only cuts and encodes.
  auto decoded = h.states.get<PendingCapture>().decoded_for(frozen);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->width, h.shell.monitor_list[1].width);
  auto crop = h.call("crop_image", {{"dataUrl", frozen}, {"x", 100}, {"y", 100}, {"width", 200}, {"height", 150}});
  ASSERT_TRUE(crop.ok) << crop.error;
  ASSERT_TRUE(h.call("finish_region", {{"dataUrl", crop.value}, {"scale", 1.5}}).ok);
  auto ev = h.shell.events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].name, "region-captured");
  auto img = read_data_url(ev[0].payload.at("image").get<std::string>());
  EXPECT_EQ(img.width, 200u);
  EXPECT_EQ(img.height, 150u);
  EXPECT_TRUE(all_pixels(img, kRightColour));
  EXPECT_TRUE(has_call("hide overlay-0"));
  EXPECT_TRUE(has_call("hide overlay-1"));
  EXPECT_FALSE(h.shell.window_is_visible("overlay-0").value());
  EXPECT_TRUE(h.states.get<PendingCapture>().empty());
  EXPECT_FALSE(flags().region_active.load());
  EXPECT_EQ(h.shell.window_is_visible("main").value(), true);
}

TEST_F(Overlay, CaptureRegionAtRecapturesOneMonitorOfTheShellsList) {
  auto a = h.call("capture_region_at", {{"id", 1}, {"x", 100}, {"y", 100}, {"w", 200}, {"h", 150}});
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_TRUE(a.text.starts_with("{\"image\":")) << "CaptureImage keeps its member order";
  EXPECT_DOUBLE_EQ(a.value.at("scale").get<double>(), 1.5);
  auto img = read_data_url(a.value.at("image").get<std::string>());
  EXPECT_EQ(img.width, 200u);
  EXPECT_EQ(img.height, 150u);
  EXPECT_TRUE(all_pixels(img, kRightColour));

  // Running over the monitor's edge: cut at the edge of that monitor, not the next one.
  a = h.call("capture_region_at", {{"id", 0}, {"x", 1900}, {"y", 1000}, {"w", 200}, {"h", 200}});
  ASSERT_TRUE(a.ok) << a.error;
  img = read_data_url(a.value.at("image").get<std::string>());
  EXPECT_EQ(img.width, 20u);
  EXPECT_EQ(img.height, 80u);
  EXPECT_TRUE(all_pixels(img, kLeftColour));

  a = h.call("capture_region_at", {{"id", 2}, {"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}});
  EXPECT_EQ(a.error, "monitor 2 no encontrado");
  a = h.call("capture_region_at", {{"id", 0}, {"x", 0}, {"y", -3}, {"w", 1}, {"h", 1}});
  EXPECT_TRUE(a.error.starts_with("invalid args `y`")) << a.error;
}

}  // namespace
}  // namespace cvl::region
