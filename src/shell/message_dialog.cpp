/*
 * Builds a GTK message dialog, shows it without waiting, and turns its response into a report for
 * the caller. The button labels and the callback travel in a heap-allocated record that the
 * response handler takes over and frees.
 */
#include "shell/message_dialog.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace cvl::shell {
namespace {

struct Pending {
  std::vector<std::string> labels;
  std::function<void(DialogReport)> done;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  DialogReport report = NothingChosen{};
  if (p->labels.empty()) {
    // Response ids of custom buttons are their indexes, so with labels {"A", "B"} response 1
    // reports "B". GTK's own ids are negative: closing the window gives GTK_RESPONSE_DELETE_EVENT,
    // which matches neither branch and stays NothingChosen.
    if (response == GTK_RESPONSE_OK) report = SystemButton{SystemButton::Ok};
  } else if (response >= 0 && static_cast<std::size_t>(response) < p->labels.size()) {
    report = CustomButton{p->labels[static_cast<std::size_t>(response)]};
  }
  // Destroyed before the callback runs, so `done` finds the dialog gone; the report holds its own
  // copy of the label.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (p->done) p->done(std::move(report));
}

}  // namespace

void show_message_dialog(const MessageDialogDef& def, std::function<void(DialogReport)> done) {
  GtkMessageType type = def.level == DialogLevel::Warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
  GtkButtonsType buttons = def.buttons.empty() ? GTK_BUTTONS_OK : GTK_BUTTONS_NONE;
  // "%s" keeps the message plain text: no format directives, no markup.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, type, buttons,
                                             "%s", def.body.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), def.title.c_str());
  for (std::size_t i = 0; i < def.buttons.size(); ++i) {
    // A plain label: underscores are shown as they are, not read as mnemonics.
    GtkWidget* b = gtk_button_new_with_label(def.buttons[i].c_str());
    gtk_button_set_use_underline(GTK_BUTTON(b), FALSE);
    gtk_widget_show(b);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), b, static_cast<gint>(i));
  }
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  auto pending = std::make_unique<Pending>(Pending{def.buttons, std::move(done)});
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending.release());
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace cvl::shell
