#pragma once
// The program in front: _NET_ACTIVE_WINDOW → _NET_WM_PID → the file name of /proc/PID/exe.
#include <optional>
#include <string>
#include <string_view>

namespace cvl::platform {

// nullopt when there is no display, no active window, no process id, the id of this process,
// or no readable executable.
std::optional<std::string> foreground_app_name();

// The last path component without a final ".exe" (or ".EXE"); nullopt when nothing is left.
std::optional<std::string> app_name_from_exe_path(std::string_view path);

}  // namespace cvl::platform
