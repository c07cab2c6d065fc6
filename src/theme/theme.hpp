#pragma once
#include <string_view>

#include "core/command.hpp"

namespace cvl::theme {

enum class Theme { System, Light, Dark };
// Exactly "dark" and exactly "light" choose; any other text follows the system.
Theme parse_theme(std::string_view text);
// The shell's name of a theme: "dark", "light" or "system".
std::string_view theme_name(Theme t);

// set_native_theme {theme: text}
void register_commands(Dispatcher& d);

}  // namespace cvl::theme
