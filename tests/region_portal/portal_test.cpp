// Region requests through the platform's D-Bus back end of the desktop's screenshot portal,
// against a scripted portal on a private session bus: the image delivered like an overlay
// result, cancel, failures, a newer request superseding an older one, answers from other peers,
// files that may be the user's, and the fall-back to the own overlay.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "capture/data_url.hpp"
#include "fake_portal.hpp"
#include "imaging/decode.hpp"
#include "private_bus.hpp"
#include "region/portal.hpp"
#include "region/region.hpp"
#include "region/warm_overlays.hpp"
#include "support/async_call.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"

namespace cvl::region {
namespace {

namespace fs = std::filesystem;
using test::FakePortal;
using Answer = FakePortal::Answer;

// The region module's states for one harness; text requests here must not load the
// recognition engines.
void manage_region(States& states) {
  // The states have to be registered before the session can be fetched. Setting the flag in
  // advance makes the warm-up look already started.
  manage_states(states);
  states.get<RegionSession>().ocr_warmup_started.store(true);
}

RegionSession& flags(test::CommandHarness& x) { return x.states.get<RegionSession>(); }

// Each pixel tells its place: R = x, G = y, B = 7.
RgbaImage position_image(std::uint32_t w, std::uint32_t h) {
  // Widening w first keeps the product out of 32-bit arithmetic.
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Rows are packed without padding: in a 37 pixel wide image, pixel (2, 1) starts at byte (1
      // * 37 + 2) * 4 = 156 and holds 2, 1, 7, 255.
      auto* p = &img.pixels[(std::size_t{y} * w + x) * 4];
      // The cast wraps at 256, so positions are unique only in images up to 256 pixels a side,
      // which the tests here stay well below.
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = 7;
      p[3] = 255;
    }
  }
  return img;
}

std::vector<std::uint8_t> png_of(const RgbaImage& img) { return capture::encode_png(img).value(); }

// Uses EXPECT because ASSERT needs a void function. On a failure it goes on with empty bytes and
// returns an empty image, so the caller's own comparisons fail too instead of the test crashing.
RgbaImage image_of_data_url(const std::string& url) {
  auto png = capture::decode_png_data_url(url);
  EXPECT_TRUE(png.has_value());
  auto img = imaging::decode_image_limited(png.value_or(std::vector<std::uint8_t>{}));
  EXPECT_TRUE(img.has_value()) << (img ? "" : img.error());
  return img.value_or(RgbaImage{});
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Gives v.size() for a missing entry, so an order check needs contains() beside it: with just
// "hide main" in the list, the indexes are 0 and 1 and the comparison would still hold.
std::size_t index_of(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<std::size_t>(std::find(v.begin(), v.end(), s) - v.begin());
}

// Shares one private bus across a suite and gives each test a new portal, temporary folder and
// harness. Derived fixtures prepare the display before calling SetUp() and set the monitors after
// it.
class PortalBase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto b = test::PrivateBus::start();
    // A failed assertion here returns with bus_ empty, and the check at the top of SetUp() then
    // fails each test instead of dereferencing null.
    ASSERT_TRUE(b.has_value()) << b.error();
    bus_ = std::move(*b);
  }
  static void TearDownTestSuite() { bus_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(bus_) << "no private bus";
    // The code under test finds its bus through the environment, so this has to be set before any
    // command runs.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    // The temporary folder whose fresh files the portal road may remove.
    fs::create_directories(tmp_ / "tmp");
    setenv("TMPDIR", (tmp_ / "tmp").c_str(), 1);
    pictures_ = fs::path(std::getenv("HOME")) / "Pictures";
    fs::create_directories(pictures_);
    auto p = FakePortal::start(bus_->address());
    ASSERT_TRUE(p.has_value()) << p.error();
    portal_ = std::move(*p);
    manage_region(h.states);
    register_commands(h.dispatcher);
  }
  void TearDown() override {
    // Ends the portal's thread and frees its name on the bus, which outlives the test and must
    // accept the next test's portal.
    portal_.reset();
    // The value names a folder of this test's own, so it must not carry over to the next one.
    unsetenv("TMPDIR");
  }

