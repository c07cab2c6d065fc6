#pragma once
// A GtkMenu built from menu entries. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "menu/menu_model.hpp"

typedef struct _GtkWidget GtkWidget;

namespace cvl::menu {

using OnActivate = std::function<void(const std::string& item_id)>;

// A new floating-free GtkMenu (the caller holds the one reference). Key hints show beside the
// entries; activating an entry calls on_activate with its id.
GtkWidget* build_gtk_menu(const std::vector<MenuItemDef>& items, OnActivate on_activate);
// Replaces a built menu's entries and handler, keeping the menu itself (whoever shows it, the
// tray's exported menu among them, follows the change).
void refill_gtk_menu(GtkWidget* menu, const std::vector<MenuItemDef>& items, OnActivate on_activate);

}  // namespace cvl::menu
