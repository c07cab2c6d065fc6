#pragma once
// What the pages ask of region selection outside the program's commands: the overlay pages say
// when they listen and when they have painted a frozen screen; the main page reads an image
// that another program put on the clipboard (its own paste event carries none).
#include <memory>

#include "core/runtime.hpp"
#include "core/shell_api.hpp"
#include "core/states.hpp"
#include "shell/facility.hpp"

namespace cvl::region {

// Also builds the hidden overlay windows shortly after the main window exists. The facility
// shares the overlay pages' table of the region's state in `states`, and keeps it alive for
// the pages it still answers.
std::shared_ptr<shell::Facility> make_region_facility(ShellApi& shell, Runtime& runtime, States& states);

// The clipboard's image as a PNG data URL (checked and re-encoded within the decoder's limits),
// or null when it holds none. Blocking: waits for the clipboard's owner.
Result<Json> read_clipboard_image(ShellApi& shell);

}  // namespace cvl::region
