/*
 * Decides what the main window and the region overlays do at start-up, on a close request, on
 * destruction and on a second launch. The functions keep no state of their own: they act through
 * the shell and the shared states passed in.
 */
#include "app/hooks.hpp"

#include <algorithm>

#include "core/identity.hpp"
#include "region/region.hpp"

namespace cvl::app {

bool is_hidden_launch(const std::vector<std::string>& argv, bool marker_fresh) {
  return marker_fresh || std::ranges::find(argv, std::string("--autostart")) != argv.end();
}

void setup_hook(ShellApi& shell, const std::vector<std::string>& argv, const SetupActions& act) {
  std::string version(kVersion);
  // The marker is consumed whatever the arguments say.
  bool fresh = act.consume_marker ? act.consume_marker() : false;
  bool hidden = is_hidden_launch(argv, fresh);
  if (shell.window_exists("main")) {
    if (act.set_main_title) act.set_main_title(std::string(kProductName) + " " + version);
    if (!hidden) (void)shell.window_show("main");
  }
  // Runs even for a hidden launch or when there is no main window, since the settings do not
  // depend on either.
  if (act.open_settings) act.open_settings();
}

bool on_close_requested(ShellApi& shell, std::string_view label) {
  if (label != "main") return false;
  (void)shell.window_hide("main");
  return true;
}

void on_window_destroyed(ShellApi& shell, States& states, std::string_view label) {
  if (!region::is_overlay_label(label)) return;
  // The lock is held only for the emptiness test; clear_pending_captures takes it again.
  if (states.get<region::PendingCapture>().empty()) return;
  // The label being destroyed is skipped because the shell may still list it; any other overlay
  // still present keeps the session alive, so only the last one to go cancels it.
  for (const auto& other : shell.window_labels()) {
    if (other != label && region::is_overlay_label(other)) return;
  }
  region::cancel_region_session(shell, states);
}

void on_second_instance(ShellApi& shell) {
  if (!shell.window_exists("main")) return;
  (void)shell.window_show("main");
  (void)shell.window_unminimize("main");
  (void)shell.window_focus("main");
}

}  // namespace cvl::app
