#include "core/unique_fd.hpp"
#include "files/file_ops.hpp"
#include "core/file_io.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "capture/atomic_write.hpp"
#include "capture/data_url.hpp"
#include "core/diag.hpp"
#include "files/naming.hpp"

namespace cvl::files {
namespace {

namespace fs = std::filesystem;

using Fd = UniqueFd;

// Removes a temporary file on every way out unless the caller keeps it.
class TempGuard {
 public:
  explicit TempGuard(fs::path p) : path_(std::move(p)) {}
  ~TempGuard() {
    if (armed_) ::unlink(path_.c_str());  // errors ignored
  }
  TempGuard(const TempGuard&) = delete;
  TempGuard& operator=(const TempGuard&) = delete;
  void keep() { armed_ = false; }

 private:
  fs::path path_;
  bool armed_ = true;
};

// Parent folder of a path as written ("" when it names nothing above the final component).
fs::path parent_of(const fs::path& p) {
  std::string s = p.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  auto slash = s.rfind('/');
  if (slash == std::string::npos) return {};
  return fs::path(s.substr(0, slash == 0 ? 1 : slash));
}

// The final component of a path, as a file name: trailing separators and "." components do
// not count; ".." and a bare root have none.
std::optional<std::string> source_file_name(const std::string& path) {
  std::string s = path;
  for (;;) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "/.") == 0) {
      s.resize(s.size() - 2);
      if (s.empty()) s = "/";
      continue;
    }
    break;
  }
  if (s.empty() || s == "/" || s == ".") return std::nullopt;
  auto slash = s.rfind('/');
  std::string name = slash == std::string::npos ? s : s.substr(slash + 1);
  if (name.empty() || name == "..") return std::nullopt;
  return name;
}

Status create_folder(const fs::path& folder) {
  if (folder.empty()) return ok();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(os_error_text(ec.value()));
  return ok();
}

// Renames without replacing: 0, or errno (EEXIST when something stands at `to`). On file
// systems without RENAME_NOREPLACE a hard link gives the same guarantee for files.
int rename_noreplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  int link_err = errno;
  if (link_err == EEXIST || link_err == EXDEV) return link_err;
  // Neither primitive is available here (a folder, or a file system without hard links): the
  // last resort checks first and is open to a race, as any portable rename is.
  struct stat st{};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  return errno;
}

// Copies the bytes of the regular file `from` into the new file `to`, with its permission bits
// and times, and flushes it to disk. `origin`, when given, is recorded on the copy.
Status copy_to_new_file(const fs::path& from, const fs::path& to, const std::string* origin) {
  Fd src(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (src.get() < 0) return fail(last_os_error());
  struct stat st{};
  if (::fstat(src.get(), &st) != 0) return fail(last_os_error());
  if (!S_ISREG(st.st_mode)) return fail(os_error_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));

  Fd dst(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (dst.get() < 0) return fail(last_os_error());

  bool fallback = false;
  for (;;) {
    ssize_t n = ::copy_file_range(src.get(), nullptr, dst.get(), nullptr, 1 << 30, 0);
    if (n == 0) break;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
        errno == EBADF) {
      fallback = true;
      break;
    }
    return fail(last_os_error());
  }
  if (fallback) {
    // Plain reads and writes from wherever copy_file_range stopped.
    char buf[1 << 16];
    for (;;) {
      ssize_t got = ::read(src.get(), buf, sizeof buf);
      if (got < 0) {
        if (errno == EINTR) continue;
        return fail(last_os_error());
      }
      if (got == 0) break;
      const char* p = buf;
      while (got > 0) {
        ssize_t put = ::write(dst.get(), p, static_cast<std::size_t>(got));
        if (put < 0) {
          if (errno == EINTR) continue;
          return fail(last_os_error());
        }
        p += put;
        got -= put;
      }
    }
  }
  (void)::fchmod(dst.get(), st.st_mode & 07777);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  (void)::futimens(dst.get(), times);
  if (origin != nullptr) {
    // File systems without user attributes just keep no origin (see backup_file).
    (void)::fsetxattr(dst.get(), kBackupOriginAttr, origin->data(), origin->size(), 0);
  }
  if (::fsync(dst.get()) != 0) return fail(last_os_error());
  if (int e = dst.close_now(); e != 0) return fail(os_error_text(e));
  return ok();
}

// The move across file systems: copy to a temporary sibling of `to`, flush, rename into place
// without replacing, and only then remove the source.
Status cross_fs_move(const fs::path& from, const fs::path& to) {
  struct stat st{};
  if (::lstat(from.c_str(), &st) != 0) return fail(last_os_error());
  // Only regular files are copied; a folder or a link cannot be moved this way.
  if (!S_ISREG(st.st_mode)) return fail(os_error_text(EXDEV));
  auto temp = CVL_TRY(capture::temp_sibling_path(to));
  TempGuard guard(temp);
  CVL_TRY_VOID(copy_to_new_file(from, temp, nullptr));
  int err = rename_noreplace(temp, to);
  if (err == EEXIST) return fail(std::string(kExistsText));
  if (err != 0) return fail(os_error_text(err));
  guard.keep();
  sync_folder(parent_of(to));  // the new name is durable before the old one goes
  if (::unlink(from.c_str()) != 0) {
    // The file stands complete at its new place: the move succeeded, a copy stayed behind.
    diag("[files] movido a otro sistema de archivos, pero el original no se pudo borrar: " +
         last_os_error());
  }
  return ok();
}

