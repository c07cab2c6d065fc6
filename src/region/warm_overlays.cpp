/*
 * Keeps one hidden window per monitor and reuses it from selection to selection. stage_overlays
 * marks a slot active under a new session number, and the page learns of it through the
 * overlay-open event or through the answer of overlay_page_ready. Once the page reports that
 * session as painted, the window is presented; hide_overlays resets the slots for the next round.
 * Slots are read and written under slots.mu, and shell calls are made after it is released.
 */
#include "region/warm_overlays.hpp"

#include <map>
#include <mutex>

#include "region/overlay.hpp"
#include "region/region.hpp"

namespace cvl::region {
namespace {

// Reads the slot without locking, so the caller must hold slots.mu.
Json session_json(const OverlaySlots::Slot& s) {
  return Json{{"coords", s.coords}, {"scale", s.scale}, {"session", s.session}};
}

WindowDef hidden_def(const ShellMonitor& m, std::uint32_t index) {
  // The page address is fixed without coords because the window outlives one selection; the real
  // mode reaches the page in session_json.
  WindowDef def = overlay_window_def(m, index, false);
  def.visible = false;
  def.unmanaged = true;
  return def;
}

// Builds the hidden window of `index` when it has none; answers whether one exists now.
bool ensure_window(ShellApi& shell, OverlaySlots& slots, const ShellMonitor& m, std::uint32_t index) {
  const std::string label = overlay_label(index);
  if (shell.window_exists(label)) return true;
  {
    std::lock_guard lock(slots.mu);
    // The slot is reset before the window is built, otherwise an early ready report from the new
    // page could be overwritten.
    slots.by_label[label] = OverlaySlots::Slot{};  // a new page: not ready until it says so
  }
  return shell.build_window(hidden_def(m, index)).has_value();
}

}  // namespace

std::string overlay_label(std::uint32_t index) { return "overlay-" + std::to_string(index); }

void warm_overlays(ShellApi& shell, OverlaySlots& slots) {
  auto monitors = shell.monitors();
  // Failing here costs only the head start, as stage_overlays builds whatever window is missing.
  if (!monitors) return;
  for (std::size_t i = 0; i < monitors->size(); ++i) {
    (void)ensure_window(shell, slots, (*monitors)[i], static_cast<std::uint32_t>(i));
  }
}

std::size_t stage_overlays(ShellApi& shell, OverlaySlots& slots, const std::vector<ShellMonitor>& monitors,
                           const std::vector<bool>& frozen, bool coords) {
  std::uint64_t session;
  {
    std::lock_guard lock(slots.mu);
    session = ++slots.last_session;
  }
  std::size_t staged = 0;
  for (std::size_t i = 0; i < monitors.size() && i < frozen.size(); ++i) {
    if (!frozen[i]) continue;
    const auto index = static_cast<std::uint32_t>(i);
    const std::string label = overlay_label(index);
    // One monitor's failure does not stop the others; the caller sees it only in the returned
    // count.
    if (!ensure_window(shell, slots, monitors[i], index)) continue;
    bool ready;
    Json announced;
    {
      // Activating the slot and reading ready under one lock closes the gap between the two ways
      // of telling the page. Either it was ready and gets the event below, or it reports later and
      // finds the slot active.
      std::lock_guard lock(slots.mu);
      OverlaySlots::Slot& s = slots.by_label[label];
      s.active = true;
      s.presented = false;
      s.session = session;
      s.coords = coords;
      s.scale = monitors[i].scale;
      ready = s.ready;
      announced = session_json(s);
    }
    const auto& m = monitors[i];
    if (!shell.window_stage(label, {m.x, m.y, m.width, m.height}, ready ? kWarmFallbackMs : kColdFallbackMs)) {
      // Undoes the activation, so a page that becomes ready later is not handed a selection whose
      // window was never staged.
      std::lock_guard lock(slots.mu);
      slots.by_label[label].active = false;
      continue;
    }
    // A page still loading asks for its selection itself once it listens.
    if (ready) (void)shell.emit_to(label, "overlay-open", announced);
    ++staged;
  }
  return staged;
}

bool overlay_showing(ShellApi& shell) {
  for (const auto& label : shell.window_labels()) {
    if (!is_overlay_label(label)) continue;
    auto visible = shell.window_is_visible(label);
    // A window whose visibility cannot be read counts as not showing.
    if (visible && *visible) return true;
  }
  return false;
}

void hide_overlays(ShellApi& shell, OverlaySlots& slots) {
  std::function<void()> hidden;
  {
    std::lock_guard lock(slots.mu);
    // Slots are reset before the windows are hidden, so a late painted report from the ended
    // selection cannot present a window again.
    for (auto& [label, s] : slots.by_label) s.active = s.presented = false;
    hidden = slots.hidden;
  }
  for (const auto& label : shell.window_labels()) {
    if (is_overlay_label(label)) (void)shell.window_hide(label);
  }
  // Called from a copy after the lock is released, so the callback may itself use functions that
  // take slots.mu.
  if (hidden) hidden();
}

void on_overlays_hidden(States& states, std::function<void()> fn) {
  OverlaySlots& slots = *states.get<RegionSession>().overlays;
  std::lock_guard lock(slots.mu);
  // There is room for one callback: a later registration replaces the earlier one.
  slots.hidden = std::move(fn);
}

Json overlay_page_ready(OverlaySlots& slots, const std::string& label) {
  std::lock_guard lock(slots.mu);
  OverlaySlots::Slot& s = slots.by_label[label];
  s.ready = true;
  // A page that reports ready again after its window was presented gets null, not the same
  // selection twice.
  if (!s.active || s.presented) return Json(nullptr);
  return session_json(s);
}

void overlay_page_painted(ShellApi& shell, OverlaySlots& slots, const std::string& label, std::uint64_t session) {
  {
    std::lock_guard lock(slots.mu);
    auto it = slots.by_label.find(label);
    if (it == slots.by_label.end()) return;
    OverlaySlots::Slot& s = it->second;
    // If session 8 is staged and the page still reports 7, the report is ignored and the window
    // waits for 8. Setting presented under the same lock makes a repeated report harmless.
    if (!s.active || s.presented || s.session != session) return;
    s.presented = true;
  }
  (void)shell.window_present(label);
}

}  // namespace cvl::region
