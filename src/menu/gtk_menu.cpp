#include "menu/gtk_menu.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace cvl::menu {
namespace {

constexpr const char* kItemId = "cvl-item-id";
constexpr const char* kCallback = "cvl-on-activate";
constexpr const char* kAccelerator = "cvl-accelerator";

void item_activated(GtkMenuItem* item, gpointer menu) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemId));
  auto* cb = static_cast<OnActivate*>(g_object_get_data(G_OBJECT(menu), kCallback));
  if (id && cb && *cb) (*cb)(id);
}

bool is_kind(GtkWidget* w, MenuItemDef::Kind kind) {
  switch (kind) {
    case MenuItemDef::Kind::Separator: return GTK_IS_SEPARATOR_MENU_ITEM(w);
    case MenuItemDef::Kind::Check: return GTK_IS_CHECK_MENU_ITEM(w);
    case MenuItemDef::Kind::Item:
    default: return GTK_IS_MENU_ITEM(w) && !GTK_IS_SEPARATOR_MENU_ITEM(w) && !GTK_IS_CHECK_MENU_ITEM(w);
  }
}

const char* data_text(GtkWidget* w, const char* key) {
  const auto* v = static_cast<const char*>(g_object_get_data(G_OBJECT(w), key));
  return v ? v : "";
}

// Whether the menu holds exactly these entries (kinds, ids and key hints), whatever their texts.
bool same_entries(const std::vector<GtkWidget*>& children, const std::vector<MenuItemDef>& items) {
  if (children.size() != items.size()) return false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!is_kind(children[i], items[i].kind)) return false;
    if (items[i].kind == MenuItemDef::Kind::Separator) continue;
    if (items[i].id != data_text(children[i], kItemId)) return false;
    if (items[i].accelerator != data_text(children[i], kAccelerator)) return false;
  }
  return true;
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
  g_object_set_data_full(G_OBJECT(menu), kCallback, new OnActivate(std::move(on_activate)),
                         [](gpointer p) { delete static_cast<OnActivate*>(p); });
  std::vector<GtkWidget*> children;
  GList* old = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = old; l; l = l->next) children.push_back(GTK_WIDGET(l->data));
  g_list_free(old);
  // The same entries with other texts or states (a language change, an entry turned off) are
  // changed in place: an exported menu follows such changes entry by entry, where replacing every
  // entry twice in quick succession has been seen to leave the old entries published.
  if (same_entries(children, items)) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto& def = items[i];
      GtkWidget* w = children[i];
      if (def.kind == MenuItemDef::Kind::Separator) continue;
      if (def.text != gtk_menu_item_get_label(GTK_MENU_ITEM(w))) gtk_menu_item_set_label(GTK_MENU_ITEM(w), def.text.c_str());
      gtk_widget_set_sensitive(w, def.enabled);
      if (def.kind == MenuItemDef::Kind::Check &&
          static_cast<bool>(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w))) != def.checked) {
        // Setting the state activates the entry: that is no click of the user's.
        g_signal_handlers_block_by_func(w, reinterpret_cast<gpointer>(item_activated), menu);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), def.checked);
        g_signal_handlers_unblock_by_func(w, reinterpret_cast<gpointer>(item_activated), menu);
      }
    }
    return;
  }
  for (GtkWidget* w : children) gtk_widget_destroy(w);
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
    g_object_set_data_full(G_OBJECT(w), kAccelerator, g_strdup(def.accelerator.c_str()), g_free);
    g_signal_connect(w, "activate", G_CALLBACK(item_activated), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
  }
  gtk_widget_show_all(menu);
}

}  // namespace cvl::menu