  // A harness of its own for one case of a table: fresh states and windows, the same monitors.
  std::unique_ptr<test::CommandHarness> harness(bool main_visible) {
    auto local = std::make_unique<test::CommandHarness>();
    manage_region(local->states);
    register_commands(local->dispatcher);
    // Copied from h, so a fixture has to set h's monitors before it asks for further harnesses.
    local->shell.monitor_list = h.shell.monitor_list;
    local->shell.add_window("main", main_visible);
    return local;
  }
  // Gives a case an empty call record and no leftover scripts.
  void restart_portal() {
    // The old portal has to go first: while it owns the name, the new one cannot get it and
    // start() fails.
    portal_.reset();
    auto p = FakePortal::start(bus_->address());
    ASSERT_TRUE(p.has_value()) << p.error();
    portal_ = std::move(*p);
  }

  // With legacy and coords both false a request takes the portal's road; setting either one leads
  // to the own overlay directly.
  static Json args(bool text = false) { return {{"legacy", false}, {"coords", false}, {"text", text}}; }

  FakePortal::Script image_script(const fs::path& file, const RgbaImage& img) {
    return {Answer::Image, file, png_of(img)};
  }

  // Static because the suite-level hooks are static. Both derived fixtures use this same pointer,
  // each suite filling it at its start and emptying it at its end.
  static std::unique_ptr<test::PrivateBus> bus_;
  test::TempDir tmp_{"cvl-portal"};
  fs::path pictures_;
  std::unique_ptr<FakePortal> portal_;
  test::CommandHarness h;
};
std::unique_ptr<test::PrivateBus> PortalBase::bus_;

// No display: the result's monitor is the shell's primary one.
class PortalRoad : public PortalBase {
 protected:
  void SetUp() override {
    // Removed before the base sets anything up, so no part of the test sees a display inherited
    // from the environment.
    unsetenv("DISPLAY");
    PortalBase::SetUp();
    // The scale of 1.25 differs from the usual 1.0, so a result that carries it must have taken it
    // from this monitor.
    h.shell.monitor_list = {ShellMonitor{"m0", 0, 0, 1920, 1080, 1.25, true}};
  }
};

// Runs the same delivery as an image and as a text request; just the event's name differs. Both
// rounds use one file name, which works because the portal's file is gone after the first.
TEST_F(PortalRoad, DeliversTheRegionLikeAnOverlayResultAndRemovesThePortalsTemporaryFile) {
  struct Case {
    bool text;
    const char* event;
  } cases[] = {{false, "region-captured"}, {true, "region-text"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    auto lh = harness(true);
    auto& local = *lh;
    const auto file = tmp_ / "tmp" / "Screenshot.png";
    portal_->push(image_script(file, position_image(37, 23)));
    // The portal is shared by both rounds while the harness is new, so portal calls are counted
    // from here and events from zero.
    const auto before = portal_->calls().size();

    auto a = local.call("open_region_overlay", args(c.text));
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(a.value.is_null());

    auto events = local.shell.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, c.event);
    EXPECT_EQ(events[0].target, "*");
    EXPECT_DOUBLE_EQ(events[0].payload.at("scale").get<double>(), 1.25);
    auto img = image_of_data_url(events[0].payload.at("image").get<std::string>());
    EXPECT_EQ(img.width, 37u);
    EXPECT_EQ(img.height, 23u);
    // Exact equality shows that nothing was scaled or shifted: despite the scale of 1.25 the image
    // stays 37 by 23.
    EXPECT_EQ(img.pixels, position_image(37, 23).pixels);

    // The file was the portal's own temporary one.
    EXPECT_FALSE(fs::exists(file));
    // Hidden while the desktop's tool ran, then shown and focused with the result.
    auto calls = local.shell.calls();
    // Both entries must exist before their positions are compared, since index_of() also returns a
    // number for a missing one.
    ASSERT_TRUE(contains(calls, "hide main"));
    ASSERT_TRUE(contains(calls, "show main"));
    EXPECT_LT(index_of(calls, "hide main"), index_of(calls, "show main"));
    EXPECT_TRUE(contains(calls, "focus main"));
    EXPECT_FALSE(flags(local).region_active.load());
    EXPECT_FALSE(flags(local).region_text_mode.load());

    auto seen = portal_->calls();
    ASSERT_EQ(seen.size(), before + 1);
    // Compared as an optional, so an option that was left out fails as well as one sent as false.
    EXPECT_EQ(seen.back().interactive, std::optional<bool>(true));
    EXPECT_TRUE(seen.back().token.starts_with("corvalinth_")) << seen.back().token;
    EXPECT_EQ(seen.back().parent_window, "");
    EXPECT_EQ(local.states.get<PendingCapture>().session_counter.load(), 1u);
  }
}

