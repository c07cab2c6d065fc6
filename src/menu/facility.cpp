/*
 * Carries out tray, pop-up menu and global shortcut operations that arrive as a name with JSON
 * arguments. A request passes through call() to run(), which picks a branch by name; the result or
 * error reaches the done callback before call() returns. Later user actions, such as choosing an
 * item, travel the other way, as events emitted to the label that made the request. Pop-ups need
 * the web view recorded by window_created, so that has to come first. No lock guards the maps and
 * GTK is used directly, so calls belong on the GTK thread.
 */
#include "menu/facility.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#undef Status

#include <map>

#include "menu/gtk_menu.hpp"
#include "menu/menu_model.hpp"
#include "menu/shortcuts.hpp"
#include "menu/tray.hpp"
#include "shell/gobj.hpp"

namespace cvl::menu {
namespace {

// A missing key and an explicit null look the same to callers. The reference points into args or
// to the static null, so it must not outlive args.
const Json& field(const Json& args, const char* key) {
  static const Json null_value;
  auto it = args.find(key);
  return it == args.end() ? null_value : *it;
}

// Throws on a missing or non-string value; call() turns that into a failed result. An empty string
// passes.
std::string text_arg(const Json& args, const char* key) {
  const Json& v = field(args, key);
  if (!v.is_string()) throw std::invalid_argument(std::string("falta ") + key);
  return v.get<std::string>();
}

// Null is a success with no image, which is different from a malformed icon.
Result<std::optional<RgbaImage>> icon_arg(const Json& v) {
  if (v.is_null()) return std::optional<RgbaImage>();
  if (!v.is_object() || !v.contains("width") || !v.contains("height") || !v.contains("rgba") ||
      !v["width"].is_number_unsigned() || !v["height"].is_number_unsigned() || !v["rgba"].is_string()) {
    return fail("icono inválido: se esperaba {width, height, rgba}");
  }
  RgbaImage img;
  img.width = v["width"].get<std::uint32_t>();
  img.height = v["height"].get<std::uint32_t>();
  if (img.width == 0 || img.height == 0 || img.width > 1024 || img.height > 1024) {
    return fail("icono inválido: tamaño fuera de rango");
  }
  gsize len = 0;
  // Decoding overwrites its input, so it works on a copy. raw points into that copy, and the
  // pixels must be copied out before text is freed.
  shell::GCharPtr text(g_strdup(v["rgba"].get_ref<const std::string&>().c_str()));
  guchar* raw = g_base64_decode_inplace(text.get(), &len);
  img.pixels.assign(raw, raw + len);
  // Four bytes per pixel: a 32 x 32 icon must decode to exactly 4096 bytes.
  if (img.pixels.size() != static_cast<std::size_t>(img.width) * img.height * 4) {
    return fail("icono inválido: el tamaño no coincide con los píxeles");
  }
  return std::optional<RgbaImage>(std::move(img));
}

class MenuFacility final : public shell::Facility {
 public:
  explicit MenuFacility(ShellApi& shell) : shell_(shell) {}

  ~MenuFacility() override {
    // popups_ owns one reference to each menu, released here or when popup() replaces the entry.
    for (auto& [id, m] : popups_) g_object_unref(m);
  }

  bool handles(std::string_view op) const override {
    return op.starts_with("tray.") || op == "menu.popup" || op == "shortcut.register" ||
           op == "shortcut.unregisterAll";
  }

  void call(const std::string& label, const std::string& op, const Json& args,
            shell::FacilityDone done) override {
    // Argument errors and JSON type errors become a failed result here. done runs outside the try,
    // so an exception of its own is not reported as bad arguments.
    Result<Json> r = [&]() -> Result<Json> {
      try {
        return run(label, op, args);
      } catch (const std::exception& e) {
        return fail("argumentos inválidos para " + op + ": " + e.what());
      }
    }();
    done(std::move(r));
  }

