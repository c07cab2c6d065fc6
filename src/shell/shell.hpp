#pragma once
// The application shell: GTK 3 windows with WebKitGTK web views, found by label; the packaged
// front end served from memory on the application's own scheme; the command bridge (page →
// dispatcher, one answer per call); events (core → pages); the shell-facility route checked
// against the window kind's permission set; the single-instance guard.
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command.hpp"
#include "core/shell_api.hpp"
#include "shell/app_config.hpp"
#include "shell/facility.hpp"
#include "shell/glib_loop.hpp"
#include "shell/settings_store.hpp"
#include "shell/single_instance.hpp"

namespace cvl::shell {

class Shell;

// The program's reactions to the shell's events. Every hook runs on the main thread.
struct Hooks {
  // Once, when the loop is first ready and the configured windows exist.
  std::function<void(Shell&)> setup;
  // Every page load of every window.
  std::function<void(Shell&, std::string_view label)> page_load;
  // A close request (window manager, close button); answer true to keep the window.
  std::function<bool(Shell&, std::string_view label)> close_requested;
  // A window has been destroyed (it is no longer listed).
  std::function<void(Shell&, std::string_view label)> destroyed;
  // A later launch handed over to this instance.
  std::function<void(Shell&, const Handover&)> second_instance;
};

struct ShellOptions {
  std::vector<std::string> argv;  // program path first, as launched
  // WebDriver sessions: the driver starts the program with "--automation" and sets
  // WEBKIT_INSPECTOR_SERVER; only then is automation allowed.
  bool automation = false;
};

class Shell final : public ShellApi {
 public:
  Shell(const AppConfig& config, GlibMainLoop& loop, Hooks hooks, ShellOptions options);
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // The command route's handler (installed before build()).
  void set_dispatcher(Dispatcher* d) { dispatcher_ = d; }

  enum class BuildOutcome { Run, OtherInstance };
  // Initialises GTK, takes the single-instance mark (or hands over to the running instance),
  // sets up the web context and the scheme. No window exists afterwards.
  Result<BuildOutcome> build();
  // Runs the loop; on its first ready event creates the configured windows and runs the setup
  // hook. Answers the exit code of the request that ended the loop.
  int run();

  const AppConfig& config() const { return config_; }
  const ShellOptions& options() const { return options_; }
  SettingsStores& stores() { return stores_; }

  // A facility built outside the shell: it answers the operations it claims (once the calling
  // window's permission set allows them) and hears of every window created and destroyed. Added
  // before build().
  void add_facility(std::shared_ptr<Facility> facility);

  // Main thread only (checked: a call from another thread stops the program).
  void disable_browser_keys(std::string_view label);
  Status set_title(std::string_view label, std::string_view title);
  std::optional<std::string> window_title(std::string_view label);
  // Runs a script in a window's page (no answer is read).
  Status evaluate_script(std::string_view label, const std::string& script);

  // ShellApi (any thread).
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
  void sync_display() override;
  bool wait_window_gone(std::string_view label, int max_ms) override;
  Status window_stage(std::string_view label, WindowDef::Rect cover, int fallback_ms) override;
  Status window_present(std::string_view label) override;
  Result<std::vector<ShellMonitor>> monitors() override;
  Status clipboard_set_text(std::string text) override;
  Status clipboard_set_png(std::vector<uint8_t> png_bytes) override;
  Result<std::optional<ClipboardImage>> clipboard_read_image() override;
  void set_theme(std::string_view theme) override;
  void exit(int code) override;
  void restart() override;

  struct Window;  // one GTK window with its web view

 private:
  template <class F>
  auto on_main(F&& f) -> decltype(f());
  void require_main_thread(const char* method) const;

  Status create_window(const WindowDef& def, const WindowConfig* config);
  Window* find(std::string_view label);
  void deliver_event(Window& w, std::string_view event, const Json& payload);
  void on_command(Window& w, void* js_value, void* reply);
  void on_shell_call(Window& w, void* js_value, void* reply);
  // A facility call with a body of bytes, posted to the scheme (see shell/body_call.hpp).
  void on_body_call(void* scheme_request);
  bool page_is_ours(Window& w);
  void window_destroyed(const std::string& label);
  Status present(Window& w);
  void retry_input_grab(const std::string& label, int attempts_left);
  void finish_shutdown();

  friend struct ShellCallbacks;   // asset server, automation (shell.cpp)
  friend struct WindowCallbacks;  // a window's and its view's signals (window_factory.cpp)

  const AppConfig& config_;
  GlibMainLoop& loop_;
  Hooks hooks_;
  ShellOptions options_;
  Dispatcher* dispatcher_ = nullptr;
  std::unique_ptr<SingleInstance> instance_;
  void* web_context_ = nullptr;  // WebKitWebContext*, owned
  void* first_view_ = nullptr;   // the view later views share a web process with
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  // The labels of the windows that exist, readable from any thread: an event for a window that
  // does not exist fails at once instead of vanishing on the main loop.
  std::mutex receivers_mu_;
  std::set<std::string, std::less<>> receivers_;
  SettingsStores stores_;
  std::vector<std::shared_ptr<Facility>> facilities_;
  // app, event, window and store: asked after the ones added from outside.
  std::vector<std::shared_ptr<Facility>> own_facilities_;
  int exit_code_ = 0;
  bool quitting_ = false;
  bool started_ = false;
  bool default_prefer_dark_ = false;
  std::string input_holder_;  // the presented unmanaged window that holds the keyboard and pointer
};

}  // namespace cvl::shell
