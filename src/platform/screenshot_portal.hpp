#pragma once
// The desktop's own interactive screenshot tool (on Linux the screenshot portal on the session
// bus): the user picks a region with the desktop's tool and the desktop answers with a file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace cvl::platform {

// A request the desktop holds open (its tool is on screen).
class ScreenshotRequest {
 public:
  virtual ~ScreenshotRequest() = default;
  // Asks the desktop to drop the request (its tool goes away, no answer follows) and wakes the
  // thread that waits for it. Safe to call from any thread, more than once.
  virtual void close() = 0;
};

struct ScreenshotAnswer {
  enum class Kind {
    Image,       // the user took a region; `file` holds it (empty: the answer named no file)
    Cancelled,   // the user dismissed the tool, or no answer came in time
    Superseded,  // the caller's request became stale while it waited; nothing follows
    Refused,     // the desktop refused or could not be reached: the caller uses its own tool
  };
  Kind kind = Kind::Refused;
  std::filesystem::path file;
  // The file is a temporary one the desktop made for this request, and so the reader's to remove
  // once read; anything else may be the user's own file and is left alone.
  bool temporary = false;
};

// What the caller tells a waiting request: whether it went stale, and where it keeps the open
// request so that a newer one can close it.
struct ScreenshotWatch {
  // Looked at regularly while waiting; true ends the wait as Superseded (the request is closed).
  std::function<bool()> superseded;
  // Hands over the open request; false when a newer one is kept already (this one is then
  // closed and answered as Superseded). May be called again when the request's name changes.
  std::function<bool(std::shared_ptr<ScreenshotRequest>)> keep;
};

class ScreenshotPortal {
 public:
  virtual ~ScreenshotPortal() = default;
  // One interactive screenshot; `number` names the request (it goes into its token). Blocks
  // its thread (never the GTK main thread) until the answer.
  virtual ScreenshotAnswer take(std::uint64_t number, const ScreenshotWatch& watch) = 0;
};

// The desktop's tool where the session offers one; nothing when there is no session bus or the
// portal is not offered on it.
std::unique_ptr<ScreenshotPortal> find_screenshot_portal();

}  // namespace cvl::platform
