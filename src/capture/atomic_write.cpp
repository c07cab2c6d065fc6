#include "core/unique_fd.hpp"
#include "capture/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace cvl::capture {
namespace {

namespace fs = std::filesystem;

std::atomic<std::uint64_t> g_temp_counter{0};

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return false;
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += len;
  }
  return true;
}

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

// Writes, flushes and closes the temporary file; the caller deletes it on failure.
// Never follows a link and never reuses an existing file: `created` tells the caller whether
// there is a file of ours to delete.
Status write_temp(const fs::path& temp, const fs::path& target, std::span<const std::uint8_t> bytes,
                  std::optional<unsigned> new_file_mode, bool& created) {
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) return fail(last_os_error());
  created = true;
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd.get(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    if (n == 0) return fail("failed to write whole buffer");
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The target's permission bits carry over (a private file stays private); when the target
  // does not exist the process's umask decides, as for any new file.
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    (void)::fchmod(fd.get(), st.st_mode & 07777);
  } else if (new_file_mode) {
    if (::fchmod(fd.get(), *new_file_mode & 07777) != 0) return fail(last_os_error());
  }
  if (::fsync(fd.get()) != 0) return fail(last_os_error());
  if (int e = fd.close_now(); e != 0) return fail(os_error_text(e));
  return ok();
}

// Makes the rename itself durable; failures only weaken durability, so they are ignored.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<fs::path> temp_sibling_path(const fs::path& target) {
  auto split = split_target(target);
  if (!split) return fail("la ruta de destino no tiene carpeta");
  std::string name = !split->name.empty() && valid_utf8(split->name) ? split->name : "archivo";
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
