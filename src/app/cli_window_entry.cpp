// The entry of the windowed module: the executable loads the module and calls this for every
// first argument that is not a command-line word.
#include <string>
#include <vector>

#include "app/cli_modules.hpp"
#include "app/startup.hpp"

extern "C" int cvl_window_main(int argc, char** argv) {
  return cvl::app::run_windowed(std::vector<std::string>(argv + 1, argv + argc));
}
