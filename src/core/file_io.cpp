/*
 * Sends whole buffers through a descriptor of either kind, socket or not, and flushes a folder's
 * entries to disk.
 */
#include "core/file_io.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "core/unique_fd.hpp"

namespace cvl {

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  bool socket = true;
  while (left > 0) {
    ssize_t n = socket ? ::send(fd, p, left, MSG_NOSIGNAL) : ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // ENOTSOCK means no byte has moved, so p and left still hold and the same bytes go out
      // through write for the rest of this call.
      if (socket && errno == ENOTSOCK) {
        socket = false;
        continue;
      }
      return fail(last_os_error());
    }
    // Bytes are still left here, so retrying without progress could loop forever.
    if (n == 0) return fail("failed to write whole buffer");
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return ok();
}

Status write_all(int fd, std::string_view bytes) {
  return write_all(fd, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void sync_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) (void)::fsync(fd.get());
}

}  // namespace cvl
