#pragma once
// The file commands' work: writes through the atomic writer, renames that never replace an
// unrelated file, removal, backups, existence checks. Paths are used as given.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace cvl::files {

inline constexpr std::string_view kExistsText = "exists";
inline constexpr std::string_view kNoSourceNameText = "origen sin nombre de archivo";
// Extended attribute that records, on each backup copy, the file it was copied from.
inline constexpr const char* kBackupOriginAttr = "user.corvalinth.origin";

// Decodes a PNG data URL and writes its bytes (not checked to be a PNG) atomically.
Status write_data_url_file(const std::filesystem::path& path, const std::string& data_url);
Status save_binary(const std::filesystem::path& path, const std::string& base64);

// Moves `from` to `to` and answers `to`, never replacing something else that stands at `to`
// (also when it appears while the move runs): "exists".
Result<std::string> rename_file(const std::string& from, const std::string& to);
// The rename step alone: renames without replacing, and across file systems copies through a
// temporary sibling, flushes, renames (without replacing) and removes the source. A source
// that cannot be removed after a successful copy is reported as a diagnostic, not a failure.
Status move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

Status remove_file(const std::string& path, bool prune_dir);

// The backup folder name made from a subfolder text, or nothing.
std::optional<std::string> backup_subfolder_name(const std::string& subfolder);
Result<std::string> backup_file(const std::string& from, const std::string& backup_root,
                                const std::optional<std::string>& subfolder);

bool path_exists(const std::string& path);
std::vector<std::string> existing_paths(const std::vector<std::string>& paths);

// Opens the file for writing (for reading when that is refused) and flushes it to disk.
Status flush_path_to_disk(const std::filesystem::path& path);

}  // namespace cvl::files
