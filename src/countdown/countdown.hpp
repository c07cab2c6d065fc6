#pragma once
// The countdown window of a delayed capture: a 152 x 152 square without decorations, centred
// on the monitor about to be captured, that never takes the keyboard focus. The label is the
// only record of it.
#include <cstdint>

#include "core/command.hpp"
#include "core/shell_api.hpp"

namespace cvl::countdown {

inline constexpr const char* kLabel = "countdown";
inline constexpr int kSide = 152;

// The window's description, centred on the monitor's physical centre.
WindowDef countdown_window_def(const ShellMonitor& m, std::uint32_t seconds);

// Answers nothing when the window already exists (it keeps its number), the chooser's or the
// shell's failure text otherwise.
Status open_countdown(ShellApi& shell, std::uint32_t seconds);
void close_countdown(ShellApi& shell);

void register_commands(Dispatcher& d);

}  // namespace cvl::countdown
