#pragma once
// The state that ties a region selection together across commands and windows: the managed
// states PendingCapture (frozen screens by overlay id, behind one lock) and RegionSession (the
// session's flags), and the ways a session starts, delivers its result and ends.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/command.hpp"
#include "core/image.hpp"
#include "core/shell_api.hpp"
#include "core/states.hpp"
#include "platform/screenshot_portal.hpp"
#include "region/warm_overlays.hpp"

namespace cvl::region {

// The session's flags, each one atomic byte, read and written one at a time. A managed state
// of this module: other modules reach it only through the functions below.
struct RegionSession {
  std::atomic<bool> hide_on_capture{true};        // written only by set_hide_on_capture (commands.cpp)
  std::atomic<bool> region_active{false};          // a region selection is in progress
  std::atomic<bool> main_was_visible{false};       // window `main` was visible when the selection began
  std::atomic<bool> region_text_requested{false};  // the latest request wants the region's text
  std::atomic<bool> region_text_mode{false};       // the running session delivers region-text
  std::atomic<bool> overlay_opening{false};        // an overlay opening is at work
  std::atomic<bool> ocr_warmup_started{false};     // the text-recognition warm-up has been started
  // The way to the desktop's screenshot portal: the platform's, unless a test puts its own here
  // before the first request.
  std::function<std::unique_ptr<platform::ScreenshotPortal>()> find_portal = platform::find_screenshot_portal;
  // The overlay windows' pages (warm_overlays.hpp).
  std::shared_ptr<OverlaySlots> overlays = std::make_shared<OverlaySlots>();
};

// Registers this module's managed states (PendingCapture, RegionSession) in `states`.
void manage_states(States& states);

// The portal request of the newest portal session, so that a newer request can close it.
class PortalRequestSlot {
 public:
  // Keeps the request of `session` unless a newer session's request is already kept; answers
  // whether it was kept.
  bool put(std::uint64_t session, std::shared_ptr<platform::ScreenshotRequest> request);
  // Takes the kept request out, whatever its session.
  std::shared_ptr<platform::ScreenshotRequest> take();
  // Forgets the kept request when it is that of `session`.
  void clear(std::uint64_t session);

 private:
  std::mutex mu_;
  std::uint64_t session_ = 0;
  std::shared_ptr<platform::ScreenshotRequest> request_;
};

// Frozen monitor screens (a PNG data URL per overlay id, "0", "1", ...) and the session counter.
class PendingCapture {
 public:
  bool empty() const;
  void insert(std::uint32_t index, std::string png_data_url);
  // A copy of the value stored under exactly `id`.
  std::optional<std::string> get(const std::string& id) const;
  void clear();
  // The frozen screen of `index` decoded ahead of the crop, kept while `png_data_url` is still
  // the one stored there.
  void insert_decoded(std::uint32_t index, const std::string& png_data_url, RgbaImage image);
  // The decoded pixels of the frozen screen stored as exactly `png_data_url`, when ready.
  std::shared_ptr<const RgbaImage> decoded_for(std::string_view png_data_url) const;
  // Advanced once by every request that goes to the screenshot portal.
  std::atomic<std::uint64_t> session_counter{0};
  PortalRequestSlot portal_request;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> screens_;
  std::map<std::string, std::shared_ptr<const RgbaImage>> decoded_;
};

// Starts the session flags: region_active, the text mode and the main window's visibility.
// While a session is already running only the text mode follows the newer request, so a
// later "copy text" (or plain region) request is answered in the mode it asked for.
void begin_region_session(ShellApi& shell, States& states);
// A request that finds a session running (or opening) makes its own mode the session's.
void follow_newer_request(States& states);
// Clears region_active, then shows and focuses window `main` when it exists.
void end_region_session(ShellApi& shell, States& states);
// Ends the session as cancelled: `main` comes back only when it was visible at the start, the
// overlays leave the screen and the frozen screens are dropped.
void cancel_region_session(ShellApi& shell, States& states);
// Whether a region selection is in progress.
bool region_in_progress(States& states);
// Takes every window labelled "overlay-..." off the screen (they stay ready, hidden).
void close_overlay_windows(ShellApi& shell, States& states);
// Drops every frozen screen (the counter stays).
void clear_pending_captures(States& states);
void insert_pending_capture(States& states, std::uint32_t index, std::string png_data_url);

// Ends the session and sends region-text or region-captured with {"image", "scale"} while
// window `main` exists. Answers the sending's failure text.
Status emit_region_result(ShellApi& shell, States& states, const std::string& image, double scale);
// Ends the session and sends region-coords while window `main` exists.
Status emit_region_coords(ShellApi& shell, States& states, std::uint32_t id, std::uint32_t x, std::uint32_t y,
                          std::uint32_t w, std::uint32_t h);

bool is_overlay_label(std::string_view label);

void register_commands(Dispatcher& d);

}  // namespace cvl::region