// Holds the answer back to look at the state in between, then releases it and checks that the
// ordinary delivery follows.
TEST_F(PortalRoad, KeepsMainHiddenAndTheSessionActiveUntilThePortalAnswers) {
  h.shell.add_window("main", true);
  portal_->push({Answer::Hold});
  auto pending = test::call_async(h.dispatcher, "open_region_overlay", args());
  // Returns once the portal has recorded the call. The checks below read the window and the flag
  // without further waiting, so main must be hidden and the session active before the call is
  // sent.
  ASSERT_TRUE(portal_->wait_for_calls(1, 10000));
  // The tool is up: nothing delivered yet, main out of the way, the session running.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(h.shell.window_is_visible("main").value(), false);
  EXPECT_TRUE(flags(h).region_active.load());
  EXPECT_TRUE(h.shell.events().empty());

  // The image is written at this moment, not when the request was made, so it is a fresh file when
  // the client receives its uri.
  portal_->answer_held(portal_->calls()[0].handle, image_script(tmp_ / "tmp" / "late.png", position_image(5, 4)));
  // The limit turns an answer that never arrives into a failed check here.
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto a = pending.get();
  ASSERT_TRUE(a.ok) << a.error;
  auto events = h.shell.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "region-captured");
  EXPECT_EQ(h.shell.window_is_visible("main").value(), true);
  EXPECT_FALSE(flags(h).region_active.load());
}

