#include "autoupdate/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace cvl::autoupdate {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int close_now() {
    int rc = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return rc;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Removes the temporary file unless it was renamed into place.
struct TempFile {
  std::string path;
  bool keep = false;
  ~TempFile() {
    if (!path.empty() && !keep) ::unlink(path.c_str());
  }
};

}  // namespace

Status replace_executable(std::span<const std::uint8_t> bytes, const std::filesystem::path& target,
                          const std::function<Status(const std::filesystem::path&)>& check_written) {
  if (target.empty() || !target.has_filename()) return fail("ruta de instalación inválida");
  const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  const std::string place = "no se puede instalar en " + dir.string() + ": ";

  mode_t mode = 0755;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(place + "el programa instalado no es un archivo");
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return fail(place + last_os_error());
  }

  TempFile temp;
  std::string pattern = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  Fd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.get() < 0) return fail(place + last_os_error());
  temp.path = name.data();

  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(place + last_os_error());
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) return fail(place + last_os_error());
  if (fd.close_now() != 0) return fail(place + last_os_error());

  if (check_written) CVL_TRY_VOID(check_written(temp.path));

  if (::rename(temp.path.c_str(), target.c_str()) != 0) return fail(place + last_os_error());
  temp.keep = true;
  // The rename itself reaches the disk with the folder.
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() >= 0) ::fsync(dfd.get());
  return {};
}

}  // namespace cvl::autoupdate