  void window_created(const std::string& label, void*, void* web_view) override {
    // A borrowed pointer: no reference is taken, so window_destroyed has to remove it.
    views_[label] = static_cast<GtkWidget*>(web_view);
  }

  void window_destroyed(const std::string& label) override {
    views_.erase(label);
  }

 private:
  // Branch order matters: operations without a tray id come first, then those that accept an
  // unknown id, and the rest run only on an existing tray.
  Result<Json> run(const std::string& label, const std::string& op, const Json& args) {
    if (op == "shortcut.register") {
      std::string shortcut = text_arg(args, "shortcut");
      // label is captured by value because the callback fires after this request has ended.
      CVL_TRY_VOID(shortcuts_.add(shortcut, [this, label](const std::string& s) {
        (void)shell_.emit_to(label, kShortcutEvent, Json{{"shortcut", s}, {"state", "Pressed"}});
      }));
      return Json(nullptr);
    }
    if (op == "shortcut.unregisterAll") {
      shortcuts_.remove_all();
      return Json(nullptr);
    }
    if (op == "menu.popup") return popup(label, args);
    if (op == "tray.setTempDir") {
      std::string path = text_arg(args, "path");
      // Only absolute paths pass; the empty test must precede front().
      if (path.empty() || path.front() != '/') return fail("carpeta inválida: " + path);
      icon_dir_ = path;
      // Existing trays are updated here; later ones receive icon_dir_ when created.
      for (auto& [id, t] : trays_) t->set_icon_dir(icon_dir_);
      return Json(nullptr);
    }
    std::string id = text_arg(args, "id");
    if (op == "tray.new") {
      if (trays_.contains(id)) return fail("ya existe un icono de bandeja con el id " + id);
      // Icon and menu are parsed before the tray is created, so bad arguments leave nothing
      // behind.
      auto icon = CVL_TRY(icon_arg(field(args, "icon")));
      std::vector<MenuItemDef> items;
      if (!field(args, "menu").is_null()) items = CVL_TRY(parse_menu_items(field(args, "menu")));
      auto tray = CVL_TRY(TrayIcon::create(id, icon_dir_, [this, label, id](const std::string& item) {
        (void)shell_.emit_to(label, kMenuItemEvent, Json{{"menu", id}, {"item", item}});
      }));
      if (field(args, "tooltip").is_string()) tray->set_tooltip(field(args, "tooltip").get<std::string>());
      tray->set_menu(items);
      // On failure the tray is destroyed before it enters trays_, and the id stays free.
      CVL_TRY_VOID(tray->set_icon(icon));
      trays_.emplace(id, std::move(tray));
      return Json{{"id", id}};
    }
    if (op == "tray.getById") return trays_.contains(id) ? Json{{"id", id}} : Json(nullptr);
    if (op == "tray.removeById") {
      // Erasing an unknown id also succeeds.
      trays_.erase(id);
      return Json(nullptr);
    }
    auto it = trays_.find(id);
    if (it == trays_.end()) return fail("no existe el icono de bandeja " + id);
    TrayIcon& tray = *it->second;
    if (op == "tray.setMenu") {
      std::vector<MenuItemDef> items;
      if (!field(args, "menu").is_null()) items = CVL_TRY(parse_menu_items(field(args, "menu")));
      tray.set_menu(items);
      return Json(nullptr);
    }
    if (op == "tray.setIcon") {
      auto icon = CVL_TRY(icon_arg(field(args, "icon")));
      CVL_TRY_VOID(tray.set_icon(icon));
      return Json(nullptr);
    }
    if (op == "tray.setTooltip") {
      const Json& t = field(args, "tooltip");
      // Anything but a string clears the tooltip, whereas tray.new leaves it unset.
      tray.set_tooltip(t.is_string() ? t.get<std::string>() : std::string());
      return Json(nullptr);
    }
    if (op == "tray.setTitle") {
      const Json& t = field(args, "title");
      tray.set_title(t.is_string() ? t.get<std::string>() : std::string());
      return Json(nullptr);
    }
    if (op == "tray.setVisible") {
      const Json& v = field(args, "visible");
      if (!v.is_boolean()) return fail("argumentos inválidos para tray.setVisible: falta visible");
      tray.set_visible(v.get<bool>());
      return Json(nullptr);
    }
    // Accepted without effect, though the tray must exist.
    if (op == "tray.setShowMenuOnLeftClick" || op == "tray.setIconAsTemplate" ||
        op == "tray.setIconWithAsTemplate") {
      return Json(nullptr);
    }
    // Reached by unknown "tray." names, since handles() accepts the whole prefix.
    return fail("operación no disponible: " + op);
  }

