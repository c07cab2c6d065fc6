/*
 * Puts new program bytes in place through a temporary file, a caller's check and a rename. Each
 * failure before the rename returns early, and the TempFile destructor then deletes the partial
 * file. The order matters: contents and mode are flushed and the descriptor closed before the
 * check reads the file by path.
 */
#include "autoupdate/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/file_io.hpp"
#include "core/unique_fd.hpp"

namespace cvl::autoupdate {
namespace {

using Fd = UniqueFd;

// Removes the temporary file unless it was renamed into place.
struct TempFile {
  std::string path;
  // Set once the rename has succeeded, when the temporary name no longer belongs to this install.
  bool keep = false;
  ~TempFile() {
    if (!path.empty() && !keep) ::unlink(path.c_str());
  }
};

}  // namespace

Status replace_executable(std::span<const std::uint8_t> bytes, const std::filesystem::path& target,
                          const std::function<Status(const std::filesystem::path&)>& check_written) {
  if (target.empty() || !target.has_filename()) return fail("ruta de instalación inválida");
  // A bare file name has an empty parent, which stands for the current folder.
  const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  const std::string place = "no se puede instalar en " + dir.string() + ": ";

  mode_t mode = 0755;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(place + "el programa instalado no es un archivo");
    // Keeps the permission bits along with setuid, setgid and sticky; 0755 applies only when no
    // target exists yet.
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return fail(place + last_os_error());
  }

  TempFile temp;
  // For /opt/app/viewer the pattern is /opt/app/.viewer.update-XXXXXX. Staying in the same folder
  // matters because rename cannot cross filesystems.
  std::string pattern = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
  // mkostemp writes the chosen name over the X characters, so it needs a writable, null-terminated
  // buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  Fd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.get() < 0) return fail(place + last_os_error());
  temp.path = name.data();

  if (auto w = write_all(fd.get(), bytes); !w) return fail(place + w.error());
  // mkostemp creates the file for its owner only; fchmod sets the final mode regardless of the
  // umask.
  if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) return fail(place + last_os_error());
  // Closing can still report a delayed write error, so its result counts before the file is used.
  if (int e = fd.close_now(); e != 0) return fail(place + os_error_text(e));

  if (check_written) CVL_TRY_VOID(check_written(temp.path));

  if (::rename(temp.path.c_str(), target.c_str()) != 0) return fail(place + last_os_error());
  temp.keep = true;
  // The rename itself reaches the disk with the folder.
  sync_folder(dir);
  return {};
}

}  // namespace cvl::autoupdate
