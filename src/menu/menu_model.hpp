#pragma once
// What the page sends to describe a native menu and a key combination, read into plain values
// before any GTK object is made.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace cvl::menu {

// A key combination such as "CommandOrControl+Shift+2": the command-or-control modifier is Ctrl
// on this system.
struct Accelerator {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;  // GDK key name: "2", "s", "comma", "Return"
};

Result<Accelerator> parse_accelerator(std::string_view text);
// GTK's accelerator text ("<Control><Shift>2"), which keybinder and GTK's parser read.
std::string gtk_accelerator_text(const Accelerator& a);

struct MenuItemDef {
  enum class Kind { Item, Check, Separator };
  Kind kind = Kind::Item;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;  // GTK accelerator text, or empty; a key hint only
};

// [{kind: "item"|"check"|"separator", id, text, enabled?, checked?, accelerator?}, ...]
Result<std::vector<MenuItemDef>> parse_menu_items(const Json& items);

}  // namespace cvl::menu
