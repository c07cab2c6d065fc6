#include "dragout/dragout.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "core/diag.hpp"
#include "dragout/drag_folder.hpp"
#include "userpaths/userpaths.hpp"

namespace cvl::dragout {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxFiles = 64;
constexpr int kIconSize = 128;

Result<std::vector<std::string>> paths_arg(const Json& args) {
  auto it = args.find("paths");
  if (it == args.end() || !it->is_array() || it->empty()) return fail("drag.start necesita la lista paths");
  if (it->size() > kMaxFiles) return fail("demasiados archivos para un arrastre");
  std::vector<std::string> out;
  for (const auto& p : *it) {
    if (!p.is_string()) return fail("paths lleva solo textos");
    out.push_back(p.get<std::string>());
  }
  return out;
}

// The mouse button held now (1 to 3), if any: the drag follows it and ends at its release.
std::optional<guint> held_button(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  GdkModifierType mask{};
  gdk_window_get_device_position(window, pointer, nullptr, nullptr, &mask);
  if (mask & GDK_BUTTON1_MASK) return 1u;
  if (mask & GDK_BUTTON2_MASK) return 2u;
  if (mask & GDK_BUTTON3_MASK) return 3u;
  return std::nullopt;
}

// One drag in progress. It holds its own references to the source window and the drag context,
// so the signal handlers can be taken off even when the window is being destroyed.
struct Drag {
  std::string label;
  GtkWidget* source = nullptr;
  GdkDragContext* context = nullptr;
  std::vector<std::string> uris;
  std::vector<fs::path> folders;
  bool failed = false;
  shell::FacilityDone done;
  std::vector<gulong> handlers;
};

class DragOut final : public DragOutFacility, public std::enable_shared_from_this<DragOut> {
 public:
  explicit DragOut(Options options) : options_(std::move(options)) {}

  ~DragOut() override {
    if (drag_) finish(Outcome::CalledOff);
    remove_waiting_now();
  }

  bool handles(std::string_view op) const override { return op == "drag.start"; }

  void call(const std::string& label, const std::string& op, const Json& args,
            shell::FacilityDone done) override {
    (void)op;
    if (auto started = start(label, args, done); !started) done(fail(started.error()));
  }

  void window_created(const std::string& label, void* gtk_window, void*) override {
    windows_[label] = static_cast<GtkWidget*>(gtk_window);
  }

  void window_destroyed(const std::string& label) override {
    windows_.erase(label);
    if (drag_ && drag_->label == label) finish(Outcome::CalledOff);
  }

  void remove_waiting_now() override {
    // The program quits: a drag still going goes with it.
    if (drag_) {
      for (const auto& folder : drag_->folders) (void)remove_drag_folder(folder);
    }
    for (auto& [folder, source] : waiting_) {
      g_source_remove(source);
      if (auto removed = remove_drag_folder(folder); !removed) {
        diag("[dragout] no se pudo borrar " + folder.string() + ": " + removed.error());
      }
    }
    waiting_.clear();
  }

  std::size_t sweep_stale() override { return dragout::sweep_stale(temp_dir(), options_.keep_after_drag); }

 private:
  fs::path temp_dir() const { return options_.temp_dir.empty() ? userpaths::temp_folder() : options_.temp_dir; }

  // On success `done` belongs to the drag, whose end answers; on failure it is left to the caller.
  Status start(const std::string& label, const Json& args, shell::FacilityDone& done) {
    auto paths = CVL_TRY(paths_arg(args));
    if (drag_) return fail("ya hay un arrastre en curso");
    const fs::path temp = temp_dir();
    auto drag = std::make_unique<Drag>();
    for (const auto& path : paths) {
      fs::path folder = CVL_TRY(drag_folder_of(temp, path));
      GError* err = nullptr;
      gchar* uri = g_filename_to_uri(fs::path(path).lexically_normal().c_str(), nullptr, &err);
      if (!uri) {
        std::string text = err ? err->message : path;
        if (err) g_error_free(err);
        return fail(text);
      }
      drag->uris.emplace_back(uri);
      g_free(uri);
      if (std::find(drag->folders.begin(), drag->folders.end(), folder) == drag->folders.end()) {
        drag->folders.push_back(std::move(folder));
      }
    }
    auto window = windows_.find(label);
    if (window == windows_.end()) return fail("no existe la ventana " + label);
    GtkWidget* source = window->second;
    auto button = held_button(source);
    if (!button) return fail("el arrastre empieza con un botón del ratón pulsado");

    drag->label = label;
    drag->source = GTK_WIDGET(g_object_ref(source));
    drag->handlers = {
        g_signal_connect(source, "drag-data-get", G_CALLBACK(data_get), this),
        g_signal_connect(source, "drag-failed", G_CALLBACK(failed), this),
        g_signal_connect(source, "drag-end", G_CALLBACK(ended), this),
    };
    // The drag starts from the window itself rather than from its web view: the web view's own
    // drag handlers would answer a drag they did not start, and the file drop facility knows a
    // drag from a window as the program's own (not to be dropped back onto it).
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(targets, 0);
    drag->done = std::move(done);
    drag_ = std::move(drag);
    GdkDragContext* context =
        gtk_drag_begin_with_coordinates(source, targets, GDK_ACTION_COPY, static_cast<gint>(*button), nullptr, -1, -1);
    gtk_target_list_unref(targets);
    if (!context) {
      done = std::move(drag_->done);
      release();
      return fail("no se pudo empezar el arrastre");
    }
    drag_->context = GDK_DRAG_CONTEXT(g_object_ref(context));
    // Folders waiting for removal are in use again.
    for (const auto& folder : drag_->folders) {
      if (auto w = waiting_.find(folder); w != waiting_.end()) {
        g_source_remove(w->second);
        waiting_.erase(w);
      }
    }
    load_icon(context, paths.front());
    return {};
  }

