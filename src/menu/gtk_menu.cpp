#include "menu/gtk_menu.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace cvl::menu {
namespace {

constexpr const char* kItemId = "cvl-item-id";
constexpr const char* kCallback = "cvl-on-activate";

void item_activated(GtkMenuItem* item, gpointer menu) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemId));
  auto* cb = static_cast<OnActivate*>(g_object_get_data(G_OBJECT(menu), kCallback));
  if (id && cb && *cb) (*cb)(id);
}

}  // namespace

GtkWidget* build_gtk_menu(const std::vector<MenuItemDef>& items, OnActivate on_activate) {
  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  // The key hints are accelerators of a group that no window listens to: GTK draws them beside
  // the entries and the tray's exported menu carries them, but they trigger nothing by themselves.
  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), accels);
  // The menu lets go of its group before its entries are destroyed, and their labels still
  // disconnect from it then: the group lives until the menu is finalised.
  g_object_set_data_full(G_OBJECT(menu), "cvl-accel-group", accels, g_object_unref);
  refill_gtk_menu(menu, items, std::move(on_activate));
  return menu;
}

void refill_gtk_menu(GtkWidget* menu, const std::vector<MenuItemDef>& items, OnActivate on_activate) {
  GList* old = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = old; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
  g_list_free(old);
  g_object_set_data_full(G_OBJECT(menu), kCallback, new OnActivate(std::move(on_activate)),
                         [](gpointer p) { delete static_cast<OnActivate*>(p); });
  GtkAccelGroup* accels = gtk_menu_get_accel_group(GTK_MENU(menu));
  for (const auto& def : items) {
    GtkWidget* w;
    switch (def.kind) {
      case MenuItemDef::Kind::Separator:
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        continue;
      case MenuItemDef::Kind::Check:
        w = gtk_check_menu_item_new_with_label(def.text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), def.checked);
        break;
      case MenuItemDef::Kind::Item:
      default:
        w = gtk_menu_item_new_with_label(def.text.c_str());
        break;
    }
    gtk_widget_set_sensitive(w, def.enabled);
    if (!def.accelerator.empty() && accels) {
      guint key = 0;
      GdkModifierType mods{};
      gtk_accelerator_parse(def.accelerator.c_str(), &key, &mods);
      if (key != 0) gtk_widget_add_accelerator(w, "activate", accels, key, mods, GTK_ACCEL_VISIBLE);
    }
    g_object_set_data_full(G_OBJECT(w), kItemId, g_strdup(def.id.c_str()), g_free);
    g_signal_connect(w, "activate", G_CALLBACK(item_activated), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
  }
  gtk_widget_show_all(menu);
}

}  // namespace cvl::menu