std::string origin_of(const std::string& from) {
  if (char* real = ::realpath(from.c_str(), nullptr)) {
    std::string out(real);
    std::free(real);
    return out;
  }
  std::error_code ec;
  auto abs = fs::absolute(from, ec);
  return ec ? from : abs.native();
}

// Whether the backup at `dest` was made from `origin`. A copy without a recorded origin (made
// by hand, or on a file system without user attributes) counts as this file's own.
bool backup_belongs_to(const fs::path& dest, const std::string& origin) {
  char buf[PATH_MAX + 1];
  ssize_t n = ::lgetxattr(dest.c_str(), kBackupOriginAttr, buf, sizeof buf);
  if (n < 0) return errno == ENODATA || errno == ENOTSUP;
  return std::string_view(buf, static_cast<std::size_t>(n)) == origin;
}

}  // namespace

Status write_data_url_file(const fs::path& path, const std::string& data_url) {
  auto bytes = CVL_TRY(capture::decode_png_data_url(data_url));
  return capture::atomic_write_file(path, bytes);
}

Status save_binary(const fs::path& path, const std::string& base64) {
  auto bytes = CVL_TRY(capture::base64_decode(base64));
  return capture::atomic_write_file(path, bytes);
}

Status move_no_replace(const fs::path& from, const fs::path& to) {
  int err = rename_noreplace(from, to);
  if (err == 0) return ok();
  if (err == EEXIST) return fail(std::string(kExistsText));
  if (err == EXDEV) return cross_fs_move(from, to);
  return fail(os_error_text(err));
}

Result<std::string> rename_file(const std::string& from, const std::string& to) {
  if (from == to) return to;
  struct stat to_st{};
  if (::lstat(to.c_str(), &to_st) == 0) {
    // Another name of the very same file (a hard link, or a case change on a case-folding
    // file system): the rename only changes the name. A symbolic link at `from` is never the
    // same file as its target: renaming it over the target would destroy the target.
    struct stat from_st{};
    if (::lstat(from.c_str(), &from_st) == 0 && !S_ISLNK(from_st.st_mode) &&
        from_st.st_dev == to_st.st_dev && from_st.st_ino == to_st.st_ino) {
      if (::rename(from.c_str(), to.c_str()) != 0) return fail(last_os_error());
      return to;
    }
    return fail(std::string(kExistsText));
  }
  CVL_TRY_VOID(create_folder(parent_of(to)));
  CVL_TRY_VOID(move_no_replace(from, to));
  return to;
}

Status remove_file(const std::string& path, bool prune_dir) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    return fail(last_os_error());
  }
  if (prune_dir) {
    auto parent = parent_of(path);
    if (!parent.empty()) ::rmdir(parent.c_str());  // only an empty folder goes; errors ignored
  }
  return ok();
}

std::optional<std::string> backup_subfolder_name(const std::string& subfolder) {
  std::string s = subfolder;
  for (char& c : s) {
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        c = '-';
        break;
      default:
        break;
    }
  }
  s = trim_text(s);
  if (s.empty() || s == "." || s == "..") return std::nullopt;
  return s;
}

// Two different files with the same name never replace each other's backup: each copy records
// the file it came from, and a file whose name is held by another file's backup takes the next
// free "name-2.ext", "name-3.ext", ... (the first such name that is free or already its own).
Result<std::string> backup_file(const std::string& from, const std::string& backup_root,
                                const std::optional<std::string>& subfolder) {
  auto name = source_file_name(from);
  if (!name) return fail(std::string(kNoSourceNameText));
  fs::path folder(backup_root);
  if (subfolder) {
    if (auto sub = backup_subfolder_name(*subfolder)) folder /= *sub;
  }
  CVL_TRY_VOID(create_folder(folder));
  const fs::path first = folder / *name;
  const std::string origin = origin_of(from);

  auto temp = CVL_TRY(capture::temp_sibling_path(first));
  TempGuard guard(temp);
  CVL_TRY_VOID(copy_to_new_file(from, temp, &origin));

  int lost_races = 0;
  for (std::uint32_t n = 1; n <= kMaxUniqueCounter; ++n) {
    const fs::path dest = unique_candidate(first, n);
    struct stat st{};
    if (::lstat(dest.c_str(), &st) != 0) {
      int err = rename_noreplace(temp, dest);
      if (err == 0) {
        guard.keep();
        return dest.native();
      }
      if (err == EEXIST && ++lost_races < 100) {
        --n;  // someone took the name just now: look at it again
        continue;
      }
      if (err != EEXIST) return fail(os_error_text(err));
      continue;
    }
    if (!S_ISREG(st.st_mode) || !backup_belongs_to(dest, origin)) continue;
    (void)::chmod(temp.c_str(), st.st_mode & 07777);
    CVL_TRY_VOID(capture::rename_with_retry(temp, dest));
    guard.keep();
    return dest.native();
  }
  return fail(std::string(kNoFreeNameText));
}

bool path_exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> existing_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) {
    struct stat st{};
    if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(p);
  }
  return out;
}

Status flush_path_to_disk(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    Fd ro(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (ro.get() < 0) return fail(last_os_error());
    if (::fsync(ro.get()) != 0) return fail(last_os_error());
    return ok();
  }
  if (::fsync(fd.get()) != 0) return fail(last_os_error());
  return ok();
}

}  // namespace cvl::files