  // The file's own image, scaled down, under the pointer once it is decoded on a worker (a large
  // capture takes a while, and the drag does not wait for it); other files keep the default icon.
  void load_icon(GdkDragContext* context, const std::string& path) {
    struct Job {
      std::weak_ptr<DragOut> owner;
      GdkDragContext* context;
      std::string path;
      GdkPixbuf* icon = nullptr;
    };
    auto* job = new Job{weak_from_this(), GDK_DRAG_CONTEXT(g_object_ref(context)), path};
    GTask* task = g_task_new(nullptr, nullptr, +[](GObject*, GAsyncResult*, gpointer data) {
      std::unique_ptr<Job> j(static_cast<Job*>(data));
      auto self = j->owner.lock();
      if (j->icon && self && self->drag_ && self->drag_->context == j->context) {
        gtk_drag_set_icon_pixbuf(j->context, j->icon, gdk_pixbuf_get_width(j->icon) / 2,
                                 gdk_pixbuf_get_height(j->icon) / 2);
      }
      if (j->icon) g_object_unref(j->icon);
      g_object_unref(j->context);
    }, job);
    g_task_set_task_data(task, job, nullptr);
    g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
      auto* j = static_cast<Job*>(data);
      j->icon = gdk_pixbuf_new_from_file_at_scale(j->path.c_str(), kIconSize, kIconSize, TRUE, nullptr);
      g_task_return_boolean(t, TRUE);
    });
    g_object_unref(task);
  }

  static void data_get(GtkWidget*, GdkDragContext* context, GtkSelectionData* selection, guint, guint,
                       gpointer data) {
    auto* self = static_cast<DragOut*>(data);
    if (!self->drag_ || self->drag_->context != context) return;
    std::vector<gchar*> uris;
    for (auto& u : self->drag_->uris) uris.push_back(u.data());
    uris.push_back(nullptr);
    gtk_selection_data_set_uris(selection, uris.data());
  }

  static gboolean failed(GtkWidget*, GdkDragContext* context, GtkDragResult, gpointer data) {
    auto* self = static_cast<DragOut*>(data);
    if (self->drag_ && self->drag_->context == context) self->drag_->failed = true;
    return FALSE;
  }

  static void ended(GtkWidget*, GdkDragContext* context, gpointer data) {
    auto* self = static_cast<DragOut*>(data);
    if (!self->drag_ || self->drag_->context != context) return;
    self->finish(self->drag_->failed ? Outcome::Cancelled : Outcome::Dropped);
  }

  enum class Outcome { Dropped, Cancelled, CalledOff };

  // Ends the drag in progress: answers the page, and the folders wait for their removal. A drag
  // still running (its window went away) is called off once its handlers are off.
  void finish(Outcome outcome) {
    auto done = std::move(drag_->done);
    GdkDragContext* context = drag_->context ? GDK_DRAG_CONTEXT(g_object_ref(drag_->context)) : nullptr;
    for (const auto& folder : drag_->folders) schedule_removal(folder);
    release();
    if (context && outcome == Outcome::CalledOff) gtk_drag_cancel(context);
    if (context) g_object_unref(context);
    if (done) done(Json{{"outcome", outcome == Outcome::Dropped ? "dropped" : "cancelled"}});
  }

  void release() {
    for (gulong h : drag_->handlers) g_signal_handler_disconnect(drag_->source, h);
    g_object_unref(drag_->source);
    if (drag_->context) g_object_unref(drag_->context);
    drag_.reset();
  }

  struct Removal {
    DragOut* self;
    fs::path folder;
  };

  void schedule_removal(const fs::path& folder) {
    if (auto w = waiting_.find(folder); w != waiting_.end()) g_source_remove(w->second);
    auto delay = static_cast<guint>(options_.keep_after_drag.count());
    waiting_[folder] = g_timeout_add_full(
        G_PRIORITY_DEFAULT, delay,
        +[](gpointer data) -> gboolean {
          auto* r = static_cast<Removal*>(data);
          r->self->waiting_.erase(r->folder);
          if (auto removed = remove_drag_folder(r->folder); !removed) {
            diag("[dragout] no se pudo borrar " + r->folder.string() + ": " + removed.error());
          }
          return G_SOURCE_REMOVE;
        },
        new Removal{this, folder}, +[](gpointer data) { delete static_cast<Removal*>(data); });
  }

  Options options_;
  std::map<std::string, GtkWidget*> windows_;
  std::unique_ptr<Drag> drag_;
  std::map<fs::path, guint> waiting_;
};

}  // namespace

std::shared_ptr<DragOutFacility> make_dragout_facility(Options options) {
  return std::make_shared<DragOut>(std::move(options));
}

}  // namespace cvl::dragout