  Result<Json> popup(const std::string& label, const Json& args) {
    std::string id = text_arg(args, "id");
    auto items = CVL_TRY(parse_menu_items(field(args, "menu")));
    auto view_it = views_.find(label);
    if (view_it == views_.end()) return fail("no existe la ventana " + label);
    GtkWidget* view = view_it->second;
    GdkWindow* gdk = gtk_widget_get_window(view);
    // This check comes before the old pop-up is closed, so a refused request leaves it open.
    if (!gdk || !gtk_widget_get_mapped(view)) return fail("la ventana " + label + " no está visible");
    // One pop-up per id: the one opened before closes first.
    if (auto old = popups_.find(id); old != popups_.end()) {
      gtk_menu_popdown(GTK_MENU(old->second));
      gtk_widget_destroy(old->second);
      g_object_unref(old->second);
      popups_.erase(old);
    }
    GtkWidget* menu = build_gtk_menu(items, [this, label, id](const std::string& item) {
      (void)shell_.emit_to(label, kMenuItemEvent, Json{{"menu", id}, {"item", item}});
    });
    // The entry stays after the menu closes, until the same id is used again.
    popups_[id] = menu;
    gtk_menu_attach_to_widget(GTK_MENU(menu), view, nullptr);
    // The page's click reached us as a message, not as a GDK event: the pop-up needs an event
    // of its own to take the pointer and keyboard from.
    GdkEvent* trigger = gtk_get_current_event();
    if (!trigger) {
      trigger = gdk_event_new(GDK_BUTTON_PRESS);
      // gdk_event_free drops a reference on the event's window, so the event needs its own.
      trigger->button.window = GDK_WINDOW(g_object_ref(gdk));
      // X11 can refuse a grab with a stale timestamp, hence the server's current time.
      trigger->button.time = GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
      trigger->button.button = 1;
      GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
      gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
    }
    const Json& pos = field(args, "position");
    if (pos.is_object() && pos.contains("x") && pos.contains("y") && pos["x"].is_number() &&
        pos["y"].is_number()) {
      // Fractions are cut: x 10.7, y 20 gives a 1 x 1 rectangle at (10, 20) in the view's window,
      // where the menu's top left corner goes.
      GdkRectangle rect{static_cast<int>(pos["x"].get<double>()), static_cast<int>(pos["y"].get<double>()), 1, 1};
      gtk_menu_popup_at_rect(GTK_MENU(menu), gdk, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                             trigger);
    } else {
      gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
    }
    // Both origins need this: gtk_get_current_event returns a copy owned by the caller.
    gdk_event_free(trigger);
    return Json(nullptr);
  }

  ShellApi& shell_;
  std::map<std::string, GtkWidget*> views_;                   // by window label
  std::map<std::string, std::unique_ptr<TrayIcon>> trays_;    // by id
  std::map<std::string, GtkWidget*> popups_;                  // the last pop-up of each id
  std::filesystem::path icon_dir_ = default_tray_icon_dir();
  GlobalShortcuts shortcuts_;
};

}  // namespace

// The facility keeps a reference to shell, which must outlive it.
std::shared_ptr<shell::Facility> make_menu_facility(ShellApi& shell) {
  return std::make_shared<MenuFacility>(shell);
}

}  // namespace cvl::menu
