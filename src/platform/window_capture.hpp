#pragma once
// Capture of one application window: the capturable-window list (the window manager's client
// list, filtered), the window's visible frame, and its pixels (its own off-screen contents
// through XComposite when the server has it, so that covered parts come out; else the screen
// under its frame).
#include <cstdint>
#include <string>
#include <vector>

#include "core/image.hpp"
#include "core/result.hpp"

namespace cvl::platform {

inline constexpr const char* kNotCapturableText =
    "Eso no es una ventana que se pueda capturar. Probá con la ventana de una app.";

struct FrameRect {
  std::int32_t x = 0, y = 0;  // physical pixels on the root window
  std::int32_t width = 0, height = 0;
};

// The client windows that can be captured, in the window manager's order.
Result<std::vector<std::uint32_t>> capturable_windows();

// The visible frame of a client window: its area grown by the window manager's decorations
// (_NET_FRAME_EXTENTS) and shrunk by a client-drawn shadow (_GTK_FRAME_EXTENTS).
Result<FrameRect> window_frame(std::uint32_t window);

enum class PixelSource { Composite, Screen };

struct WindowPixels {
  RgbaImage image;
  PixelSource source = PixelSource::Screen;
};

// The pixels of a capturable window's visible frame. kNotCapturableText when the window is not
// in the capturable list.
Result<WindowPixels> capture_window_pixels(std::uint32_t window);


}  // namespace cvl::platform
