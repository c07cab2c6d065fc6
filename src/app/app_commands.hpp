#pragma once
// The window and application commands (show, quit, restart, the flags the front end hands over,
// the commands without effect on this system) and the native message dialog.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/command.hpp"
#include "shell/message_dialog.hpp"

namespace cvl::app {

// Shows a message dialog and reports once what was chosen; may be called from any thread.
using DialogPresenter =
    std::function<void(shell::MessageDialogDef, std::function<void(shell::DialogReport)>)>;

void register_application_commands(Dispatcher& d, DialogPresenter dialogs);

// The dialog's level and buttons from the command's arguments: "warning" and "error" warn,
// anything else informs; no `ok` gives the system's single OK, `ok` without `cancel` one button,
// `ok` + `cancel` two, all three three.
shell::MessageDialogDef dialog_def(std::string title, std::string body, std::string_view kind,
                                     const std::optional<std::string>& ok,
                                     const std::optional<std::string>& alt,
                                     const std::optional<std::string>& cancel);
// OK/Yes 0, No 1, Cancel 2; a custom label: 0 when it equals `ok`, else 1 when it equals `alt`,
// else 2; nothing chosen 2.
int choice_index(const shell::DialogReport& report, const std::optional<std::string>& ok,
                 const std::optional<std::string>& alt);
// 0 "ok", 1 "alt", anything else "cancel".
std::string_view choice_answer(int index);

}  // namespace cvl::app
