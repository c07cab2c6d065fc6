#pragma once
// Launch at login through the XDG autostart standard: a desktop entry in
// $XDG_CONFIG_HOME/autostart (else ~/.config/autostart) that runs this executable with
// "--autostart", which starts the program hidden in the tray.
#include <filesystem>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "shell/facility.hpp"

namespace cvl::autostart {

// The entry's path (not created).
Result<std::filesystem::path> entry_path();

// The entry's text for an executable: Exec quoted as the desktop-entry format asks.
std::string entry_text(const std::filesystem::path& exe);

// Writes the entry for this executable (or `exe` when given), replacing an earlier one.
Status enable(const std::filesystem::path& exe = {});
// Removes the entry; an absent entry is not a failure.
Status disable();
// Whether an entry of ours is present and not hidden.
Result<bool> is_enabled();

// The facility operations "autostart.enable", "autostart.disable" and "autostart.isEnabled".
std::shared_ptr<shell::Facility> make_autostart_facility();

}  // namespace cvl::autostart
