/*
 * Finds file names that are not in use yet, in two ways. unique_path tries the given path and then
 * the same name with -2, -3 and so on, while next_indexed_path scans the folder and continues
 * after the highest number it finds. With reserve set, both create the missing folder first and
 * then claim the name through create_new_empty_file, moving to the next number when the name is
 * taken; without it, nothing is written. release_indexed_path gives back a claimed file that is
 * still empty.
 */
#include "files/naming.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>

namespace cvl::files {
namespace {

// Byte length of a White_Space character starting at s[i] (0 when there is none there).
std::size_t space_len_at(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  // Callers must pass i < s.size(), because b(0) is read unconditionally. The checks on left keep
  // the longer tests inside s, so a sequence cut off at the end counts as no space.
  const std::size_t left = s.size() - i;
  unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (left >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (left >= 3) {
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;                  // U+1680
    if (c == 0xE2 && b(1) == 0x80 &&                                          // U+2000-200A,
        (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) {     // 2028, 2029, 202F
      return 3;
    }
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;                  // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;                  // U+3000
  }
  return 0;
}

// Byte length of a White_Space character that ends at s[end-1] (0 when there is none).
std::size_t space_len_before(std::string_view s, std::size_t end) {
  // Tries each start 1 to 3 bytes back and accepts it only if the character found there ends
  // exactly at end. For "x" followed by C2 A0, len 1 sees a lone A0 and fails, then len 2 matches.
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    if (space_len_at(s, end - len) == len) return len;
  }
  return 0;
}

// The final component as a string, ignoring trailing separators ("a/b/" names "b").
std::string final_name(const std::filesystem::path& path, std::filesystem::path* parent) {
  std::string s = path.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  auto slash = s.rfind('/');
  if (slash == std::string::npos) {
    if (parent) *parent = std::filesystem::path();
    return s;
  }
  // "/shot.png" must keep "/" as its parent; cutting at slash 0 would leave an empty parent and
  // turn later candidates into relative paths.
  if (parent) *parent = std::filesystem::path(s.substr(0, slash == 0 ? 1 : slash));
  return s.substr(slash + 1);
}

bool exists_no_follow(const std::filesystem::path& p) {
  struct stat st{};
  // A dangling symbolic link still takes the name: writing there would write through it.
  return ::lstat(p.c_str(), &st) == 0;
}

Status create_folder(const std::filesystem::path& folder) {
  // A bare file name has an empty parent, which means the current folder, so there is nothing to
  // create.
  if (folder.empty()) return ok();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(os_error_text(ec.value()));
  return ok();
}

}  // namespace

std::string trim_text(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    auto n = space_len_at(s, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    auto n = space_len_before(s, end);
    if (n == 0 || end - n < begin) break;
    end -= n;
  }
  return std::string(s.substr(begin, end - begin));
}

StemExt split_stem_ext(std::string_view name) {
  // Without this test the last dot, at index 1, would split ".." into "." and ".".
  if (name == "..") return {std::string(name), ""};
  // Only the last dot counts: "a.tar.gz" gives "a.tar" and ".gz", so its second candidate is
  // "a.tar-2.gz".
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::filesystem::path unique_candidate(const std::filesystem::path& path, std::uint32_t n) {
  if (n <= 1) return path;
  std::filesystem::path parent;
  auto name = final_name(path, &parent);
  auto [stem, ext] = split_stem_ext(name);
  std::string candidate = stem + "-" + std::to_string(n) + ext;
  return parent.empty() ? std::filesystem::path(candidate) : parent / candidate;
}

std::string indexed_name(std::string_view prefix, std::uint32_t n, std::string_view suffix) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03u", n);
  std::string out(prefix);
  out += '-';
  out += digits;
  auto s = trim_text(suffix);
  if (!s.empty()) {
    out += '-';
    out += s;
  }
  out += ".png";
  return out;
}

std::optional<std::uint32_t> index_of_name(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() + 1) return std::nullopt;
  if (name.substr(0, prefix.size()) != prefix || name[prefix.size()] != '-') return std::nullopt;
  std::uint64_t value = 0;
  std::size_t i = prefix.size() + 1;
  std::size_t digits = 0;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i, ++digits) {
    // The limit is checked after each digit, so value is at most 4294967295 before the
    // multiplication and the 64-bit arithmetic cannot wrap.
    value = value * 10 + static_cast<std::uint64_t>(name[i] - '0');
    // Leading zeros never overflow; a real overflow makes the whole run count for nothing.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

Result<bool> create_new_empty_file(const std::filesystem::path& path) {
  // O_EXCL makes the existence test and the creation one step, so of two savers racing for a name
  // just one gets true. A symbolic link at that name also answers EEXIST, even a dangling one.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return fail(last_os_error());
  }
  ::close(fd);
  return true;
}

Result<std::string> unique_path(const std::string& path_text, bool reserve) {
  std::filesystem::path path(path_text);
  if (reserve) {
    std::filesystem::path parent;
    final_name(path, &parent);
    CVL_TRY_VOID(create_folder(parent));
  }
  for (std::uint32_t n = 1; n <= kMaxUniqueCounter; ++n) {
    auto candidate = unique_candidate(path, n);
    if (!reserve) {
      if (!exists_no_follow(candidate)) return candidate.native();
      continue;
    }
    if (CVL_TRY(create_new_empty_file(candidate))) return candidate.native();
  }
  return fail(std::string(kNoFreeNameText));
}

Result<std::string> next_indexed_path(const std::string& folder_text, const std::string& prefix,
                                      bool reserve, const std::optional<std::string>& suffix) {
  std::filesystem::path folder(folder_text);
  if (reserve) CVL_TRY_VOID(create_folder(folder));
  const std::string suffix_text = suffix.value_or("");

  // The highest number in use, as 64 bits so that 4294967295 + 1 cannot wrap to 0.
  std::uint64_t n = 1;
  if (DIR* dir = ::opendir(folder.c_str())) {
    std::optional<std::uint32_t> highest;
    while (dirent* e = ::readdir(dir)) {
      // Suffix and extension play no part: with prefix "p", both "p-007-old.png" and a folder
      // "p-007" count as 7. Gaps are not refilled, so 001 and 005 lead to 006.
      auto found = index_of_name(e->d_name, prefix);
      if (found && (!highest || *found > *highest)) highest = found;
    }
    ::closedir(dir);
    if (highest) n = std::uint64_t{*highest} + 1;
  }

  for (;; ++n) {
    // Past the 32-bit range a number would come back as a low one that may already be taken
    // by an older file: stop instead.
    if (n > std::numeric_limits<std::uint32_t>::max()) return fail(std::string(kNoFreeNameText));
    auto candidate = folder / indexed_name(prefix, static_cast<std::uint32_t>(n), suffix_text);
    if (!reserve) return candidate.native();
    // A taken name here means someone created it after the scan, so the loop goes on to the next
    // number.
    if (CVL_TRY(create_new_empty_file(candidate))) return candidate.native();
  }
}

Status release_indexed_path(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return ok();
  // Only a regular file that is still empty is an unused reservation; once an image has been
  // written, the size is no longer 0 and the file stays.
  if (!S_ISREG(st.st_mode) || st.st_size != 0) return ok();
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return ok();
    return fail(last_os_error());
  }
  return ok();
}

}  // namespace cvl::files
