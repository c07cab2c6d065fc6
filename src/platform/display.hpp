#pragma once
// The monitors of the X display, the pointer position and the desktop's scale. Every call
// opens its own connection to the display named by DISPLAY, so any thread may call them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace cvl::platform {

struct Monitor {
  std::uint32_t id = 0;  // stable while the display configuration stays (the name's atom)
  std::string name;
  std::int32_t x = 0, y = 0;  // top-left corner on the root window, physical pixels
  std::uint32_t width = 0, height = 0;
  bool primary = false;
  bool contains(std::int32_t px, std::int32_t py) const {
    return px >= x && py >= y && std::int64_t{px} < std::int64_t{x} + width &&
           std::int64_t{py} < std::int64_t{y} + height;
  }
};

// XRandR monitors in the server's order. Exactly one is primary: the one the server flags, else
// the first. Without RandR monitors the whole screen is one monitor, named "default", id 0.
Result<std::vector<Monitor>> list_monitors();

// The pointer's position on the root window.
Result<std::pair<std::int32_t, std::int32_t>> cursor_position();

// The display's scale: physical pixels per logical pixel of its monitors. X11 keeps one
// resource database for the whole screen, so every monitor has this scale. Captures, the shell's
// monitor answers and everything placed by them take it from here and nowhere else.
// Xft.dpi / 96 from the root's resource database; 1.0 when the desktop does not say.
double display_scale();

// The rule behind display_scale, on the database's text ("name:\tvalue" lines): the value of
// the `Xft.dpi` line divided by 96 when it is a finite number greater than 0 with nothing but
// blanks after it; nullopt without such a line or with any other value.
std::optional<double> scale_from_resources(std::string_view resources);

}  // namespace cvl::platform
