#pragma once
// The state that ties a region selection together across commands and windows: the managed
// state PendingCapture (frozen screens by overlay id, behind one lock) and process-wide flags.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/command.hpp"
#include "core/shell_api.hpp"
#include "core/states.hpp"

namespace cvl::region {

// Process-wide flags, each one atomic byte.
extern std::atomic<bool> hide_on_capture;  // true at start; written only by set_hide_on_capture
extern std::atomic<bool> region_active;    // a region selection is in progress
extern std::atomic<bool> main_was_visible; // window `main` was visible when the selection began

// Frozen monitor screens (a PNG data URL per overlay id, "0", "1", ...) and the session counter.
class PendingCapture {
 public:
  bool empty() const;
  void insert(std::uint32_t index, std::string png_data_url);
  std::optional<std::string> get(const std::string& id) const;
  void clear();
  std::atomic<std::uint64_t> session_counter{0};

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> screens_;
};

// Clears region_active, then shows and focuses window `main` when it exists.
void end_region_session(ShellApi& shell);
// Asks every window labelled "overlay-..." to close.
void close_overlay_windows(ShellApi& shell);
// Drops every frozen screen (the counter stays).
void clear_pending_captures(States& states);

bool is_overlay_label(std::string_view label);

void register_commands(Dispatcher& d);

}  // namespace cvl::region
