// `window.*`: the calling window asks about itself or shows, hides, focuses or closes itself;
// `window.list` names every window.
#include <gtk/gtk.h>

#include <array>
#include <map>
#include <string_view>

#include "shell/own_facilities.hpp"

namespace cvl::shell {
namespace {

// handles() compares whole names against this list, so a new branch in run() is not claimed until
// its name is added here and the array size raised.
constexpr std::array<std::string_view, 11> kOps = {
    "window.list",        "window.title",       "window.isVisible",   "window.isFocused",
    "window.scaleFactor", "window.isMinimized", "window.isMaximized", "window.show",
    "window.hide",        "window.setFocus",    "window.close"};

// Answers for the window whose label comes with the call. Changes and the list go through the
// ShellApi, while state is read straight from the GTK widget recorded when the window was created.
class WindowFacility final : public SyncFacility {
 public:
  explicit WindowFacility(ShellApi& shell) : shell_(shell) {}

  bool handles(std::string_view op) const override {
    for (auto o : kOps) {
      if (o == op) return true;
    }
    return false;
  }

  void window_created(const std::string& label, void* gtk_window, void*) override {
    windows_[label] = static_cast<GtkWidget*>(gtk_window);
  }
  // Forgetting the pointer here keeps run() from reading a widget that GTK has destroyed.
  void window_destroyed(const std::string& label) override { windows_.erase(label); }

 protected:
  Result<Json> run(const std::string& label, const std::string& op, const Json&) override {
    if (op == "window.list") return Json(shell_.window_labels());
    if (op == "window.show") {
      CVL_TRY_VOID(shell_.window_show(label));
      return Json(nullptr);
    }
    if (op == "window.hide") {
      CVL_TRY_VOID(shell_.window_hide(label));
      return Json(nullptr);
    }
    if (op == "window.setFocus") {
      CVL_TRY_VOID(shell_.window_focus(label));
      return Json(nullptr);
    }
    if (op == "window.close") {
      shell_.window_close(label);
      return Json(nullptr);
    }
    // The operations above need only the label; those below need the widget, so an unknown label
    // fails here.
    auto it = windows_.find(label);
    if (it == windows_.end()) return fail("no existe la ventana " + label);
    GtkWidget* gtk = it->second;
    // GTK returns null for a window with no title, and the page then gets an empty string.
    if (op == "window.title") return Json(gtk_window_get_title(GTK_WINDOW(gtk)) ?: "");
    if (op == "window.isVisible") return Json(static_cast<bool>(gtk_widget_get_visible(gtk)));
    if (op == "window.isFocused") return Json(static_cast<bool>(gtk_window_is_active(GTK_WINDOW(gtk))));
    if (op == "window.scaleFactor") return Json(gtk_widget_get_scale_factor(gtk));
    if (op == "window.isMinimized" || op == "window.isMaximized") {
      GdkWindow* g = gtk_widget_get_window(gtk);
      // A widget that is not realized has no GdkWindow; its state counts as 0, so both questions
      // answer false.
      auto state = g ? gdk_window_get_state(g) : GdkWindowState(0);
      return Json(static_cast<bool>(state & (op == "window.isMinimized" ? GDK_WINDOW_STATE_ICONIFIED
                                                                       : GDK_WINDOW_STATE_MAXIMIZED)));
    }
    // Reached only if kOps lists a name that has no branch above.
    return fail("operación no disponible: " + op);
  }

 private:
  // The shell is referenced, not owned, and must outlive this facility.
  ShellApi& shell_;
  std::map<std::string, GtkWidget*, std::less<>> windows_;  // label → toplevel, while it exists
};

}  // namespace

std::shared_ptr<Facility> make_window_facility(ShellApi& shell) {
  return std::make_shared<WindowFacility>(shell);
}

}  // namespace cvl::shell
