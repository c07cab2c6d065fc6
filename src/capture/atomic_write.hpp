#pragma once
// Whole-file writes that a reader never sees half done: a hidden temporary sibling, flushed to
// disk, given the target's mode and renamed over it; on failure the temporary file is removed
// and an existing target is left untouched.
#include <cstdint>
#include <filesystem>
#include <span>

#include "core/result.hpp"

namespace cvl::capture {

Status atomic_write_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
// "." + name + "." + pid + "-" + counter + "-" + nanoseconds + ".tmp" beside the target.
Result<std::filesystem::path> temp_sibling_path(const std::filesystem::path& target);
// Replacing rename with the retry schedule.
Status rename_with_retry(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace cvl::capture
