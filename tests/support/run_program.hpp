#pragma once
// Runs a program as a user would from a terminal, its output captured in files.
#include <filesystem>
#include <string>
#include <vector>

namespace cvl::test {

struct ProcessResult {
  int code = -1;  // exit code; -1 when it did not exit normally
  std::string out, err;
};

// Runs `exe` with `args` in the folder `cwd` (stdout and stderr are kept in files there), with
// the caller's environment except DISPLAY and WAYLAND_DISPLAY: `display` becomes DISPLAY, none
// when empty.
ProcessResult run_program(const std::string& exe, std::vector<std::string> args,
                          const std::string& display, const std::filesystem::path& cwd);

}  // namespace cvl::test
