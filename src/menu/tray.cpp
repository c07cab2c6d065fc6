#include "menu/tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>

#include "core/diag.hpp"
#include "core/identity.hpp"
#include "shell/gobj.hpp"

namespace cvl::menu {

using shell::GErrorOut;
using shell::GPtr;

std::filesystem::path default_tray_icon_dir() {
  const char* runtime = g_get_user_runtime_dir();
  std::filesystem::path base = runtime && *runtime ? runtime : g_get_user_cache_dir();
  return base / std::string(kIdentifier) / "tray";
}

TrayIcon::TrayIcon(std::string id, std::filesystem::path icon_dir, OnActivate on_item)
    : id_(std::move(id)), icon_dir_(std::move(icon_dir)), on_item_(std::move(on_item)) {}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(std::string id, std::filesystem::path icon_dir,
                                                   OnActivate on_item) {
  std::unique_ptr<TrayIcon> t(new TrayIcon(std::move(id), std::move(icon_dir), std::move(on_item)));
  // No image until one is set: an empty icon name.
  t->indicator_ = app_indicator_new(t->id_.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!t->indicator_) return fail("no se pudo crear el icono de la bandeja");
  // An indicator is shown only once it has a menu.
  t->set_menu({});
  app_indicator_set_status(t->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return t;
}

TrayIcon::~TrayIcon() {
  if (indicator_) {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
  }
  if (menu_) g_object_unref(menu_);
  std::error_code ec;
  if (!icon_file_.empty()) std::filesystem::remove(icon_file_, ec);
}

void TrayIcon::set_menu(const std::vector<MenuItemDef>& items) {
  auto on_item = [this](const std::string& item) {
    if (on_item_) on_item_(item);
  };
  // One menu for the indicator's whole life: its entries change in place. Handing the indicator
  // a new menu each time leaves the exported menu's bookkeeping pointing at destroyed entries.
  if (menu_) {
    refill_gtk_menu(static_cast<GtkWidget*>(menu_), items, on_item);
    return;
  }
  GtkWidget* menu = build_gtk_menu(items, on_item);
  app_indicator_set_menu(indicator_, GTK_MENU(menu));
  menu_ = menu;
}

Status TrayIcon::set_icon(const std::optional<RgbaImage>& icon) {
  if (!icon) {
    app_indicator_set_icon_full(indicator_, "", tooltip_.c_str());
    std::error_code ec;
    if (!icon_file_.empty()) std::filesystem::remove(icon_file_, ec);
    icon_file_.clear();
    return {};
  }
  if (icon->width == 0 || icon->height == 0 ||
      icon->pixels.size() != static_cast<std::size_t>(icon->width) * icon->height * 4) {
    return fail("icono inválido: el tamaño no coincide con los píxeles");
  }
  std::error_code ec;
  std::filesystem::create_directories(icon_dir_, ec);
  if (ec) return fail("no se pudo crear la carpeta de iconos: " + ec.message());
  ::chmod(icon_dir_.c_str(), 0700);
  // A new name for every image: indicator hosts cache icons by name.
  std::string name = id_ + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_);
  auto file = icon_dir_ / (name + ".png");
  shell::GBytesPtr bytes(g_bytes_new(icon->pixels.data(), icon->pixels.size()));
  GPtr<GdkPixbuf> pix(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                static_cast<int>(icon->width),
                                                static_cast<int>(icon->height),
                                                static_cast<int>(icon->width * 4)));
  if (!pix) return fail("no se pudo preparar el icono de la bandeja");
  GErrorOut err;
  if (!gdk_pixbuf_save(pix.get(), file.c_str(), "png", err.out(), nullptr)) {
    std::filesystem::remove(file, ec);
    return fail("no se pudo escribir el icono de la bandeja: " + err.message());
  }
  // The image by its absolute path, never through an icon theme path: the indicator appends a
  // theme path to GTK's icon search path with a count that reads one entry past its end.
  app_indicator_set_icon_full(indicator_, file.c_str(), tooltip_.c_str());
  if (!icon_file_.empty() && icon_file_ != file) std::filesystem::remove(icon_file_, ec);
  icon_file_ = file;
  return {};
}

void TrayIcon::set_tooltip(const std::string& text) {
  tooltip_ = text;
  // Indicator hosts show the title where a tray shows a tooltip.
  app_indicator_set_title(indicator_, text.c_str());
}

void TrayIcon::set_title(const std::string& text) {
  app_indicator_set_label(indicator_, text.c_str(), text.c_str());
}

void TrayIcon::set_visible(bool visible) {
  app_indicator_set_status(indicator_, visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
}

}  // namespace cvl::menu
