/*
 * Keeps a small file holding a time in seconds, which one run writes and a later start reads once.
 * mark_relaunch_hidden writes it, consume_marker reads and deletes it and lets is_fresh judge the
 * content, and both take the clock as a parameter so they measure age on the same scale.
 */
#include "app/relaunch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "core/paths.hpp"
#include "core/utf8.hpp"

namespace cvl::relaunch {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::uint64_t system_seconds() {
  auto d = std::chrono::system_clock::now().time_since_epoch();
  auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::optional<std::filesystem::path> relaunch_hidden_path() {
  auto dir = user_data_folder();
  if (!dir) return std::nullopt;
  return *dir / "relaunch-hidden";
}

Status mark_relaunch_hidden(const Clock& now) {
  auto path = relaunch_hidden_path();
  if (!path) return fail("sin app_data_dir");
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  if (ec) return fail(os_error_text(ec.value()));
  std::string content = std::to_string(now());
  int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(last_os_error());
  std::string_view rest = content;
  while (!rest.empty()) {
    // A write may accept only part of the bytes, so the loop continues with what remains and
    // retries when a signal interrupts it.
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno and hide the real cause.
      int e = errno;
      ::close(fd);
      return fail(os_error_text(e));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return fail(last_os_error());
  return {};
}

void clear_relaunch_hidden() {
  auto path = relaunch_hidden_path();
  if (!path) return;
  std::error_code ec;
  std::filesystem::remove(*path, ec);
}

bool is_fresh(std::string_view s, std::uint64_t now) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying so that v * 10 + d cannot wrap. With v at 1844674407370955161, a
    // digit 5 just reaches the 64-bit maximum and passes, while 6 is rejected.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  // The first test also protects the unsigned subtraction from wrapping for a future time. With
  // now at 1000, 701 is fresh (299 seconds old) and 700 is not.
  return v <= now && now - v < 300;
}

bool consume_marker(const Clock& now) {
  auto path = relaunch_hidden_path();
  if (!path) return false;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  std::string content = ss.str();
  if (!is_valid_utf8(content)) return false;
  std::error_code ec;
  // Deleted before its age is judged, so a stale or malformed number is cleared as well. A failed
  // deletion does not change the answer.
  std::filesystem::remove(*path, ec);
  return is_fresh(content, now());
}

}  // namespace cvl::relaunch
