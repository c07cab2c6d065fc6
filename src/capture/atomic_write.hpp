#pragma once
// Whole-file writes that a reader never sees half done: a hidden temporary sibling created with
// the target's mode, flushed to disk and renamed over it; on failure the temporary file is
// removed and an existing target is left untouched.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <span>
#include <string>

#include "core/result.hpp"

namespace cvl::capture {

// A new target gets `new_file_mode` when given (else the umask decides); an existing target's
// mode always carries over.
Status atomic_write_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         std::optional<unsigned> new_file_mode = std::nullopt);
// The same for text.
Status atomic_write_text(const std::filesystem::path& target, std::string_view text,
                         std::optional<unsigned> new_file_mode = std::nullopt);
// "." + name + "." + pid + "-" + counter + "-" + nanoseconds + ".tmp" beside the target.
Result<std::filesystem::path> temp_sibling_path(const std::filesystem::path& target);
// Deletes the temporaries of that naming pattern in `folder` whose writing process is gone (a
// write killed between creating and renaming leaves one), only those of `target_name` when
// given. Live processes' temporaries and anything else stay. Answers how many went.
std::size_t sweep_stale_temporaries(const std::filesystem::path& folder,
                                    std::optional<std::string_view> target_name = std::nullopt);
// Replacing rename with the retry schedule.
Status rename_with_retry(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace cvl::capture
