// Process entry: the launch words are served before anything else exists; every other first
// argument, or none, starts the windowed application from its module.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/cli_deps.hpp"
#include "app/cli_modules.hpp"
#include "core/diag.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A served word has written everything with write(2) and holds nothing to flush: the process
  // ends at once rather than tearing down the recogniser's engines one allocation at a time.
  if (auto code = cvl::cli::serve_launch_word(args, cvl::app::cli_capture_deps())) std::_Exit(*code);
  auto code = cvl::app::run_window_module(argc, argv);
  if (!code) {
    cvl::diag("la aplicación no pudo arrancar: " + code.error());
    return 1;
  }
  return *code;
}
