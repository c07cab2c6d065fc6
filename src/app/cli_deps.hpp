#pragma once
#include "app/cli.hpp"

namespace cvl::app {
// The real capture, decoding, recognition and file writing behind the command-line mode.
cli::CaptureDeps cli_capture_deps();
}  // namespace cvl::app
