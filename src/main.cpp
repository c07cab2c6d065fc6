// Process entry: the launch words are served before anything else exists; every other first
// argument, or none, starts the windowed application.
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/cli_deps.hpp"
#include "app/startup.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto code = cvl::cli::serve_launch_word(args, cvl::app::cli_capture_deps())) return *code;
  return cvl::app::run_windowed(args);
}
