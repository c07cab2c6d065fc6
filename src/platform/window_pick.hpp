#pragma once
// The window pick: the pointer is taken over on the whole screen (a pointer grab on the root with
// a crosshair cursor, on a connection of its own), so that the click that picks a window never
// reaches it; the pick ends on a release, on a press held long enough, on Esc, or after a long
// wait without a press.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "core/result.hpp"

namespace cvl::platform {

struct Point {
  std::int32_t x = 0, y = 0;
};

// The top-level client window under the press point (an X window id) and that point.
struct PickedWindow {
  std::uint32_t window = 0;
  Point point;
};

struct PickTiming {
  std::chrono::milliseconds pump{10};       // one pass of the loop
  std::chrono::milliseconds hold{3000};     // a press held strictly longer than this picks
  std::chrono::milliseconds idle{120000};   // no press for longer than this ends the pick
};

inline constexpr const char* kPickRunningText = "Ya hay una selección de ventana en curso.";
inline constexpr const char* kNoPointerText = "No pude escuchar el mouse: ";

// The pick's managed state: one pick at a time for the state's owner (the application has one).
struct PickState {
  std::atomic<bool> active{false};
  std::atomic<bool> down{false};
  std::atomic<bool> released{false};
  // x in the high 32 bits, y in the low 32 bits: both halves change together.
  std::atomic<std::uint64_t> point{0};
};

// Blocks until the pick ends. No window (Esc, the wait ran out, nothing under the point) is
// std::nullopt. Errors: kPickRunningText while another pick runs, kNoPointerText + the reason
// when the display or the pointer cannot be taken.
Result<std::optional<PickedWindow>> pick_window_blocking(PickState& state, const PickTiming& timing = {});

}  // namespace cvl::platform
