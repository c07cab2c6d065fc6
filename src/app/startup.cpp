#include "app/startup.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

#include "app/app_commands.hpp"
#include "app/hooks.hpp"
#include "app/modules.hpp"
#include "app/relaunch.hpp"
#include "autostart/autostart.hpp"
#include "autoupdate/shell_facility.hpp"
#include "capture/atomic_write.hpp"
#include "capture/encode_facility.hpp"
#include "core/command.hpp"
#include "core/diag.hpp"
#include "core/paths.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"
#include "core/states.hpp"
#include "dragout/dragout.hpp"
#include "filedialog/filedialog.hpp"
#include "filedrop/filedrop.hpp"
#include "flows/store_facility.hpp"
#include "history/entry_store.hpp"
#include "icons/icons.hpp"
#include "lan/lan_state.hpp"
#include "mcp/mcp_state.hpp"
#include "menu/facility.hpp"
#include "opener/opener.hpp"
#include "region/facility.hpp"
#include "region/region.hpp"
#include "region/warm_overlays.hpp"
#include "shell/app_config.hpp"
#include "shell/glib_loop.hpp"
#include "shell/message_dialog.hpp"
#include "shell/shared_pools.hpp"
#include "shell/shell.hpp"
#include "userpaths/userpaths.hpp"
#include "platform/window_pick.hpp"

namespace cvl::app {
namespace {

// Runs fn on a thread of its own with an 8 MiB stack and waits for it.
template <class F>
Status run_on_big_stack(F fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t t;
  auto trampoline = [](void* p) -> void* {
    (*static_cast<F*>(p))();
    return nullptr;
  };
  int rc = pthread_create(&t, &attr, trampoline, &fn);
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(os_error_text(rc));
  pthread_join(t, nullptr);
  return {};
}

std::string program_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("corvalinth") : p.string();
}

// Temporaries that writes killed mid-way left in the program's own folders (the stores, the
// settings, the key folder). Only those of processes that are gone are removed.
void sweep_own_folders() {
  if (auto data = user_data_folder()) {
    for (const char* sub : {"", "history", "recovery"}) (void)capture::sweep_stale_temporaries(*data / sub);
  }
  if (auto config = user_config_folder()) (void)capture::sweep_stale_temporaries(*config);
}

}  // namespace

int run_windowed(const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.push_back(program_path());
  argv.insert(argv.end(), args.begin(), args.end());

  shell::GlibMainLoop loop;
  Runtime runtime(loop);
  States states;

  // 1-2. The single-instance guard acts inside the shell's build; the hooks are registered here.
  shell::Hooks hooks;
  hooks.setup = [&argv](shell::Shell& s) {
    SetupActions act;
    act.consume_marker = [] { return relaunch::consume_marker(); };
    act.set_main_title = [&s](const std::string& title) { (void)s.set_title("main", title); };
    act.open_settings = [&s] { (void)s.stores().load("settings.json", 100); };
    setup_hook(s, argv, act);
  };
  hooks.page_load = [](shell::Shell& s, std::string_view label) { s.disable_browser_keys(label); };
  hooks.close_requested = [](shell::Shell& s, std::string_view label) {
    return on_close_requested(s, label);
  };
  hooks.destroyed = [&states](shell::Shell& s, std::string_view label) {
    on_window_destroyed(s, states, label);
  };
  hooks.second_instance = [](shell::Shell& s, const shell::Handover&) { on_second_instance(s); };

  // 3. The region selection's states.
  region::manage_states(states);
  // 4. The settings store is part of the shell itself; the other facilities (opening URLs and
  //    paths, global shortcuts, dialogs, dragging files out, ...) are modules of their own, added
  //    to the shell once it exists (below).
  // 5. The LAN service's and the agent server's states.
  states.manage<lan::LanState>();
  states.manage<mcp::McpState>();
  states.manage<platform::PickState>();
  states.manage<history::CaptureStores>();
  // 6. The updater and launch at login (with "--autostart") join here as they are built.

  // 7. The application configuration, on a thread with an 8 MiB stack.
  const shell::AppConfig* config = nullptr;
  auto built = run_on_big_stack([&config] { config = &shell::app_config(); });
  if (!built) {
    diag("unable to create thread with 8MiB stack: " + built.error());
    return 1;
  }

  shell::ShellOptions options;
  options.argv = argv;
  // WebDriver starts the program with "--automation" and its inspector address; nothing else
  // opens automation.
  options.automation = std::ranges::find(args, std::string("--automation")) != args.end() &&
                       std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  shell::Shell shell(*config, loop, std::move(hooks), std::move(options));
  // The shell's facilities built in modules of their own: tray, menus and global shortcuts; file
  // drops onto the windows whose configuration allows them; the application's icons.
  shell.add_facility(menu::make_menu_facility(shell));
  std::set<std::string> drop_targets;
  for (const auto& w : config->windows) {
    if (w.drag_drop) drop_targets.insert(w.def.label);
  }
  shell.add_facility(filedrop::make_filedrop_facility(shell, std::move(drop_targets)));
  shell.add_facility(icons::make_icon_facility());
  // The updater for the main window: check, download with progress, verify and install.
  shell.add_facility(autoupdate::make_updater_facility(shell, runtime));
  // Launch at login (the XDG autostart entry) and the path operations (the user's folders).
  shell.add_facility(autostart::make_autostart_facility());
  shell.add_facility(userpaths::make_path_facility());
  // The open, folder and save dialogs.
  shell.add_facility(filedialog::make_file_dialog_facility());
  // The overlay pages' handshake, the warm overlay windows, the clipboard's image for pasting.
  shell.add_facility(region::make_region_facility(shell, runtime, states));
  region::on_overlays_hidden(states, shell::trim_shared_pools_soon);
  // Opening URLs and paths, revealing files; dragging files out of the main window.
  shell.add_facility(opener::make_opener_facility({.urls = config->open_url, .paths = config->open_path}));
  auto dragout = dragout::make_dragout_facility();
  shell.add_facility(dragout);
  // The flows store's sealing of secret values and the setting aside of an unreadable file.
  shell.add_facility(flows::make_flows_store_facility());
  // The editor's finished pictures encoded as PNG by the core's parallel encoder.
  shell.add_facility(capture::make_encode_facility(runtime));

  // 8. The command dispatcher: every module's handlers, then this module's window commands.
  Dispatcher dispatcher(Ctx{runtime, shell, states});
  register_module_commands(dispatcher);
  register_application_commands(
      dispatcher, [&loop](shell::MessageDialogDef def, std::function<void(shell::DialogReport)> done) {
        loop.post([def = std::move(def), done = std::move(done)]() mutable {
          shell::show_message_dialog(def, std::move(done));
        });
      });
  shell.set_dispatcher(&dispatcher);

  // 9. Build: a second instance hands over here and ends with code 0.
  auto outcome = shell.build();
  if (!outcome) {
    diag("error al construir la aplicación: " + outcome.error());
    return 1;
  }
  if (*outcome == shell::Shell::BuildOutcome::OtherInstance) return 0;
  // Drag folders an earlier run left behind (this is the one running instance now).
  dragout->sweep_stale();
  runtime.spawn_blocking(sweep_own_folders);

  // 10. The loop, until quit_app, restart_app or an update ends it.
  int code = shell.run();
  dragout->remove_waiting_now();
  // Settings are saved and windows gone by now; threads still waiting (an open dialog, a long
  // task) must not hold the exit back.
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace cvl::app
