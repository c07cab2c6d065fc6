#include "capture/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "core/file_io.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"

namespace cvl::capture {
namespace {

namespace fs = std::filesystem;

std::atomic<std::uint64_t> g_temp_counter{0};

// The target as parent folder and final name. A path made only of a root ("/") or nothing has
// no parent; trailing separators do not count as a component ("a/b/" names b in a).
struct Split {
  fs::path parent;
  std::string name;  // empty when the path ends in ".." or "."
};

std::optional<Split> split_target(const fs::path& target) {
  std::string s = target.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  if (s.empty() || s.find_first_not_of('/') == std::string::npos) return std::nullopt;
  fs::path p(s);
  Split out;
  out.parent = p.parent_path();
  std::string name = p.filename().native();
  if (name != "." && name != "..") out.name = name;
  return out;
}

bool retryable(int err) { return err == EBUSY || err == ETXTBSY || err == EACCES || err == EPERM; }

using Fd = UniqueFd;

// The mode the written file ends with: an existing target's permission bits carry over (a
// private file stays private); a new one takes the asked mode, else 0666 less the umask.
mode_t final_mode(const fs::path& target, std::optional<unsigned> new_file_mode, bool& exact) {
  struct stat st;
  exact = true;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  if (new_file_mode) return *new_file_mode & 07777;
  exact = false;
  return 0666;
}

// Writes, flushes and closes the temporary file; the caller deletes it on failure.
// Never follows a link and never reuses an existing file: `created` tells the caller whether
// there is a file of ours to delete. The file is created with its final mode, so the content is
// never readable by more users than the target allows, not even while it is being written (the
// umask can only narrow it at creation; the exact bits are set before any byte is written).
Status write_temp(const fs::path& temp, const fs::path& target, std::span<const std::uint8_t> bytes,
                  std::optional<unsigned> new_file_mode, bool& created) {
  bool exact = false;
  const mode_t mode = final_mode(target, new_file_mode, exact);
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) return fail(last_os_error());
  created = true;
  if (exact && ::fchmod(fd.get(), mode) != 0 && new_file_mode) return fail(last_os_error());
  CVL_TRY_VOID(write_all(fd.get(), bytes));
  if (::fsync(fd.get()) != 0) return fail(last_os_error());
  if (int e = fd.close_now(); e != 0) return fail(os_error_text(e));
  return ok();
}

// A temporary name of ours ("." + target name + "." + pid + "-" + counter + "-" + nanoseconds +
// ".tmp"): the target name and the writer's process id, or nullopt for any other name.
struct TempName {
  std::string_view target;
  pid_t pid;
};

std::optional<TempName> parse_temp_name(std::string_view name) {
  constexpr std::string_view kTmp = ".tmp";
  if (name.size() < 2 + kTmp.size() || name[0] != '.' || !name.ends_with(kTmp)) return std::nullopt;
  std::string_view inner = name.substr(1, name.size() - 1 - kTmp.size());
  const std::size_t dot = inner.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view numbers = inner.substr(dot + 1);
  // pid "-" counter "-" nanoseconds, each plain decimal.
  std::string_view part[3];
  for (int i = 0; i < 3; ++i) {
    std::size_t dash = i < 2 ? numbers.find('-') : numbers.size();
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    part[i] = numbers.substr(0, dash);
    if (part[i].find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    numbers.remove_prefix(std::min(dash + 1, numbers.size()));
  }
  if (part[0].size() > 9) return std::nullopt;
  pid_t pid = 0;
  for (char c : part[0]) pid = pid * 10 + (c - '0');
  if (pid <= 0) return std::nullopt;
  return TempName{inner.substr(0, dot), pid};
}

// Only a process that is certainly gone lets its temporaries go: a live one (ours, or one that
// reused the number) keeps them.
bool process_gone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::size_t sweep_stale_temporaries(const fs::path& folder, std::optional<std::string_view> target_name) {
  std::size_t removed = 0;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return 0;
  const int dfd = ::dirfd(dir);
  while (dirent* e = ::readdir(dir)) {
    auto t = parse_temp_name(e->d_name);
    if (!t || (target_name && t->target != *target_name) || !process_gone(t->pid)) continue;
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlinkat(dfd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

Result<fs::path> temp_sibling_path(const fs::path& target) {
  auto split = split_target(target);
  if (!split) return fail("la ruta de destino no tiene carpeta");
  std::string name = !split->name.empty() && is_valid_utf8(split->name) ? split->name : "archivo";
  const std::uint64_t counter = g_temp_counter.fetch_add(1);
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  unsigned __int128 nanos = 0;
  if (ts.tv_sec >= 0) nanos = static_cast<unsigned __int128>(ts.tv_sec) * 1000000000u + static_cast<unsigned>(ts.tv_nsec);
  // 128-bit decimal by hand: the standard conversions stop at 64 bits.
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(nanos % 10)));
    nanos /= 10;
  } while (nanos != 0);
  std::string temp = "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter) + "-" + digits + ".tmp";
  return split->parent / temp;
}

Status rename_with_retry(const fs::path& from, const fs::path& to) {
  static constexpr int kDelaysMs[] = {20, 40, 80, 160, 320};
  int err = 0;
  for (int attempt = 0;; ++attempt) {
    if (::rename(from.c_str(), to.c_str()) == 0) return ok();
    err = errno;
    if (!retryable(err) || attempt == 5) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kDelaysMs[attempt]));
  }
  return fail(os_error_text(err));
}

Status atomic_write_text(const fs::path& target, std::string_view text,
                         std::optional<unsigned> new_file_mode) {
  return atomic_write_file(
      target, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
      new_file_mode);
}

Status atomic_write_file(const fs::path& target, std::span<const std::uint8_t> bytes,
                         std::optional<unsigned> new_file_mode) {
  auto split = split_target(target);
  if (split && !split->parent.empty()) {
    std::error_code ec;
    fs::create_directories(split->parent, ec);
    if (ec) return fail(os_error_text(ec.value()));
  }
  const fs::path temp = CVL_TRY(temp_sibling_path(target));
  // Temporaries that earlier writes of this target left when their process was killed.
  const std::string temp_name = temp.filename().native();
  if (auto t = parse_temp_name(temp_name)) (void)sweep_stale_temporaries(split->parent, t->target);
  bool created = false;
  Status st = write_temp(temp, target, bytes, new_file_mode, created);
  if (st) st = rename_with_retry(temp, target);
  if (!st) {
    if (created) (void)::unlink(temp.c_str());
    return st;
  }
  sync_folder(split->parent);
  return ok();
}

}  // namespace cvl::capture
