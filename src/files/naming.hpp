#pragma once
// Free file names for saving: "shot.png", "shot-2.png", ... outside projects, and
// "prefix-001[-suffix].png" numbered after the highest number in a project's folder. A
// reservation creates the name as a new empty file (create-new), so concurrent savers always
// end up with distinct files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cvl::files {

inline constexpr std::string_view kNoFreeNameText = "no hay un nombre libre para el archivo";
inline constexpr std::uint32_t kMaxUniqueCounter = 9999;

// Splits a file name into stem and extension (the last dot and what follows). A name without a
// dot, one whose only dot is its first character, and ".." have no extension.
struct StemExt {
  std::string stem;
  std::string ext;
};
StemExt split_stem_ext(std::string_view name);

// Candidate n of `path`: n == 1 is the path itself; n >= 2 replaces the final component with
// stem + "-" + n + extension.
std::filesystem::path unique_candidate(const std::filesystem::path& path, std::uint32_t n);

// prefix + "-" + n (at least three digits) + ("-" + trimmed suffix, when not blank) + ".png".
std::string indexed_name(std::string_view prefix, std::uint32_t n, std::string_view suffix);

// The number of a folder entry that counts for `prefix`: the name starts with prefix + "-"
// followed by at least one ASCII digit; the digit run read as an unsigned 32-bit number (a run
// that does not fit counts as nothing).
std::optional<std::uint32_t> index_of_name(std::string_view name, std::string_view prefix);

// White space (Unicode's White_Space set) removed at both ends of UTF-8 text.
std::string trim_text(std::string_view s);

Result<std::string> unique_path(const std::string& path, bool reserve);
Result<std::string> next_indexed_path(const std::string& folder, const std::string& prefix,
                                      bool reserve, const std::optional<std::string>& suffix);
Status release_indexed_path(const std::string& path);

// Creates `path` as a new empty file. true: created; false: the name was taken.
Result<bool> create_new_empty_file(const std::filesystem::path& path);

}  // namespace cvl::files
