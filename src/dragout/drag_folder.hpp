#pragma once
// The folders a drag-out hands files from: "cvl-drag-" and 32 lowercase hexadecimal digits,
// directly inside the temporary folder, owned by this user. The page writes a capture there and
// asks for a drag of it; nothing outside such a folder may leave the program this way.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cvl::dragout {

inline constexpr std::string_view kFolderPrefix = "cvl-drag-";

// Whether a folder name is a drag folder's.
bool is_drag_folder_name(std::string_view name);

// Checks that `path` is an absolute path naming a regular file (not a link) directly inside a
// drag folder of `temp` that this user owns; answers that drag folder.
Result<std::filesystem::path> drag_folder_of(const std::filesystem::path& temp, const std::string& path);

// Removes a drag folder and everything in it; links inside are removed, never followed. A
// folder that is already gone is no failure.
Status remove_drag_folder(const std::filesystem::path& folder);

// Removes this user's drag folders of `temp` last changed more than `age` ago (left behind by a
// run that ended before removing them); answers how many went.
std::size_t sweep_stale(const std::filesystem::path& temp, std::chrono::milliseconds age);

}  // namespace cvl::dragout
