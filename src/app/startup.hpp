#pragma once
#include <string>
#include <vector>

namespace cvl::app {
// The windowed start-up; answers the process's exit code.
int run_windowed(const std::vector<std::string>& args);
}  // namespace cvl::app
