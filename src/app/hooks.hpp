#pragma once
// The program's reactions to the shell: the setup hook (once, when the loop is first ready),
// the page-load hook, the window-event hook and the second-launch hook.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell_api.hpp"
#include "core/states.hpp"

namespace cvl::shell {
struct Hooks;
}

namespace cvl::app {

// A hidden launch: a fresh relaunch marker, or "--autostart" anywhere among the arguments
// (program path included).
bool is_hidden_launch(const std::vector<std::string>& argv, bool marker_fresh);

struct SetupActions {
  std::function<bool()> consume_marker;                  // read (and delete) the relaunch marker
  std::function<void(const std::string&)> set_main_title;
  std::function<void()> open_settings;                   // "settings.json", saved 100 ms after a change
};

// Consumes the marker (in every case), titles `main` "Corvalinth Screen Capture 1.7.0", shows it
// unless the launch is hidden, opens the settings store.
void setup_hook(ShellApi& shell, const std::vector<std::string>& argv, const SetupActions& act);

// A close request: `main` is hidden instead of closed (answers true: keep it); other windows close.
bool on_close_requested(ShellApi& shell, std::string_view label);

// A destroyed window: when the last overlay has gone while screens are still pending, the region
// selection ends as if cancelled.
void on_window_destroyed(ShellApi& shell, States& states, std::string_view label);

// A later launch: `main` is shown, restored and focused; the launch's arguments are ignored.
void on_second_instance(ShellApi& shell);

}  // namespace cvl::app
