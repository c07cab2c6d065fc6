#pragma once
// The state that ties a region selection together across commands and windows: the managed
// state PendingCapture (frozen screens by overlay id, behind one lock), the process-wide flags,
// and the ways a session starts, delivers its result and ends.
#include <atomic>
#include <cstdint>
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

namespace cvl::region {

// Process-wide flags, each one atomic byte, read and written one at a time.
extern std::atomic<bool> hide_on_capture;        // true at start; written only by set_hide_on_capture (commands.cpp)
extern std::atomic<bool> region_active;          // a region selection is in progress
extern std::atomic<bool> main_was_visible;       // window `main` was visible when the selection began
extern std::atomic<bool> region_text_requested;  // the latest request wants the region's text
extern std::atomic<bool> region_text_mode;       // the running session delivers region-text
extern std::atomic<bool> overlay_opening;        // an overlay opening is at work
extern std::atomic<bool> ocr_warmup_started;     // the text-recognition warm-up has been started

// A request that the desktop's screenshot portal holds open for us.
class PortalRequestCloser {
 public:
  virtual ~PortalRequestCloser() = default;
  // Asks the portal to drop the request (its dialog goes away, no answer follows) and wakes
  // the thread that waits for it. Safe to call from any thread, more than once.
  virtual void close() = 0;
};

// The portal request of the newest portal session, so that a newer request can close it.
class PortalRequestSlot {
 public:
  // Keeps the request of `session` unless a newer session's request is already kept; answers
  // whether it was kept.
  bool put(std::uint64_t session, std::shared_ptr<PortalRequestCloser> closer);
  // Takes the kept request out, whatever its session.
  std::shared_ptr<PortalRequestCloser> take();
  // Forgets the kept request when it is that of `session`.
  void clear(std::uint64_t session);

 private:
  std::mutex mu_;
  std::uint64_t session_ = 0;
  std::shared_ptr<PortalRequestCloser> closer_;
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
void begin_region_session(ShellApi& shell);
// A request that finds a session running (or opening) makes its own mode the session's.
void follow_newer_request();
// Clears region_active, then shows and focuses window `main` when it exists.
void end_region_session(ShellApi& shell);
// Takes every window labelled "overlay-..." off the screen (they stay ready, hidden).
void close_overlay_windows(ShellApi& shell);
// Drops every frozen screen (the counter stays).
void clear_pending_captures(States& states);
void insert_pending_capture(States& states, std::uint32_t index, std::string png_data_url);

// Ends the session and sends region-text or region-captured with {"image", "scale"} while
// window `main` exists. Answers the sending's failure text.
Status emit_region_result(ShellApi& shell, const std::string& image, double scale);
// Ends the session and sends region-coords while window `main` exists.
Status emit_region_coords(ShellApi& shell, std::uint32_t id, std::uint32_t x, std::uint32_t y,
                          std::uint32_t w, std::uint32_t h);

bool is_overlay_label(std::string_view label);

void register_commands(Dispatcher& d);

}  // namespace cvl::region
