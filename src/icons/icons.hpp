#pragma once
// The application's icon set (rendered from config/icons at build time) and the default window
// icon that the shell gives to windows without an icon of their own and that the page reads to
// draw the tray's update badge.
#include <memory>
#include <span>

#include "core/image.hpp"
#include "core/result.hpp"
#include "core/shell_api.hpp"
#include "shell/facility.hpp"

namespace cvl::icons {

struct IconPng {
  int size;  // square, in pixels
  std::span<const unsigned char> png;
};

// 32, 16, 24, 48, 64 and 256 pixels, in this order.
std::span<const IconPng> app_icon_pngs();

// The size of a large icon on this system: the default window icon's size.
inline constexpr int kDefaultIconSize = 32;

Result<RgbaImage> decode_icon_png(std::span<const unsigned char> png);

// The default window icon: the set's image of kDefaultIconSize as RGBA.
Result<RgbaImage> default_window_icon();

// Main thread, GTK initialised: the whole set becomes the default of windows without an icon of
// their own (the window manager picks the size it needs), and the icon of gtk_window (a
// GtkWindow*, may be null), which may have been realised before.
Status apply_default_window_icons(void* gtk_window);

// The facility operation "app.defaultWindowIcon" → {width, height, rgba: base64 of the RGBA
// bytes}, or null when the icon cannot be had. The first window created applies the set.
std::shared_ptr<shell::Facility> make_icon_facility();

}  // namespace cvl::icons