// Covers three reasons to keep a file: it lies outside the temporary folder, it is older than the
// request, or it is a link. The image still has to be delivered in all three.
TEST_F(PortalRoad, LeavesFilesThatMayBeTheUsersInPlace) {
  h.shell.add_window("main", true);
  const auto img = position_image(9, 6);
  const auto png = png_of(img);

  // Written by the portal into the user's pictures folder.
  const auto in_pictures = pictures_ / "Screenshot from today.png";
  // In the temporary folder, but there before the request.
  const auto older = tmp_ / "tmp" / "older.png";
  test::write_file(older, std::string(png.begin(), png.end()));
  // Set back an hour because a file written a moment ago could otherwise pass as one made for this
  // request.
  fs::last_write_time(older, fs::file_time_type::clock::now() - std::chrono::hours(1));
  // A fresh link in the temporary folder to a file of the user's.
  const auto target = pictures_ / "mine.png";
  test::write_file(target, std::string(png.begin(), png.end()));
  const auto link = tmp_ / "tmp" / "link.png";
  // The link itself is new and in the temporary folder, so its age and place alone would not
  // protect it.
  fs::create_symlink(target, link);

  // Only the first script carries bytes. The other two leave them empty, so the portal hands out
  // the existing file without rewriting it or changing its time.
  struct Case {
    const char* name;
    FakePortal::Script script;
    std::vector<fs::path> kept;
  } cases[] = {
      {"pictures folder", {Answer::Image, in_pictures, png}, {in_pictures}},
      {"older than the request", {Answer::Image, older, {}}, {older}},
      {"link to a user's file", {Answer::Image, link, {}}, {link, target}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One harness serves all the cases, so events add up: the first case expects 1, the second 2,
    // the third 3.
    const auto before = h.shell.events().size();
    portal_->push(c.script);
    auto a = h.call("open_region_overlay", args());
    ASSERT_TRUE(a.ok) << a.error;
    auto events = h.shell.events();
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(image_of_data_url(events.back().payload.at("image").get<std::string>()).pixels, img.pixels);
    // symlink_status looks at the link and not at what it points to. A removed link is noticed
    // even when its target is still there, and the target is checked on its own.
    for (const auto& k : c.kept) EXPECT_TRUE(fs::exists(fs::symlink_status(k))) << k;
  }
}

// Cancelling is an ordinary end and not an error: the command succeeds with null and sends no
// event.
TEST_F(PortalRoad, CancelEndsTheSessionAndShowsMainOnlyWhenItWasVisible) {
  for (bool visible : {true, false}) {
    SCOPED_TRACE(visible);
    auto lh = harness(visible);
    auto& local = *lh;
    portal_->push({Answer::Cancel});
    auto a = local.call("open_region_overlay", args());
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(a.value.is_null());
    EXPECT_TRUE(local.shell.events().empty());
    EXPECT_FALSE(flags(local).region_active.load());
    EXPECT_EQ(local.shell.window_is_visible("main").value(), visible);
    // A window that was hidden beforehand must not even be asked to show, which its final state
    // alone would not reveal.
    EXPECT_EQ(contains(local.shell.calls(), "show main"), visible);
    // Shown back without taking the focus.
    EXPECT_FALSE(contains(local.shell.calls(), "focus main"));
    // No overlay was built: a cancel is final, unlike a refusal, which leads to the own overlay.
    EXPECT_TRUE(local.shell.built().empty());
  }
}

// Here the portal reports success but gives nothing usable. That is an error for the caller and
// does not lead to the own overlay.
TEST_F(PortalRoad, UnusableAnswersFailWithTheirTextAndShowMain) {
  // The name promises a PNG while the portal writes the four bytes of "hola", so the failure has
  // to come from reading the content.
  const auto text_file = tmp_ / "tmp" / "notes.png";
  struct Case {
    const char* name;
    FakePortal::Script script;
    std::string error;
  } cases[] = {
      {"text behind an image name", {Answer::Image, text_file, {'h', 'o', 'l', 'a'}}, "la imagen no se pudo leer"},
      {"missing file", {Answer::Image, tmp_ / "tmp" / "gone.png", {}}, "No such file or directory (os error 2)"},
      {"no uri", {Answer::NoUri}, "la imagen no se pudo leer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Hidden before: shown anyway, so the error can be read.
    auto lh = harness(false);
    auto& local = *lh;
    portal_->push(c.script);
    auto a = local.call("open_region_overlay", args());
    EXPECT_FALSE(a.ok);
    // The whole text is compared, so changing the wording of an error breaks this test.
    EXPECT_EQ(a.error, c.error);
    EXPECT_TRUE(local.shell.events().empty());
    EXPECT_FALSE(flags(local).region_active.load());
    EXPECT_EQ(local.shell.window_is_visible("main").value(), true);
    EXPECT_TRUE(local.shell.built().empty());
  }
}

// Two requests overlap on one harness. The first is held open so that the second has something to
// supersede.
TEST_F(PortalRoad, ANewerRequestClosesTheOlderOneWhichDeliversNothing) {
  h.shell.add_window("main", true);
  portal_->push({Answer::Hold});
  auto first = test::call_async(h.dispatcher, "open_region_overlay", args());
  // Makes sure the first request has taken the Hold script before the next one is queued;
  // otherwise the second call could arrive first and take it.
  ASSERT_TRUE(portal_->wait_for_calls(1, 10000));
  const auto older = portal_->calls()[0];

  portal_->push(image_script(tmp_ / "tmp" / "second.png", position_image(12, 8)));
  auto second = test::call_async(h.dispatcher, "open_region_overlay", args());
  ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto a1 = first.get();
  auto a2 = second.get();
  // The superseded request still succeeds, with null, just as a cancelled one does.
  ASSERT_TRUE(a1.ok) << a1.error;
  ASSERT_TRUE(a2.ok) << a2.error;
  EXPECT_TRUE(a1.value.is_null());

  // The older request was closed by its own connection, before the newer tool came up.
  auto closes = portal_->closes();
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].handle, older.handle);
  EXPECT_TRUE(closes[0].from_owner);
  auto log = portal_->log();
  // The expected order is call, close, call: index 0 is the older request, index 1 its close and
  // index 2 the newer request.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], "close " + older.handle);
  EXPECT_TRUE(log[2].starts_with("call "));

  // Exactly one result: the newer request's.
  auto events = h.shell.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "region-captured");
  // The older request never got an image and the newer one is 12 pixels wide, so the width ties
  // the result to its request.
  EXPECT_EQ(image_of_data_url(events[0].payload.at("image").get<std::string>()).width, 12u);
  EXPECT_FALSE(flags(h).region_active.load());
  EXPECT_EQ(h.states.get<PendingCapture>().session_counter.load(), 2u);
}

