#pragma once
// The desktop's own screenshot tool (the platform's ScreenshotPortal) as the road of region
// requests where the desktop offers it: the desktop's tool takes the region, the desktop answers
// with a file, and the file's image is delivered like an overlay result. Where the desktop's
// tool is missing or refuses, the program's own overlay takes over.
#include "core/command.hpp"
#include "platform/screenshot_portal.hpp"

namespace cvl::region {

// The portal road of open_region_overlay: starts the session, hides `main` when hide-on-capture
// is set, waits for the desktop's answer and acts on it. Answers what the command answers.
Status open_portal_region(Ctx& ctx, platform::ScreenshotPortal& portal);

}  // namespace cvl::region
