#pragma once
// System-wide key combinations through keybinder (passive key grabs on the root window), so
// they reach the program while its windows are hidden or another program is in front. Main
// thread only, GTK initialised.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace cvl::menu {

class GlobalShortcuts {
 public:
  using OnPress = std::function<void(const std::string& shortcut)>;
  GlobalShortcuts() = default;
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  // `shortcut` as the page writes it ("CommandOrControl+Shift+2"); on_press gets it back on
  // every press. Fails when the text is not a combination, when this program holds it already,
  // or when the grab is refused (another program holds the combination).
  Status add(const std::string& shortcut, OnPress on_press);
  // Gives up every combination this program holds.
  void remove_all();
  bool holds(const std::string& shortcut) const { return bound_.contains(shortcut); }

 struct Binding {
    std::string shortcut;   // the page's text
    std::string keystring;  // GTK's accelerator text, as bound
    OnPress on_press;
  };

 private:
  std::map<std::string, std::unique_ptr<Binding>> bound_;  // by the page's text
};

}  // namespace cvl::menu
