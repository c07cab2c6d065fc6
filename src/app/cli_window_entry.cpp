// The entry of the windowed module: the executable loads the module and calls this for every
// first argument that is not a command-line word.
#include <malloc.h>

#include <string>
#include <vector>

#include "app/cli_modules.hpp"
#include "app/startup.hpp"

extern "C" int cvl_window_main(int argc, char** argv) {
  // Screens, crops and data URLs are megabytes each and live briefly. With a fixed threshold
  // they always get pages of their own that go back to the system when freed; glibc would
  // otherwise raise the threshold after the first such free and keep later ones in its arenas
  // for good (measured: about 40 MB left behind by one text capture).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  return cvl::app::run_windowed(std::vector<std::string>(argv + 1, argv + argc));
}
