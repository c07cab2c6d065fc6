#pragma once
// Grabbing pixels of the screen. A ScreenGrabber owns one connection to the X display (and a
// shared-memory segment when the server offers MIT-SHM), so each capturing thread makes its own.
#include <cstdint>
#include <memory>

#include "core/image.hpp"
#include "core/result.hpp"

namespace cvl::platform {

struct ScreenRect {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
};

class ScreenGrabber {
 public:
  // Connects to the display named by DISPLAY.
  static Result<ScreenGrabber> create();
  ScreenGrabber(ScreenGrabber&&) noexcept;
  ScreenGrabber& operator=(ScreenGrabber&&) noexcept;
  ~ScreenGrabber();

  // The rectangle of the root window as RGBA with alpha 255; it must lie inside the screen.
  Result<RgbaImage> grab(const ScreenRect& r);
  // Whether grabs go through shared memory (false after a fallback to plain GetImage).
  bool uses_shared_memory() const;

  struct Impl;

 private:
  explicit ScreenGrabber(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace cvl::platform
