/*
 * Manages the desktop entry that starts the program at login, and exposes it to the shell as a
 * facility with three operations. Enabling writes an entry whose command carries the autostart
 * argument, disabling deletes the file, and the query reads the file back and looks for that same
 * argument. All three get the location from entry_path, so they agree on which file is meant.
 */
#include "autostart/autostart.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "capture/atomic_write.hpp"
#include "core/identity.hpp"

namespace cvl::autostart {
namespace {

constexpr std::string_view kArgument = "--autostart";

Result<std::filesystem::path> config_home() {
  // Only an absolute path is accepted; an empty or relative value falls through to the home
  // folder, which must be absolute too.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return std::filesystem::path(x);
  if (const char* h = std::getenv("HOME"); h && *h == '/') return std::filesystem::path(h) / ".config";
  return fail("no se encontró la carpeta de configuración del usuario");
}

Result<std::filesystem::path> own_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(os_error_text(ec.value()));
  return p;
}

// One argument of Exec: quoted when it holds anything but plain characters, with the four
// characters that stay special inside quotes escaped, and "%" doubled (field codes).
std::string exec_argument(std::string_view arg) {
  // An empty argument counts as not plain, so it becomes a pair of quotes instead of vanishing
  // from the command line.
  bool plain = !arg.empty();
  for (char c : arg) {
    // The cast is needed because isalnum is undefined for negative values, which the bytes of a
    // non-ASCII path can be where char is signed.
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '-' || c == '_' ||
          c == '+' || c == ',')) {
      plain = false;
    }
  }
  std::string out;
  if (!plain) out += '"';
  for (char c : arg) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (!plain) out += '"';
  return out;
}

// A desktop-entry string value: backslashes and control characters escaped.
std::string entry_value(std::string_view v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

Result<std::filesystem::path> entry_path() {
  auto dir = CVL_TRY(config_home());
  return dir / "autostart" / (std::string(kIdentifier) + ".desktop");
}

std::string entry_text(const std::filesystem::path& exe) {
  // Two layers of escaping apply in this order: exec_argument for the command line, then
  // entry_value for the file's string syntax. A "$" in the path becomes "\$" after the first and
  // "\\$" in the file. The argument is appended unquoted because it holds only plain characters.
  std::string exec = exec_argument(exe.string()) + " " + std::string(kArgument);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" + std::string(kProductName) + "\n"
         "Comment=" + std::string(kProductName) + "\n"
         "Exec=" + entry_value(exec) + "\n"
         "Terminal=false\n"
         "NoDisplay=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Status enable(const std::filesystem::path& exe) {
  auto path = CVL_TRY(entry_path());
  auto program = exe.empty() ? CVL_TRY(own_executable()) : exe;
  return capture::atomic_write_text(path, entry_text(program));
}

Status disable() {
  auto path = CVL_TRY(entry_path());
  // A file that is already absent counts as success, so disabling twice is harmless.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(last_os_error());
  return {};
}

Result<bool> is_enabled() {
  auto path = CVL_TRY(entry_path());
  std::ifstream in(path);
  // A file that cannot be opened, most often because it was never created, means not enabled
  // rather than an error.
  if (!in) return false;
  bool ours = false;
  bool hidden = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Exec=") && line.find(kArgument) != std::string::npos) ours = true;
    // These lines switch an entry off while leaving the file in place. The comparison is exact, so
    // a variant with extra spaces does not count.
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") hidden = true;
  }
  return ours && !hidden;
}

namespace {

class AutostartFacility final : public shell::Facility {
 public:
  bool handles(std::string_view op) const override {
    return op == "autostart.enable" || op == "autostart.disable" || op == "autostart.isEnabled";
  }

  void call(const std::string&, const std::string& op, const Json&, shell::FacilityDone done) override {
    if (op == "autostart.isEnabled") {
      auto r = is_enabled();
      done(r ? Result<Json>(Json(*r)) : Result<Json>(fail(r.error())));
      return;
    }
    // Whatever is not the query or enable is treated as disable, so an operation added to handles
    // needs its own branch before this line. Every path calls done once, before call returns.
    auto r = op == "autostart.enable" ? enable() : disable();
    done(r ? Result<Json>(Json(nullptr)) : Result<Json>(fail(r.error())));
  }
};

}  // namespace

std::shared_ptr<shell::Facility> make_autostart_facility() { return std::make_shared<AutostartFacility>(); }

}  // namespace cvl::autostart