// Forges a Response from a second connection, then lets the real portal answer. The request must
// ignore the first and still accept the second.
TEST_F(PortalRoad, AnswersFromOtherPeersOnTheBusAreIgnored) {
  h.shell.add_window("main", true);
  portal_->push({Answer::Hold});
  auto pending = test::call_async(h.dispatcher, "open_region_overlay", args());
  ASSERT_TRUE(portal_->wait_for_calls(1, 10000));
  const auto call = portal_->calls()[0];

  // Another program on the bus sends a Response to our request's path.
  const auto bait = tmp_ / "tmp" / "bait.png";
  const auto png = png_of(position_image(3, 3));
  test::write_file(bait, std::string(png.begin(), png.end()));
  GError* e = nullptr;
  // A connection of its own gets its own unique name on the bus, and that sender is what sets this
  // signal apart from the portal's.
  GDBusConnection* other = g_dbus_connection_new_for_address_sync(
      bus_->address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &e);
  ASSERT_NE(other, nullptr);
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  char* uri = g_filename_to_uri(bait.c_str(), nullptr, nullptr);
  g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(uri));
  g_free(uri);
  // Destination, path, interface, signal name and body all have the form of a real answer with
  // code 0.
  ASSERT_TRUE(g_dbus_connection_emit_signal(other, call.sender.c_str(), call.handle.c_str(),
                                            "org.freedesktop.portal.Request", "Response",
                                            g_variant_new("(ua{sv})", 0u, &results), nullptr));
  // Emitting just queues the message. Flushing sends it before the half second below starts, so
  // the timeout is not merely a late signal.
  g_dbus_connection_flush_sync(other, nullptr, nullptr);
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);

  // Shows that the ignored signal did not use up the subscription: the portal's own answer still
  // ends the request.
  portal_->answer_held(call.handle, {Answer::Cancel});
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(pending.get().ok);
  EXPECT_TRUE(h.shell.events().empty());
  EXPECT_TRUE(fs::exists(bait));
  g_dbus_connection_close_sync(other, nullptr, nullptr);
  g_object_unref(other);
}

TEST_F(PortalRoad, WithoutHideOnCaptureMainStaysOnScreen) {
  // Set before the command runs; the cancel below then ends the request without an image.
  flags(h).hide_on_capture.store(false);
  h.shell.add_window("main", true);
  portal_->push({Answer::Cancel});
  auto a = h.call("open_region_overlay", args());
  ASSERT_TRUE(a.ok) << a.error;
  // The final visibility would be the same after a hide and a show, so the recorded calls are
  // checked as well.
  EXPECT_FALSE(contains(h.shell.calls(), "hide main"));
  EXPECT_EQ(h.shell.window_is_visible("main").value(), true);
}

TEST_F(PortalRoad, AFallBackOverlayThatCannotOpenEndsTheSessionAndRestoresMain) {
  // Without a monitor the own overlay has nowhere to open. The refusal leads there, and the error
  // the caller gets is the overlay's.
  h.shell.monitor_list.clear();
  h.shell.add_window("main", true);
  portal_->push({Answer::Refuse});
  auto a = h.call("open_region_overlay", args());
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "no se encontraron monitores");
  EXPECT_FALSE(flags(h).region_active.load());
  // The command must agree with the flag, or callers would think that a selection is still
  // running.
  EXPECT_TRUE(h.call("region_in_progress").value == false);
  auto calls = h.shell.calls();
  ASSERT_TRUE(contains(calls, "hide main"));
  EXPECT_EQ(h.shell.window_is_visible("main").value(), true);
  EXPECT_LT(index_of(calls, "hide main"), index_of(calls, "show main"));
}

// The fall-back and the requests that never use the portal, with the own overlay on a private
// X server.
class PortalFallBack : public PortalBase {
 protected:
  static void SetUpTestSuite() {
    // A failed assertion in the base returns from the base alone, so this function goes on;
    // SetUp() checks both pointers again before a test uses them.
    PortalBase::SetUpTestSuite();
    auto x = test::XServer::xvfb(1024, 768);
    ASSERT_TRUE(x.has_value()) << x.error();
    x_ = std::move(*x);
  }
  static void TearDownTestSuite() {
    x_.reset();
    PortalBase::TearDownTestSuite();
  }
  void SetUp() override {
    ASSERT_TRUE(x_) << "no X server";
    // The display is exported before the base runs, so it is in place when the commands are
    // registered.
    x_->export_display();
    PortalBase::SetUp();
    const auto& m = x_->monitors().at(0);
    // The shell's monitor copies the X server's real geometry, so the overlay captures an area
    // that exists.
    h.shell.monitor_list = {ShellMonitor{"m0", m.x, m.y, m.width, m.height, 1.0, true}};
  }
  static std::unique_ptr<test::XServer> x_;
};
std::unique_ptr<test::XServer> PortalFallBack::x_;

