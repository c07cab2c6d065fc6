/*
 * Registers the window and application commands on the dispatcher and carries a native dialog from
 * the page's arguments to its answer. For a dialog, the arguments become a definition, the
 * presenter shows it, and the report is reduced to an index and then to the word the page
 * receives. The handler's thread waits on a promise that the dialog's callback fulfils. Most other
 * commands answer at once, several of them after nothing more than an argument check.
 */
#include "app/app_commands.hpp"

#include <future>
#include <memory>

#include "core/shell_api.hpp"

namespace cvl::app {

shell::MessageDialogDef dialog_def(std::string title, std::string body, std::string_view kind,
                                     const std::optional<std::string>& ok,
                                     const std::optional<std::string>& alt,
                                     const std::optional<std::string>& cancel) {
  shell::MessageDialogDef s;
  s.title = std::move(title);
  s.body = std::move(body);
  s.level = (kind == "warning" || kind == "error") ? shell::DialogLevel::Warning
                                                   : shell::DialogLevel::Info;
  // `alt` counts only beside both `ok` and `cancel`: with "Save" and "Discard" but no `cancel`,
  // the dialog has the single button "Save". Without `ok` the list stays empty, whatever else was
  // given.
  if (ok) {
    s.buttons.push_back(*ok);
    if (cancel) {
      if (alt) s.buttons.push_back(*alt);
      s.buttons.push_back(*cancel);
    }
  }
  return s;
}

int choice_index(const shell::DialogReport& report, const std::optional<std::string>& ok,
                 const std::optional<std::string>& alt) {
  if (const auto* sys = std::get_if<shell::SystemButton>(&report)) {
    switch (sys->kind) {
      case shell::SystemButton::Ok:
      case shell::SystemButton::Yes: return 0;
      case shell::SystemButton::No: return 1;
      case shell::SystemButton::Cancel: return 2;
    }
  }
  // Custom buttons are told apart by their text, so if `ok` and `alt` share a label the answer is
  // 0. The cancel label needs no test, because it falls through to 2 like any unknown label.
  if (const auto* custom = std::get_if<shell::CustomButton>(&report)) {
    if (ok && custom->label == *ok) return 0;
    if (alt && custom->label == *alt) return 1;
  }
  return 2;
}

std::string_view choice_answer(int index) {
  if (index == 0) return "ok";
  if (index == 1) return "alt";
  return "cancel";
}

void register_application_commands(Dispatcher& d, DialogPresenter dialogs) {
  auto null = [](Ctx&, Args&) -> Result<Json> { return Json(nullptr); };

  d.on_value("show_main_window", [](Ctx& ctx, Args&) -> Result<Json> {
    // A missing main window is no error: the command still answers null, as it does when one of
    // the window calls fails.
    if (ctx.shell.window_exists("main")) {
      (void)ctx.shell.window_show("main");
      (void)ctx.shell.window_unminimize("main");
      (void)ctx.shell.window_focus("main");
    }
    return Json(nullptr);
  });
  d.on_value("bring_to_front", null);
  d.on_value("open_screen_settings", null);
  d.on_value("request_screen_capture", [](Ctx&, Args&) -> Result<Json> { return Json(true); });
  d.on_value("screen_capture_allowed", [](Ctx&, Args&) -> Result<Json> { return Json(true); });

  // Ends the loop with code 0; the answer leaves before the loop ends.
  d.on("quit_app", [](Ctx& ctx, Args&, Reply reply) {
    ctx.shell.exit(0);
    reply.ok(nullptr);
  });
  // Never answered: the process is replaced before the page could read an answer.
  d.on("restart_app", [](Ctx& ctx, Args&, Reply) { ctx.shell.restart(); });

  // Checked and dropped: these states live in the front end.
  d.on_value("set_capture_delay", [](Ctx&, Args& a) -> Result<Json> {
    CVL_TRY(a.get<std::uint32_t>("seconds"));
    return Json(nullptr);
  });
  d.on_value("set_has_unsaved", [](Ctx&, Args& a) -> Result<Json> {
    CVL_TRY(a.get<bool>("value"));
    return Json(nullptr);
  });
  d.on_value("set_app_language", [](Ctx&, Args& a) -> Result<Json> {
    CVL_TRY(a.get<std::string>("lang"));
    return Json(nullptr);
  });
  d.on_value("set_dock_mode", [](Ctx&, Args& a) -> Result<Json> {
    CVL_TRY(a.get<std::string>("mode"));
    return Json(nullptr);
  });
  d.on_value("mas_set_login_item", [](Ctx&, Args& a) -> Result<Json> {
    CVL_TRY(a.get<bool>("enabled"));
    return Json(nullptr);
  });
  d.on_value("sync_file_menu", [](Ctx&, Args& a) -> Result<Json> {
    // The arguments are checked in this order, so the first bad one decides the error the page
    // sees.
    CVL_TRY(a.get<bool>("canSave"));
    CVL_TRY(a.get<std::uint32_t>("pending"));
    CVL_TRY(a.get<bool>("autoSave"));
    return Json(nullptr);
  });

  // Runs on the blocking pool: the dialog itself lives on the main loop and never blocks it;
  // this thread only waits for the one choice.
  d.on("native_dialog", [dialogs](Ctx&, Args& a, Reply reply) {
    // The reading sits in its own lambda because `CVL_TRY` leaves the enclosing function with an
    // error, while the handler returns nothing and must answer through `reply`.
    auto read = [&]() -> Result<shell::MessageDialogDef> {
      auto title = CVL_TRY(a.get<std::string>("title"));
      auto body = CVL_TRY(a.get<std::string>("body"));
      auto kind = CVL_TRY(a.get<std::string>("kind"));
      auto ok = CVL_TRY(a.opt<std::string>("ok"));
      auto alt = CVL_TRY(a.opt<std::string>("alt"));
      auto cancel = CVL_TRY(a.opt<std::string>("cancel"));
      auto def = dialog_def(std::move(title), std::move(body), kind, ok, alt, cancel);
      return def;
    };
    auto def = read();
    if (!def) {
      reply.err(def.error());
      return;
    }
    // Read again because the callback needs the labels to recognise the pressed button. A bad
    // argument has already ended the handler above, so the fallback merely unwraps the result.
    auto ok = a.opt<std::string>("ok").value_or(std::nullopt);
    auto alt = a.opt<std::string>("alt").value_or(std::nullopt);
    // Shared because `std::function` needs a copyable callable and a promise can only be moved.
    // The callback also holds its own copies of the labels, so it does not depend on this stack
    // frame.
    auto channel = std::make_shared<std::promise<int>>();
    auto index = channel->get_future();
    if (dialogs) {
      dialogs(std::move(*def), [channel, ok, alt](shell::DialogReport report) {
        try {
          // A second report would make `set_value` throw; swallowing that lets the first choice
          // stand.
          channel->set_value(choice_index(report, ok, alt));
        } catch (const std::future_error&) {
        }
      });
    }
    // This must happen before the wait. If this thread kept its reference, a callback destroyed
    // without being called would leave the promise alive and `get` would block forever. With it
    // released, the promise dies with the callback and `get` throws instead.
    channel.reset();  // from here the dialog's callback holds the only sending end
    // Also the answer when no presenter was given: nothing is shown, the wait is skipped and the
    // page gets "cancel".
    int chosen = 2;
    // A channel dropped without a value (nothing shown) reads as "cancel".
    if (dialogs) {
      try {
        chosen = index.get();
      } catch (const std::future_error&) {
        chosen = 2;
      }
    }
    reply.ok(Json(std::string(choice_answer(chosen))));
  });
}

}  // namespace cvl::app
