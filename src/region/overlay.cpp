#include "region/overlay.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include "capture/data_url.hpp"
#include "capture/monitors.hpp"
#include "imaging/decode.hpp"
#include "region/region.hpp"
#include "region/warm_overlays.hpp"

namespace cvl::region {
namespace {

std::int32_t round_saturated(double v) {
  if (std::isnan(v)) return 0;
  v = std::round(v);
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(v);
}

double usable_scale(double s) { return s > 0 && std::isfinite(s) ? s : 1.0; }

// Clears overlay_opening on every way out of an opening that got past the guard.
struct OpeningGuard {
  RegionSession& flags;
  ~OpeningGuard() { flags.overlay_opening.store(false); }
};

// Decodes the frozen screens, one thread each, into the pending captures.
void decode_ahead(PendingCapture& pending, const std::vector<bool>& frozen) {
  std::vector<std::jthread> threads;
  for (std::size_t i = 0; i < frozen.size(); ++i) {
    if (!frozen[i]) continue;
    threads.emplace_back([&pending, i] {
      const auto index = static_cast<std::uint32_t>(i);
      auto url = pending.get(std::to_string(index));
      if (!url) return;
      auto bytes = capture::decode_png_data_url(*url);
      if (!bytes) return;
      if (auto image = imaging::decode_image_limited(*bytes)) pending.insert_decoded(index, *url, std::move(*image));
    });
  }
}

}  // namespace

std::pair<std::int32_t, std::int32_t> overlay_capture_point(const ShellMonitor& m) {
  const double s = usable_scale(m.scale);
  const double x = m.x / s, y = m.y / s, w = m.width / s, h = m.height / s;
  return {round_saturated((w * 0.5 + x) * s), round_saturated((h * 0.5 + y) * s)};
}

WindowDef overlay_window_def(const ShellMonitor& m, std::uint32_t index, bool coords) {
  const double s = usable_scale(m.scale);
  WindowDef def;
  def.label = "overlay-" + std::to_string(index);
  def.page = "index.html?overlay=1&id=" + std::to_string(index) + (coords ? "&coords=1" : "");
  def.title = kOverlayTitle;
  def.x = static_cast<int>(std::lround(m.x / s));
  def.y = static_cast<int>(std::lround(m.y / s));
  def.width = static_cast<int>(std::lround(m.width / s));
  def.height = static_cast<int>(std::lround(m.height / s));
  // The window must lie exactly over the monitor whatever the window manager thinks.
  def.cover = WindowDef::Rect{m.x, m.y, m.width, m.height};
  def.decorations = false;
  def.resizable = false;
  def.always_on_top = true;
  def.skip_taskbar = true;
  def.shadow = false;
  def.focused = true;
  def.focusable = true;
  def.visible = true;
  def.transparent = false;
  return def;
}

Status open_overlay_windows(Ctx& ctx, bool coords) {
  auto& flags = ctx.states.get<RegionSession>();
  if (flags.overlay_opening.exchange(true)) {
    // Another call is opening overlays; this newer request still decides the result's mode.
    follow_newer_request(ctx.states);
    return {};
  }
  OpeningGuard guard{flags};
  ShellApi& shell = ctx.shell;

  if (overlay_showing(shell)) {
    // A selection is on screen: a newer request only decides the result's mode.
    follow_newer_request(ctx.states);
    return {};
  }
  if (!shell.window_exists("main")) return fail("no se encontró la ventana principal");
  auto monitors = CVL_TRY(shell.monitors());
  if (monitors.empty()) return fail("no se encontraron monitores");

  begin_region_session(shell, ctx.states);

  const bool hide = flags.hide_on_capture.load();
  if (hide) {
    const auto t0 = std::chrono::steady_clock::now();
    (void)shell.window_hide("main");
    // The main window must not be in the frozen screen: wait until it is really gone (the window
    // manager's frame too, and a compositor frame), never longer than the 120 ms of old.
    if (!shell.wait_window_gone("main", kHideWaitMs)) {
      shell.sync_display();
      std::this_thread::sleep_until(t0 + std::chrono::milliseconds(kHideWaitMs));
    }
  }

  // One moment for every monitor: one thread each, started together.
  std::vector<std::optional<std::string>> images(monitors.size());
  {
    std::vector<std::jthread> threads;
    threads.reserve(monitors.size());
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      auto [px, py] = overlay_capture_point(monitors[i]);
      threads.emplace_back([&images, i, px, py] {
        try {
          auto shot = capture::capture_monitor_at_point(px, py);
          if (shot) images[i] = std::move(shot->image);
        } catch (...) {
          // A thread that ends abnormally yields no image for its monitor.
        }
      });
    }
  }  // joined in order

  std::vector<bool> frozen(monitors.size(), false);
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (!images[i]) continue;
    // Stored before its page hears of the selection, so the page always finds it.
    insert_pending_capture(ctx.states, static_cast<std::uint32_t>(i), std::move(*images[i]));
    frozen[i] = true;
  }
  if (stage_overlays(shell, *flags.overlays, monitors, frozen, coords) > 0) {
    // While the user selects: each frozen screen decoded once, so the crop at the release only
    // cuts and encodes. The windows are up already; this only holds back the command's answer.
    if (!coords) decode_ahead(ctx.states.get<PendingCapture>(), frozen);
    return {};
  }
  clear_pending_captures(ctx.states);
  end_region_session(shell, ctx.states);
  return fail("no se pudo abrir el overlay de selección");
}

}  // namespace cvl::region
