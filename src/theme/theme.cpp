#include "theme/theme.hpp"

#include "core/shell_api.hpp"

namespace cvl::theme {

Theme parse_theme(std::string_view text) {
  if (text == "dark") return Theme::Dark;
  if (text == "light") return Theme::Light;
  return Theme::System;
}

std::string_view theme_name(Theme t) {
  switch (t) {
    case Theme::Dark: return "dark";
    case Theme::Light: return "light";
    case Theme::System: break;
  }
  return "system";
}

void register_commands(Dispatcher& d) {
  // Applies the theme to every window and to the pages' preferred colour scheme. The menu-mode
  // calls of other systems have no counterpart here: GTK menus follow the application theme.
  d.on_value("set_native_theme", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto theme = CVL_TRY(a.get<std::string>("theme"));
    ctx.shell.set_theme(theme_name(parse_theme(theme)));
    return Json(nullptr);
  });
}

}  // namespace cvl::theme
