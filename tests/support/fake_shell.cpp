/*
 * Answers window queries from an in-memory list of label and visibility pairs, and logs window
 * operations as text lines. A test fills the list through add_window or build_window, runs the
 * code that uses the shell, then reads copies of the events, calls and built definitions. Every
 * method that touches these private lists holds the same mutex for its whole body. That mutex is
 * not recursive, so a locked method must not call another one that locks.
 */
#include "support/fake_shell.hpp"

#include <algorithm>

namespace cvl::test {

// A broadcast is stored as a single event with target "*", not one per window, so it is recorded
// even when the window list is empty.
Status FakeShell::emit_all(std::string_view event, const Json& payload) {
  std::lock_guard l(mu_);
  events_.push_back({"*", std::string(event), payload});
  return {};
}

// The label is not looked up: an event for an unknown window is recorded and succeeds too.
Status FakeShell::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  std::lock_guard l(mu_);
  events_.push_back({std::string(label), std::string(event), payload});
  return {};
}

bool FakeShell::window_exists(std::string_view label) {
  std::lock_guard l(mu_);
  return std::any_of(windows_.begin(), windows_.end(), [&](auto& w) { return w.first == label; });
}

std::vector<std::string> FakeShell::window_labels() {
  std::lock_guard l(mu_);
  std::vector<std::string> out;
  for (auto& w : windows_) out.push_back(w.first);
  return out;
}

// A hidden window answers false, while an unknown label is an error, so callers can tell the two
// apart.
Result<bool> FakeShell::window_is_visible(std::string_view label) {
  std::lock_guard l(mu_);
  for (auto& w : windows_) if (w.first == label) return w.second;
  return fail("window not found");
}

// `vis` is pasted into the loop, where `w` is the matching entry. The call is logged before the
// lookup, so a failed operation leaves a trace too: window_show("x") without such a window logs
// "show x" and then fails.
#define CVL_FAKE_WINDOW_OP(fn, verb, vis)                              \
  Status FakeShell::fn(std::string_view label) {                      \
    std::lock_guard l(mu_);                                           \
    calls_.push_back(std::string(verb) + " " + std::string(label));   \
    for (auto& w : windows_) {                                        \
      if (w.first == label) {                                         \
        vis;                                                          \
        return {};                                                    \
      }                                                               \
    }                                                                 \
    return fail("window not found");                                  \
  }
// Focus and unminimize pass a no-op: a hidden window stays hidden after either.
CVL_FAKE_WINDOW_OP(window_show, "show", w.second = true)
CVL_FAKE_WINDOW_OP(window_hide, "hide", w.second = false)
CVL_FAKE_WINDOW_OP(window_focus, "focus", (void)0)
CVL_FAKE_WINDOW_OP(window_unminimize, "unminimize", (void)0)
#undef CVL_FAKE_WINDOW_OP

void FakeShell::window_close(std::string_view label) {
  std::lock_guard l(mu_);
  calls_.push_back("close " + std::string(label));
  // The main window outlives a close: the request is in the log, but its entry and visibility stay
  // as they were.
  if (label == "main") return;
  std::erase_if(windows_, [&](auto& w) { return w.first == label; });
}

void FakeShell::close_windows_with_prefix(std::string_view prefix) {
  std::lock_guard l(mu_);
  calls_.push_back("close-prefix " + std::string(prefix));
  // An empty prefix matches every label, so it clears the list down to "main".
  std::erase_if(windows_, [&](auto& w) { return w.first.starts_with(prefix) && w.first != "main"; });
}

Status FakeShell::build_window(const WindowDef& def) {
  std::lock_guard l(mu_);
  calls_.push_back("build " + def.label);
  built_.push_back(def);
  // Labels are not checked for duplicates. After a second build with the same label, lookups still
  // find the first entry, while window_close erases both.
  windows_.emplace_back(def.label, def.visible);
  return {};
}

std::optional<WindowDef::Rect> FakeShell::window_rect(std::string_view) { return std::nullopt; }

// Answers at once instead of waiting: an absent or hidden window counts as gone, a visible one
// does not.
bool FakeShell::wait_window_gone(std::string_view label, int) {
  std::lock_guard l(mu_);
  calls_.push_back("wait-gone " + std::string(label));
  for (auto& w : windows_) {
    if (w.first == label) return !w.second;
  }
  return true;
}

Status FakeShell::window_stage(std::string_view label, WindowDef::Rect cover, int fallback_ms) {
  std::lock_guard l(mu_);
  calls_.push_back("stage " + std::string(label) + " " + std::to_string(cover.x) + "," +
                   std::to_string(cover.y) + " " + std::to_string(cover.width) + "x" +
                   std::to_string(cover.height) + " " + std::to_string(fallback_ms));
  for (auto& w : windows_) {
    if (w.first == label) {
      // The window counts as visible immediately; `fallback_ms` only ends up in the log line, as
      // in "stage overlay-0 0,0 1920x1080 500".
      w.second = true;
      return {};
    }
  }
  return fail("window not found");
}

// Leaves the visibility flag alone, unlike window_stage.
Status FakeShell::window_present(std::string_view label) {
  std::lock_guard l(mu_);
  calls_.push_back("present " + std::string(label));
  for (auto& w : windows_) {
    if (w.first == label) return {};
  }
  return fail("window not found");
}

Result<std::vector<ShellMonitor>> FakeShell::monitors() { return monitor_list; }

Result<std::optional<ClipboardImage>> FakeShell::clipboard_read_image() {
  std::lock_guard l(mu_);
  return clipboard_offer;
}

Status FakeShell::clipboard_set_text(std::string text) {
  std::lock_guard l(mu_);
  clipboard_text = std::move(text);
  return {};
}

Status FakeShell::clipboard_set_png(std::vector<uint8_t> png) {
  std::lock_guard l(mu_);
  clipboard_png = std::move(png);
  return {};
}

void FakeShell::set_theme(std::string_view t) {
  std::lock_guard l(mu_);
  theme = std::string(t);
}

// Only notes the code and returns, so the caller keeps running after it; a later call overwrites
// the earlier code.
void FakeShell::exit(int code) {
  std::lock_guard l(mu_);
  exit_code = code;
}

void FakeShell::restart() {
  std::lock_guard l(mu_);
  ++restarts;
}

void FakeShell::add_window(const std::string& label, bool visible) {
  std::lock_guard l(mu_);
  windows_.emplace_back(label, visible);
}

// The copy is made under the lock, so a test can walk it while other threads still emit.
std::vector<FakeShell::Event> FakeShell::events() {
  std::lock_guard l(mu_);
  return events_;
}

std::vector<std::string> FakeShell::calls() {
  std::lock_guard l(mu_);
  return calls_;
}

std::vector<WindowDef> FakeShell::built() {
  std::lock_guard l(mu_);
  return built_;
}

}  // namespace cvl::test
