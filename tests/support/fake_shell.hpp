/*
 * Implements the shell interface with plain data: the methods record what was asked and answer
 * from values that a test sets beforehand. Windows exist only as label and visibility pairs, and
 * clipboard, theme, exit and restart requests end up in public fields that the test reads
 * directly. The private records are reached through accessors that return copies.
 */
#pragma once
// A recording stand-in for the application shell, for native tests that need no display.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/shell_api.hpp"

namespace cvl::test {

class FakeShell : public ShellApi {
 public:
  struct Event {
    std::string target;  // "*" for every window
    std::string name;
    Json payload;
  };

  Status emit_all(std::string_view event, const Json& payload) override;
  Status emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  bool window_exists(std::string_view label) override;
  std::vector<std::string> window_labels() override;
  Result<bool> window_is_visible(std::string_view label) override;
  Status window_show(std::string_view label) override;
  Status window_hide(std::string_view label) override;
  Status window_focus(std::string_view label) override;
  Status window_unminimize(std::string_view label) override;
  void window_close(std::string_view label) override;
  void close_windows_with_prefix(std::string_view prefix) override;
  Status build_window(const WindowDef& def) override;
  std::optional<WindowDef::Rect> window_rect(std::string_view label) override;
  // There is no display to wait for, so this does nothing and leaves no entry in the call log.
  void sync_display() override {}
  bool wait_window_gone(std::string_view label, int max_ms) override;
  Status window_stage(std::string_view label, WindowDef::Rect cover, int fallback_ms) override;
  Status window_present(std::string_view label) override;
  Result<std::vector<ShellMonitor>> monitors() override;
  Status clipboard_set_text(std::string text) override;
  Status clipboard_set_png(std::vector<uint8_t> png) override;
  Result<std::optional<ClipboardImage>> clipboard_read_image() override;
  void set_theme(std::string_view theme) override;
  void exit(int code) override;
  void restart() override;

  // Test controls and records.
  void add_window(const std::string& label, bool visible = true);
  std::vector<Event> events();
  // In call order, including operations that failed because the window was unknown.
  std::vector<std::string> calls();  // "show main", "hide main", "close overlay-0", ...
  std::vector<WindowDef> built();
  // Returned as it stands by monitors(); empty until a test fills it.
  std::vector<ShellMonitor> monitor_list;
  std::string clipboard_text;
  std::vector<uint8_t> clipboard_png;
  // What a clipboard read answers, unchanged by reading. The default is a success holding no
  // image; a test can store an image or an error instead.
  Result<std::optional<ClipboardImage>> clipboard_offer = std::optional<ClipboardImage>();
  std::string theme;
  // Stays empty until exit() is called, which keeps "never exited" distinct from exit code 0.
  std::optional<int> exit_code;
  int restarts = 0;

 private:
  std::mutex mu_;
  std::vector<Event> events_;
  std::vector<std::string> calls_;
  std::vector<WindowDef> built_;
  // A vector, so window_labels() lists windows in the order they were added.
  std::vector<std::pair<std::string, bool>> windows_;  // label, visible
};

}  // namespace cvl::test
