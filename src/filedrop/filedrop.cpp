#include "filedrop/filedrop.hpp"

#include <gtk/gtk.h>

#include <map>

#include "filedrop/uri_list.hpp"

namespace cvl::filedrop {
namespace {

constexpr const char* kUriList = "text/uri-list";

class FileDrop;

// A drag-out of this program (it starts from a window itself, not from a web view): its files are
// the program's own, so a drop here is refused, without a word to the page and without the web
// view.
bool own_drag(GdkDragContext* ctx) {
  GtkWidget* source = gtk_drag_get_source_widget(ctx);
  return source != nullptr && GTK_IS_WINDOW(source);
}

// One window's drop target: the web view's drag signals, answered before its own handlers.
struct Target {
  FileDrop* owner = nullptr;
  std::string label;
  GtkWidget* view = nullptr;
  GdkDragContext* hovering = nullptr;  // the file drag over the window now
  GdkDragContext* dropping = nullptr;  // the drop whose file list was asked for
};

bool carries_files(GtkWidget* view, GdkDragContext* ctx) {
  // A drag that started inside this page is the page's own business.
  if (gtk_drag_get_source_widget(ctx) == view) return false;
  GdkAtom files = gdk_atom_intern_static_string(kUriList);
  for (GList* l = gdk_drag_context_list_targets(ctx); l; l = l->next) {
    if (GDK_POINTER_TO_ATOM(l->data) == files) return true;
  }
  return false;
}

class FileDrop final : public shell::Facility {
 public:
  FileDrop(ShellApi& shell, std::set<std::string> labels) : shell_(shell), labels_(std::move(labels)) {}

  ~FileDrop() override {
    for (auto& [label, t] : targets_) g_signal_handlers_disconnect_by_data(t->view, t.get());
  }

  bool handles(std::string_view) const override { return false; }
  void call(const std::string&, const std::string& op, const Json&, shell::FacilityDone done) override {
    done(fail("operación no disponible: " + op));
  }

  void window_created(const std::string& label, void*, void* web_view) override {
    if (!labels_.contains(label)) return;
    auto t = std::make_unique<Target>();
    t->owner = this;
    t->label = label;
    t->view = static_cast<GtkWidget*>(web_view);
    g_signal_connect(t->view, "drag-motion", G_CALLBACK(motion), t.get());
    g_signal_connect(t->view, "drag-leave", G_CALLBACK(leave), t.get());
    g_signal_connect(t->view, "drag-drop", G_CALLBACK(drop), t.get());
    g_signal_connect(t->view, "drag-data-received", G_CALLBACK(received), t.get());
    targets_[label] = std::move(t);
  }

  void window_destroyed(const std::string& label) override { targets_.erase(label); }

  void send(const Target& t, std::string_view event, Json payload) {
    (void)shell_.emit_to(t.label, event, payload);
  }

 private:
  static gboolean motion(GtkWidget* view, GdkDragContext* ctx, gint, gint, guint time, gpointer data) {
    auto* t = static_cast<Target*>(data);
    if (own_drag(ctx)) {
      gdk_drag_status(ctx, GdkDragAction(0), time);
      return TRUE;
    }
    if (!carries_files(view, ctx)) return FALSE;  // the web view's own handler runs
    if (t->hovering != ctx) {
      t->hovering = ctx;
      t->owner->send(*t, kDragEnter, Json{{"paths", Json::array()}});
    } else {
      t->owner->send(*t, kDragOver, Json::object());
    }
    gdk_drag_status(ctx, GDK_ACTION_COPY, time);
    return TRUE;  // handled: the web view never sees the file drag
  }

  static void leave(GtkWidget* view, GdkDragContext* ctx, guint, gpointer data) {
    auto* t = static_cast<Target*>(data);
    if (own_drag(ctx)) {
      g_signal_stop_emission_by_name(view, "drag-leave");
      return;
    }
    if (t->hovering != ctx) return;
    t->hovering = nullptr;
    t->owner->send(*t, kDragLeave, Json::object());
    g_signal_stop_emission_by_name(view, "drag-leave");
  }

  static gboolean drop(GtkWidget* view, GdkDragContext* ctx, gint, gint, guint time, gpointer data) {
    auto* t = static_cast<Target*>(data);
    if (own_drag(ctx)) {
      gtk_drag_finish(ctx, FALSE, FALSE, time);
      return TRUE;
    }
    if (!carries_files(view, ctx)) return FALSE;
    t->dropping = ctx;
    gtk_drag_get_data(view, ctx, gdk_atom_intern_static_string(kUriList), time);
    return TRUE;
  }

  static void received(GtkWidget* view, GdkDragContext* ctx, gint x, gint y, GtkSelectionData* sel, guint,
                       guint time, gpointer data) {
    auto* t = static_cast<Target*>(data);
    if (t->dropping != ctx) return;
    t->dropping = nullptr;
    g_signal_stop_emission_by_name(view, "drag-data-received");
    std::vector<std::string> paths;
    const guchar* raw = gtk_selection_data_get_data(sel);
    gint len = gtk_selection_data_get_length(sel);
    if (raw && len > 0) {
      paths = paths_from_uri_list(std::string_view(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(len)));
    }
    gtk_drag_finish(ctx, !paths.empty(), FALSE, time);
    // The drop point and the size of the window's content, both in physical pixels: the page
    // lays itself out in pixels of its own (zoomed with the display's dpi, which its
    // devicePixelRatio does not show) and converts by the two sizes.
    const int scale = gtk_widget_get_scale_factor(view);
    GtkAllocation area{};
    gtk_widget_get_allocation(view, &area);
    t->owner->send(*t, kDragDrop,
                   Json{{"paths", paths},
                        {"position", Json{{"x", x * scale}, {"y", y * scale}}},
                        {"size", Json{{"width", area.width * scale}, {"height", area.height * scale}}}});
  }

  ShellApi& shell_;
  std::set<std::string> labels_;
  std::map<std::string, std::unique_ptr<Target>> targets_;
};

}  // namespace

std::shared_ptr<shell::Facility> make_filedrop_facility(ShellApi& shell, std::set<std::string> labels) {
  return std::make_shared<FileDrop>(shell, std::move(labels));
}

}  // namespace cvl::filedrop
