/*
 * Writes text and images to files named by a flow, each time after validate_flow_path has accepted
 * the target, so a refused path creates neither folder nor file. Replacements are handed to the
 * shared writers, while append_text opens, locks and extends the file itself.
 */
#include "core/file_io.hpp"
#include "core/unique_fd.hpp"
#include "flows/file_actions.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <span>
#include <system_error>

#include "capture/atomic_write.hpp"
#include "files/file_ops.hpp"
#include "flows/flow_path.hpp"

namespace cvl::flows {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

using Fd = UniqueFd;

}  // namespace

Status save_text(const std::string& path, std::string_view content) {
  CVL_TRY_VOID(validate_flow_path(path));
  return capture::atomic_write_file(path, bytes_of(content));
}

Status save_flow_image(const std::string& path, std::string_view data_url) {
  CVL_TRY_VOID(validate_flow_path(path));
  return files::write_data_url_file(path, std::string(data_url));
}

Status append_text(const std::string& path, std::string_view content,
                   const std::optional<std::string>& separator) {
  CVL_TRY_VOID(validate_flow_path(path));
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail(os_error_text(ec.value()));
  }
  int raw;
  do {
    // O_APPEND puts the data at the end of the file as it is at write time, even if another
    // program has extended it since the size was read.
    raw = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return fail(last_os_error());
  Fd fd(raw);
  // Appends of this program to one file take turns, so two of them cannot both see an empty
  // file and both leave out their separator. (Other programs are not bound by the lock.)
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail(last_os_error());
  }
  struct stat st{};
  // The size must be read after the lock is held. Appending "b" to "a" without a separator gives
  // "a\nb"; on an empty file, or if fstat fails, just "b" is written.
  const bool has_content = ::fstat(fd.get(), &st) == 0 && st.st_size != 0;
  std::string out;
  if (has_content) out = separator.value_or("\n");
  out.append(content);
  return write_all(fd.get(), out);
}

}  // namespace cvl::flows
