/*
 * Walks from the root window to the active window, its process id and the executable's path, then
 * cuts that path down to a bare name. A step that yields nothing ends the walk with nullopt. The
 * path is made valid UTF-8 before the cut, since Linux file names may hold arbitrary bytes.
 */
#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/foreground.hpp"
#include "platform/linux/xcb.hpp"

namespace cvl::platform {
namespace {

// One 32-bit value of a window property, when it has one.
std::optional<std::uint32_t> property_u32(const x11::Connection& conn, xcb_window_t w, xcb_atom_t prop,
                                          xcb_atom_t type) {
  x11::Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      conn.get(), xcb_get_property(conn.get(), 0, w, prop, type, 0, 1), nullptr));
  // A property of another type comes back with an empty value, which the length test catches
  // before the read.
  if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
}

// Invalid UTF-8 sequences become U+FFFD, one per offending byte.
std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Length 0 marks bytes that cannot start a character: continuation bytes, 0xC0, 0xC1 and
    // anything above 0xF4.
    std::size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                    : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    bool good = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; good && k < len; ++k) {
      good = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    }
    if (good && len >= 3) {
      unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      if (c == 0xE0 && c1 < 0xA0) good = false;  // overlong
      if (c == 0xED && c1 >= 0xA0) good = false;  // surrogates
      if (c == 0xF0 && c1 < 0x90) good = false;  // overlong
      if (c == 0xF4 && c1 >= 0x90) good = false;  // above U+10FFFF
    }
    if (good) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      // Stepping one byte keeps valid text after a broken start: E2 41 becomes U+FFFD and then
      // "A".
      ++i;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> app_name_from_exe_path(std::string_view path) {
  // Both separators count, so "C:\dir\app.exe" gives "app".
  std::size_t cut = path.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (name.size() > 3 && name.ends_with(".exe")) {
    name.remove_suffix(4);
  } else if (name.ends_with(".EXE")) {
    name.remove_suffix(4);
  }
  // Covers a path that ends in a separator and a file named just ".exe".
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> foreground_app_name() {
  auto conn = x11::Connection::open();
  if (!conn) return std::nullopt;
  auto active = property_u32(*conn, conn->root(), conn->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  if (!active || *active == XCB_WINDOW_NONE) return std::nullopt;
  auto pid = property_u32(*conn, *active, conn->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
  // The range test comes before the cast, so the id cannot turn negative as a pid_t.
  if (!pid || *pid == 0 || *pid > INT_MAX || static_cast<pid_t>(*pid) == getpid()) return std::nullopt;
  std::string link = "/proc/" + std::to_string(*pid) + "/exe";
  std::vector<char> buf(PATH_MAX);
  ssize_t n = readlink(link.c_str(), buf.data(), buf.size());
  // readlink cuts a long target silently, so a completely filled buffer is refused as possibly
  // incomplete.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
  std::string path(buf.data(), static_cast<std::size_t>(n));
  // A program replaced on disk while running reads "... (deleted)"; its name is still the name.
  constexpr std::string_view deleted = " (deleted)";
  if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return app_name_from_exe_path(utf8_lossy(path));
}

}  // namespace cvl::platform
