#pragma once
// The opener facility of the shell:
//   opener.openUrl {url}            the URL with the system's handler, when the URL scope allows it
//   opener.openPath {path}          a file or folder (absolute path) with the system's handler
//   opener.revealItemInDir {path}   shows the file selected in the file manager: the session bus's
//                                   org.freedesktop.FileManager1.ShowItems; when no file manager
//                                   answers there (no bus, no service, no answer in time), the
//                                   file's folder is opened instead
// Handlers are launched by GIO from their desktop entries: no shell and no command text is built
// from a path.
#include <chrono>
#include <memory>

#include "shell/app_config.hpp"
#include "shell/facility.hpp"

namespace cvl::opener {

struct Options {
  shell::Scope urls;   // which URLs may be opened
  shell::Scope paths;  // which paths may be opened or revealed
  // How long the file manager may take to answer (it may have to be started first).
  std::chrono::milliseconds reveal_timeout = std::chrono::seconds(4);
};

std::shared_ptr<shell::Facility> make_opener_facility(Options options);

}  // namespace cvl::opener
