#pragma once
// Overlay windows kept ready: one per monitor, built hidden after start-up with their pages
// loaded (sharing the main view's web process), reused by every selection. A selection stages
// them where no monitor shows them, hands each page its frozen screen, and puts each window on
// its monitor once its page has painted that screen; ending the selection only hides them.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/shell_api.hpp"
#include "core/states.hpp"

namespace cvl::region {

// A staged page that never says it painted is shown anyway after this long; one still loading
// (built for this very selection) gets longer.
inline constexpr int kWarmFallbackMs = 1500;
inline constexpr int kColdFallbackMs = 8000;

// What the program knows of its overlay windows' pages: one table per RegionSession, shared
// with the region facility, which answers the pages (and so holds it for as long as it may).
struct OverlaySlots {
  struct Slot {
    bool ready = false;      // the page has loaded and listens
    bool active = false;     // staged for the current selection
    bool presented = false;  // on its monitor
    std::uint64_t session = 0;
    bool coords = false;
    double scale = 1.0;  // its monitor's, for the result: the page's own pixel ratio is GTK's
  };
  std::mutex mu;
  std::map<std::string, Slot> by_label;
  std::uint64_t last_session = 0;
  std::function<void()> hidden;  // on_overlays_hidden
};

// Builds the hidden overlay window of every monitor that has none yet. Any thread.
void warm_overlays(ShellApi& shell, OverlaySlots& slots);

// Stages the overlay of every monitor `i` with frozen[i] set, over that monitor, for a new
// selection in coordinate mode or not. Answers how many were staged.
std::size_t stage_overlays(ShellApi& shell, OverlaySlots& slots, const std::vector<ShellMonitor>& monitors,
                           const std::vector<bool>& frozen, bool coords);

// Whether an overlay is staged or on screen (a selection is showing).
bool overlay_showing(ShellApi& shell);

// Takes every overlay off the screen; the windows stay, ready for the next selection.
void hide_overlays(ShellApi& shell, OverlaySlots& slots);

// Called after the overlays are taken off the screen, for the memory their frames held (set
// once at start-up, before any selection).
void on_overlays_hidden(States& states, std::function<void()> fn);

// The page of `label` is loaded and listens: answers {"coords","scale","session"} of the
// selection waiting for it (scale: its monitor's), or null.
Json overlay_page_ready(OverlaySlots& slots, const std::string& label);

// The page of `label` has painted the frozen screen of `session`: put its window on screen.
void overlay_page_painted(ShellApi& shell, OverlaySlots& slots, const std::string& label, std::uint64_t session);

std::string overlay_label(std::uint32_t index);

}  // namespace cvl::region