// Four ways for the portal to be of no use, two after a call reached it and two before. All must
// end with the command succeeding and one overlay open.
TEST_F(PortalFallBack, RefusedOrUnreachablePortalLeadsToTheOwnOverlay) {
  enum class Setup { Refuses, CallFails, NotOnTheBus, NoBus };
  struct Case {
    const char* name;
    Setup setup;
    // How many Screenshot calls the portal should have recorded. A failed call counts, because the
    // fake records it before it answers.
    std::size_t portal_calls;
  } cases[] = {
      {"response 2", Setup::Refuses, 1},
      {"D-Bus error", Setup::CallFails, 1},
      {"no portal on the bus", Setup::NotOnTheBus, 0},
      {"no session bus", Setup::NoBus, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The "no session bus" case removes this variable, so each round sets it again and starts from
    // the same state.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    restart_portal();
    switch (c.setup) {
      case Setup::Refuses:
        portal_->push({Answer::Refuse});
        break;
      case Setup::CallFails:
        portal_->push({Answer::CallError});
        break;
      case Setup::NotOnTheBus:
        portal_.reset();
        break;
      case Setup::NoBus:
        // The fake is already connected and stays up, so its call record can show that nothing
        // reached it.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        break;
    }
    auto lh = harness(true);
    auto& fresh = *lh;
    auto a = fresh.call("open_region_overlay", args());
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(a.value.is_null());
    auto built = fresh.shell.built();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].label, "overlay-0");
    // The session goes on here, as the user still has to select in the overlay; main therefore
    // stays hidden, and its earlier visibility is kept.
    EXPECT_TRUE(flags(fresh).region_active.load());
    EXPECT_TRUE(flags(fresh).main_was_visible.load());
    // The screen capture is stored under "0", the number at the end of the label overlay-0.
    EXPECT_TRUE(fresh.states.get<PendingCapture>().get("0").has_value());
    EXPECT_TRUE(fresh.shell.events().empty());
    EXPECT_EQ(fresh.shell.window_is_visible("main").value(), false);
    // In the "no portal on the bus" case there is no portal left to ask.
    if (portal_) {
      EXPECT_EQ(portal_->calls().size(), c.portal_calls);
    }
  }
}

TEST_F(PortalFallBack, ClassicAndCoordinateRequestsNeverUseThePortal) {
  struct Case {
    bool legacy, coords;
  } cases[] = {{true, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coords);
    restart_portal();
    // Acts as a tripwire: if the request did reach the portal, the cancel would end it and no
    // overlay would be built.
    portal_->push({Answer::Cancel});
    auto lh = harness(true);
    auto a = lh->call("open_region_overlay", {{"legacy", c.legacy}, {"coords", c.coords}});
    ASSERT_TRUE(a.ok) << a.error;
    auto built = lh->shell.built();
    ASSERT_EQ(built.size(), 1u);
    // One kept-ready overlay page serves every mode: the mode reaches the page with the
    // selection it asks for once it listens, not through its address.
    EXPECT_EQ(built[0].page, "index.html?overlay=1&id=0");
    // Takes the part of the page reporting that it listens and gets back the selection meant for
    // it.
    auto selection = overlay_page_ready(*flags(*lh).overlays, built[0].label);
    ASSERT_TRUE(selection.is_object()) << selection.dump();
    EXPECT_EQ(selection.at("coords"), c.coords);
    EXPECT_TRUE(flags(*lh).region_active.load());
    EXPECT_TRUE(portal_->calls().empty());
    // A portal request raises this counter to 1, so 0 is a second sign that the portal's road was
    // not taken.
    EXPECT_EQ(lh->states.get<PendingCapture>().session_counter.load(), 0u);
  }
}

}  // namespace
}  // namespace cvl::region

namespace cvl::region {
namespace {

// The request was accepted and then loses its portal. No Response can come any more, so the client
// has to notice the loss itself to avoid waiting forever.
TEST_F(PortalFallBack, APortalThatGoesAwayMidRequestLeadsToTheOwnOverlay) {
  auto lh = harness(true);
  portal_->push({Answer::Hold});
  auto pending = test::call_async(lh->dispatcher, "open_region_overlay", args());
  // The portal must have taken the call before it is destroyed; otherwise this would repeat the
  // case of a portal missing from the start.
  ASSERT_TRUE(portal_->wait_for_calls(1, 10000));
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  // Closes the portal's connection without answering the held request, and the bus then drops its
  // name.
  portal_.reset();
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto a = pending.get();
  ASSERT_TRUE(a.ok) << a.error;
  auto built = lh->shell.built();
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0].label, "overlay-0");
  // The session carries over to the overlay instead of ending with the portal, and nothing has
  // been delivered yet.
  EXPECT_TRUE(flags(*lh).region_active.load());
  EXPECT_TRUE(lh->shell.events().empty());
}

}  // namespace
}  // namespace cvl::region
