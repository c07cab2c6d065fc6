/*
 * Holds the frozen screens with their decoded copies, and moves the session's flags from start to
 * result or cancellation. begin_region_session either starts a session or joins the running one.
 * The two emit functions finish it through end_region_session before sending, and leave overlays
 * and frozen screens alone; cancel_region_session also hides the overlays and drops the screens.
 * The maps and the portal slot have a lock each, while the flags are separate atomics, so a group
 * of flags is not updated as one step.
 */
#include "region/region.hpp"

#include <utility>

#include "region/warm_overlays.hpp"

namespace cvl::region {

void manage_states(States& states) {
  states.manage<PendingCapture>();
  states.manage<RegionSession>();
}

bool PendingCapture::empty() const {
  std::lock_guard lock(mu_);
  return screens_.empty();
}

void PendingCapture::insert(std::uint32_t index, std::string png_data_url) {
  std::lock_guard lock(mu_);
  // The decoded pixels belong to the screen being replaced; kept, they would be found under the
  // new screen's URL by decoded_for.
  decoded_.erase(std::to_string(index));
  screens_[std::to_string(index)] = std::move(png_data_url);
}

std::optional<std::string> PendingCapture::get(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto it = screens_.find(id);
  if (it == screens_.end()) return std::nullopt;
  return it->second;
}

void PendingCapture::clear() {
  std::lock_guard lock(mu_);
  screens_.clear();
  decoded_.clear();
}

// Decoding happens before the lock is taken, so the screen may have been dropped or replaced
// meanwhile. Comparing the whole URL, not just the id, keeps late pixels from attaching to a newer
// screen.
void PendingCapture::insert_decoded(std::uint32_t index, const std::string& png_data_url, RgbaImage image) {
  std::lock_guard lock(mu_);
  const std::string id = std::to_string(index);
  auto it = screens_.find(id);
  if (it == screens_.end() || it->second != png_data_url) return;  // another selection by now
  decoded_[id] = std::make_shared<const RgbaImage>(std::move(image));
}

// Searches by content because the caller has the URL and not the id. The shared pointer keeps the
// pixels alive for the caller even if clear runs right after.
std::shared_ptr<const RgbaImage> PendingCapture::decoded_for(std::string_view png_data_url) const {
  std::lock_guard lock(mu_);
  for (const auto& [id, image] : decoded_) {
    auto it = screens_.find(id);
    if (it != screens_.end() && it->second == png_data_url) return image;
  }
  return nullptr;
}

bool PortalRequestSlot::put(std::uint64_t session, std::shared_ptr<platform::ScreenshotRequest> request) {
  std::lock_guard lock(mu_);
  // With session 5 kept, a put for 4 is refused and one for 5 or 6 replaces it. The order counts
  // only while a request is held; an empty slot accepts whichever session comes.
  if (request_ && session_ > session) return false;
  session_ = session;
  request_ = std::move(request);
  return true;
}

std::shared_ptr<platform::ScreenshotRequest> PortalRequestSlot::take() {
  std::lock_guard lock(mu_);
  // Leaves the slot empty, so a second take answers null, and the caller can close the request
  // without holding the lock.
  return std::exchange(request_, nullptr);
}

void PortalRequestSlot::clear(std::uint64_t session) {
  std::lock_guard lock(mu_);
  // The session check lets an older request finish late without dropping the newer one kept since.
  if (request_ && session_ == session) request_.reset();
}

bool is_overlay_label(std::string_view label) {
  return label.size() >= 8 && label.substr(0, 8) == "overlay-";
}

void begin_region_session(ShellApi& shell, States& states) {
  auto& flags = states.get<RegionSession>();
  // The exchange lets just one of several simultaneous callers start the session. A joining
  // request must not record the visibility again, since main may already be hidden for the
  // capture.
  if (flags.region_active.exchange(true)) {
    // A newer request joins the running session: its mode decides what the result becomes.
    flags.region_text_mode.store(flags.region_text_requested.load());
    return;
  }
  flags.region_text_mode.store(flags.region_text_requested.load());
  // A missing main or a failed query counts as visible, so a cancellation will try to bring the
  // window back.
  bool visible = true;
  if (shell.window_exists("main")) {
    auto v = shell.window_is_visible("main");
    visible = v ? *v : true;
  }
  flags.main_was_visible.store(visible);
}

void follow_newer_request(States& states) {
  auto& flags = states.get<RegionSession>();
  // Nothing is written without a session, because begin_region_session copies the requested mode
  // itself.
  if (flags.region_active.load()) flags.region_text_mode.store(flags.region_text_requested.load());
}

void end_region_session(ShellApi& shell, States& states) {
  states.get<RegionSession>().region_active.store(false);
  if (!shell.window_exists("main")) return;
  (void)shell.window_show("main");
  (void)shell.window_focus("main");
}

void cancel_region_session(ShellApi& shell, States& states) {
  auto& flags = states.get<RegionSession>();
  // Cleared here as well because end_region_session is skipped when main was not visible at the
  // start.
  flags.region_active.store(false);
  if (flags.main_was_visible.load()) end_region_session(shell, states);
  close_overlay_windows(shell, states);
  clear_pending_captures(states);
}

bool region_in_progress(States& states) { return states.get<RegionSession>().region_active.load(); }

void close_overlay_windows(ShellApi& shell, States& states) {
  // The windows stay, hidden and ready for the next selection.
  hide_overlays(shell, *states.get<RegionSession>().overlays);
}

void clear_pending_captures(States& states) { states.get<PendingCapture>().clear(); }

void insert_pending_capture(States& states, std::uint32_t index, std::string png_data_url) {
  states.get<PendingCapture>().insert(index, std::move(png_data_url));
}

Status emit_region_result(ShellApi& shell, States& states, const std::string& image, double scale) {
  // Reads and resets the mode in one step, so a text request does not carry over to a later
  // result.
  const bool text = states.get<RegionSession>().region_text_mode.exchange(false);
  end_region_session(shell, states);
  if (!shell.window_exists("main")) return {};
  // CaptureImage's member order (image, then scale) is also the sorted order.
  return shell.emit_all(text ? "region-text" : "region-captured", Json{{"image", image}, {"scale", scale}});
}

Status emit_region_coords(ShellApi& shell, States& states, std::uint32_t id, std::uint32_t x, std::uint32_t y,
                          std::uint32_t w, std::uint32_t h) {
  end_region_session(shell, states);
  // Without main there is nobody to tell, and the session has still ended, so this counts as
  // success.
  if (!shell.window_exists("main")) return {};
  return shell.emit_all("region-coords", Json{{"id", id}, {"x", x}, {"y", y}, {"w", w}, {"h", h}});
}

}  // namespace cvl::region
