#pragma once
// The drag-out facility of the shell:
//   drag.start {paths: [absolute paths]}
// starts a native drag out of the calling window offering the files as "text/uri-list", with
// the first file's image as the drag icon; it answers when the drag ends, {"outcome": "dropped"}
// or {"outcome": "cancelled"}. The page calls it from a press of the mouse button that is still
// held (the drag follows that button; with no button held it is refused). Only files inside a
// drag folder of the temporary folder are accepted (drag_folder.hpp).
//
// On X11 a drop target often reads the file after the drag has ended, so the drag folders are
// removed some time after the drag (`keep_after_drag`), not at its end; any still waiting are
// removed when the program quits, and folders left by an earlier run are swept at start.
#include <chrono>
#include <filesystem>
#include <memory>

#include "shell/facility.hpp"

namespace cvl::dragout {

struct Options {
  // Where the drag folders are; empty: the temporary folder at each call.
  std::filesystem::path temp_dir;
  // How long a drag folder outlives the drag that used it.
  std::chrono::milliseconds keep_after_drag = std::chrono::minutes(2);
};

class DragOutFacility : public shell::Facility {
 public:
  // Main thread: removes at once every drag folder waiting for its removal, and those of a drag
  // still going (the program quits).
  virtual void remove_waiting_now() = 0;
  // Removes drag folders of this user older than `keep_after_drag`, left by an earlier run.
  virtual std::size_t sweep_stale() = 0;
};

std::shared_ptr<DragOutFacility> make_dragout_facility(Options options = {});

}  // namespace cvl::dragout
