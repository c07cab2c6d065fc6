#include "menu/shortcuts.hpp"

#include <keybinder.h>

#include "menu/menu_model.hpp"

namespace cvl::menu {

namespace {

void ensure_keybinder() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  keybinder_init();
  // Without this, combinations with Shift and a digit never fire: the cooked form would look
  // for the shifted symbol ("@") rather than the digit key.
  keybinder_set_use_cooked_accelerators(FALSE);
}

void pressed(const char*, void* data) {
  auto* b = static_cast<GlobalShortcuts::Binding*>(data);
  if (b->on_press) b->on_press(b->shortcut);
}

}  // namespace

GlobalShortcuts::~GlobalShortcuts() { remove_all(); }

Status GlobalShortcuts::add(const std::string& shortcut, OnPress on_press) {
  auto acc = CVL_TRY(parse_accelerator(shortcut));
  if (bound_.contains(shortcut)) return fail("el atajo " + shortcut + " ya está registrado");
  ensure_keybinder();
  auto b = std::make_unique<Binding>();
  b->shortcut = shortcut;
  b->keystring = gtk_accelerator_text(acc);
  b->on_press = std::move(on_press);
  if (!keybinder_bind(b->keystring.c_str(), pressed, b.get())) {
    return fail("no se pudo registrar el atajo " + shortcut + ": otro programa lo usa");
  }
  bound_.emplace(shortcut, std::move(b));
  return {};
}

void GlobalShortcuts::remove_all() {
  for (auto& [text, b] : bound_) keybinder_unbind(b->keystring.c_str(), pressed);
  bound_.clear();
}

}  // namespace cvl::menu
