#pragma once
// Overlay windows kept ready: one per monitor, built hidden after start-up with their pages
// loaded (sharing the main view's web process), reused by every selection. A selection stages
// them where no monitor shows them, hands each page its frozen screen, and puts each window on
// its monitor once its page has painted that screen; ending the selection only hides them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/shell_api.hpp"

namespace cvl::region {

// A staged page that never says it painted is shown anyway after this long; one still loading
// (built for this very selection) gets longer.
inline constexpr int kWarmFallbackMs = 1500;
inline constexpr int kColdFallbackMs = 8000;

// Builds the hidden overlay window of every monitor that has none yet. Any thread.
void warm_overlays(ShellApi& shell);

// Stages the overlay of every monitor `i` with frozen[i] set, over that monitor, for a new
// selection in coordinate mode or not. Answers how many were staged.
std::size_t stage_overlays(ShellApi& shell, const std::vector<ShellMonitor>& monitors,
                           const std::vector<bool>& frozen, bool coords);

// Whether an overlay is staged or on screen (a selection is showing).
bool overlay_showing(ShellApi& shell);

// Takes every overlay off the screen; the windows stay, ready for the next selection.
void hide_overlays(ShellApi& shell);

// Called after the overlays are taken off the screen, for the memory their frames held (set
// once at start-up, before any selection).
void on_overlays_hidden(std::function<void()> fn);

// The page of `label` is loaded and listens: answers {"coords","scale","session"} of the
// selection waiting for it (scale: its monitor's), or null.
Json overlay_page_ready(const std::string& label);

// The page of `label` has painted the frozen screen of `session`: put its window on screen.
void overlay_page_painted(ShellApi& shell, const std::string& label, std::uint64_t session);

std::string overlay_label(std::uint32_t index);

}  // namespace cvl::region
