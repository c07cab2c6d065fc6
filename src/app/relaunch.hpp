#pragma once
// The relaunch marker: an unattended update leaves it so the next start stays hidden.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/result.hpp"

namespace cvl::relaunch {

// Seconds since 1970 (0 when the clock is before 1970); injectable for tests.
using Clock = std::function<std::uint64_t()>;
std::uint64_t system_seconds();

// The marker's full path in the data folder, or nothing when that folder cannot be resolved.
std::optional<std::filesystem::path> relaunch_hidden_path();

// Writes the current time; errors: "sin app_data_dir" or the operating system's text.
Status mark_relaunch_hidden(const Clock& now = system_seconds);
// Deletes the marker; never fails.
void clear_relaunch_hidden();

// Freshness of a marker's content: not in the future and under 300 seconds old.
bool is_fresh(std::string_view content, std::uint64_t now);

// Start-up read: a readable marker is deleted and answers whether it was fresh; an unreadable
// one (missing, denied, not UTF-8) stays in place and answers false.
bool consume_marker(const Clock& now = system_seconds);

}  // namespace cvl::relaunch
