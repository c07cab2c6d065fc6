#pragma once
// Tray, pop-up menus and global shortcuts as shell facilities. Operations (main window; the
// permission sets decide who may call them):
//   tray.new {id, icon?, tooltip?, menu?}     → {id}; fails when a tray with that id exists
//   tray.getById {id}                         → {id} or null
//   tray.removeById {id}                      → null
//   tray.setMenu {id, menu}   tray.setIcon {id, icon}   tray.setTooltip {id, tooltip}
//   tray.setTitle {id, title} tray.setVisible {id, visible}   tray.setTempDir {path}
//   tray.setShowMenuOnLeftClick, tray.setIconAsTemplate, tray.setIconWithAsTemplate: accepted,
//     nothing to do here (an indicator's menu always opens on a click; templates are another
//     system's)
//   menu.popup {id, menu, position?: {x, y}}  → null; opens at the point of the calling window's
//     page (logical pixels) or at the pointer; a pop-up with the same id closes first
//   shortcut.register {shortcut}              → null, or the failure
//   shortcut.unregisterAll {}                 → null
// icon: {width, height, rgba: base64 of width × height × 4 bytes} or null. menu: the entries of
// menu_model.hpp. Activating an entry sends the event "shell:menu-item" {menu: the tray's or the
// pop-up's id, item} to the window that made it; a shortcut's press sends "shell:shortcut"
// {shortcut, state: "Pressed"} to the window that registered it.
#include <memory>

#include "core/shell_api.hpp"
#include "shell/facility.hpp"

namespace cvl::menu {

inline constexpr std::string_view kMenuItemEvent = "shell:menu-item";
inline constexpr std::string_view kShortcutEvent = "shell:shortcut";

std::shared_ptr<shell::Facility> make_menu_facility(ShellApi& shell);

}  // namespace cvl::menu
