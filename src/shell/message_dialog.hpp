#pragma once
// The shell's message dialog: a title, a plain-text message, a level and up to three buttons
// with labels given by the caller; shown without an owner and without blocking the main loop;
// reports once what was chosen.
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace cvl::shell {

enum class DialogLevel { Info, Warning };

struct MessageDialogDef {
  std::string title;
  std::string body;
  DialogLevel level = DialogLevel::Info;
  // Empty: the system's own single OK button. Otherwise the custom buttons in order.
  std::vector<std::string> buttons;
};

// What the dialog reports when it closes.
struct SystemButton {
  enum Kind { Ok, Yes, No, Cancel } kind;
};
struct CustomButton {
  std::string label;
};
struct NothingChosen {};
using DialogReport = std::variant<SystemButton, CustomButton, NothingChosen>;

// Main thread only. `done` runs exactly once, on the main thread, when the dialog closes.
void show_message_dialog(const MessageDialogDef& def, std::function<void(DialogReport)> done);

}  // namespace cvl::shell
