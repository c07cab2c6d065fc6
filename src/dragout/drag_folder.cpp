/*
 * Decides which paths count as files of a drag folder and deletes such folders. Checking a path,
 * removing one folder and sweeping old ones all ask for the same three things: the name pattern, a
 * real directory and the effective user as owner. The sweep hands each folder that is old enough
 * to the single removal, which tests it again before deleting.
 */
#include "dragout/drag_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace cvl::dragout {
namespace {

namespace fs = std::filesystem;

std::string refused(const std::string& path) {
  return "solo se pueden arrastrar archivos de una carpeta " + std::string(kFolderPrefix) +
         " de la carpeta temporal: " + path;
}

// lstat describes the entry itself, so a symbolic link to a directory is turned down. When this
// answers true, st is filled and the caller may read its times.
bool owned_folder(const fs::path& p, struct stat& st) {
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

bool is_drag_folder_name(std::string_view name) {
  if (!name.starts_with(kFolderPrefix)) return false;
  name.remove_prefix(kFolderPrefix.size());
  if (name.size() != 32) return false;
  for (char c : name) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<fs::path> drag_folder_of(const fs::path& temp, const std::string& path) {
  fs::path p(path);
  // The system calls stop at the first NUL, so a path holding one would be tested under a shorter
  // name than the string carries.
  if (path.empty() || !p.is_absolute() || path.find('\0') != std::string::npos) return fail(refused(path));
  // Folding ".." comes before the parent is taken: "<drag folder>/../x" becomes a file directly in
  // the temporary folder, whose parent's name then fails the pattern.
  p = p.lexically_normal();
  const fs::path folder = p.parent_path();
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == ".." || !is_drag_folder_name(folder.filename().string()) ||
      folder.parent_path() != temp.lexically_normal()) {
    return fail(refused(path));
  }
  struct stat st {};
  if (!owned_folder(folder, st)) return fail(refused(path));
  if (::lstat(p.c_str(), &st) != 0) return fail(path + ": " + last_os_error());
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return fail(refused(path));
  return folder;
}

Status remove_drag_folder(const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return fail(last_os_error());
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || !is_drag_folder_name(folder.filename().string())) {
    return fail(refused(folder.string()));
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) return fail(os_error_text(ec.value()));
  return {};
}

std::size_t sweep_stale(const fs::path& temp, std::chrono::milliseconds age) {
  std::size_t removed = 0;
  std::error_code ec;
  const auto now = std::chrono::system_clock::now();
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path folder = it->path();
    if (!is_drag_folder_name(folder.filename().string())) continue;
    struct stat st {};
    if (!owned_folder(folder, st)) continue;
    const auto changed = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) +
                         std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::nanoseconds(st.st_mtim.tv_nsec));
    // With an age of two minutes, a folder changed 90 seconds ago stays and one changed 150
    // seconds ago goes.
    if (now - changed < age) continue;  // possibly another running instance's drag
    if (remove_drag_folder(folder)) ++removed;
  }
  return removed;
}

}  // namespace cvl::dragout
