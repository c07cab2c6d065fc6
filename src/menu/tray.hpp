#pragma once
// The tray icon: an AppIndicator (StatusNotifierItem over D-Bus, or the legacy tray where no
// host speaks it) whose menu is a GTK menu. Main thread only.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/image.hpp"
#include "core/result.hpp"
#include "menu/gtk_menu.hpp"
#include "menu/menu_model.hpp"

typedef struct _AppIndicator AppIndicator;

namespace cvl::menu {

class TrayIcon {
 public:
  // icon_dir: where the icon's image is written (indicators take icons from files).
  static Result<std::unique_ptr<TrayIcon>> create(std::string id, std::filesystem::path icon_dir,
                                                  OnActivate on_item);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  const std::string& id() const { return id_; }
  void set_menu(const std::vector<MenuItemDef>& items);
  // Writes the image where the indicator reads it; none shows no image. A failed write leaves
  // the icon as it was.
  Status set_icon(const std::optional<RgbaImage>& icon);
  void set_tooltip(const std::string& text);
  void set_title(const std::string& text);
  void set_visible(bool visible);
  void set_icon_dir(std::filesystem::path dir) { icon_dir_ = std::move(dir); }
  AppIndicator* indicator() const { return indicator_; }

 private:
  TrayIcon(std::string id, std::filesystem::path icon_dir, OnActivate on_item);
  std::string id_;
  std::filesystem::path icon_dir_;
  OnActivate on_item_;
  AppIndicator* indicator_ = nullptr;
  void* menu_ = nullptr;  // GtkWidget*, one reference held
  std::string tooltip_;
  std::filesystem::path icon_file_;  // the file the indicator shows now
  unsigned serial_ = 0;
};

// The folder for the tray's image files: the per-user runtime folder joined with the
// application identifier and "tray".
std::filesystem::path default_tray_icon_dir();

}  // namespace cvl::menu
