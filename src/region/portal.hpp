#pragma once
// The desktop's screenshot portal (org.freedesktop.portal.Screenshot, interactive) as the road
// of region requests where the desktop offers it: the desktop's own selection tool takes the
// region, the portal answers with a file, and the file's image is delivered like an overlay
// result. Where the portal is missing or refuses, the program's own overlay takes over.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/command.hpp"
#include "core/shell_api.hpp"
#include "region/region.hpp"

namespace cvl::region {

inline constexpr const char* kPortalBusName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalObjectPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kScreenshotInterface = "org.freedesktop.portal.Screenshot";
inline constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// A request without an answer for this long is dropped as cancelled.
inline constexpr std::chrono::minutes kPortalAnswerLimit{5};

struct PortalOutcome {
  enum class Kind {
    Captured,    // the region's image, as a PNG data URL, with the scale of its monitor
    Failed,      // an answer whose image is unusable; `text` says why
    Cancelled,   // the user dismissed the tool, or no answer came in time
    Superseded,  // a newer portal request started; this one delivers nothing
    FallBack,    // the portal refused or could not be reached: use the own overlay
  };
  Kind kind = Kind::FallBack;
  std::string image;
  double scale = 1.0;
  std::string text;
};

class ScreenshotPortal {
 public:
  // A connection to the session bus on which the portal runs or can be started; nothing when
  // there is no session bus or the portal is not offered on it.
  static std::unique_ptr<ScreenshotPortal> find();
  ~ScreenshotPortal();
  ScreenshotPortal(const ScreenshotPortal&) = delete;
  ScreenshotPortal& operator=(const ScreenshotPortal&) = delete;

  // One interactive screenshot for portal session `session`. Blocks its thread (never the GTK
  // main thread) until the outcome; keeps its request in `pending` so a newer session can
  // close it.
  PortalOutcome take(std::uint64_t session, PendingCapture& pending, ShellApi& shell);

 private:
  struct Impl;
  explicit ScreenshotPortal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The portal road of open_region_overlay: starts the session, hides `main` when hide-on-capture
// is set, waits for the portal and acts on its outcome. Answers what the command answers.
Status open_portal_region(Ctx& ctx, ScreenshotPortal& portal);

// Whether a file that the portal handed back is a temporary one made for this request, and so
// ours to remove once read: a regular file (not a link) of ours, inside the temporary folder,
// written no earlier than the request. Anything else may be the user's and is left alone.
bool portal_file_is_ours(const std::filesystem::path& file, std::filesystem::file_time_type requested_at);

}  // namespace cvl::region
