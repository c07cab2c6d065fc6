#include "region/region.hpp"

namespace cvl::region {

std::atomic<bool> hide_on_capture{true};
std::atomic<bool> region_active{false};
std::atomic<bool> main_was_visible{false};

bool PendingCapture::empty() const {
  std::lock_guard lock(mu_);
  return screens_.empty();
}

void PendingCapture::insert(std::uint32_t index, std::string png_data_url) {
  std::lock_guard lock(mu_);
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
}

bool is_overlay_label(std::string_view label) {
  return label.size() >= 8 && label.substr(0, 8) == "overlay-";
}

void end_region_session(ShellApi& shell) {
  region_active.store(false);
  if (!shell.window_exists("main")) return;
  (void)shell.window_show("main");
  (void)shell.window_focus("main");
}

void close_overlay_windows(ShellApi& shell) {
  for (const auto& label : shell.window_labels()) {
    if (is_overlay_label(label)) shell.window_close(label);
  }
}

void clear_pending_captures(States& states) { states.get<PendingCapture>().clear(); }

// The session's commands arrive with the overlay windows; nothing to install yet.
void register_commands(Dispatcher&) {}

}  // namespace cvl::region
