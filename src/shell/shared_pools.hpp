#pragma once
// The drawing library sends pictures to the X server through shared-memory pools, each eight
// times the size of the largest picture that went through it, and drops an emptied pool only
// when a later picture needs shared memory. After a full-screen overlay that leaves one screen
// of pages (8 MB on 1920x1080) held by nothing until the next such picture.

namespace cvl::shell {

// A few seconds from now (once the last frames of a hidden window are through), drops every
// emptied pool; a pool still in use stays. Another call before then moves the time. Any thread.
void trim_shared_pools_soon();

}  // namespace cvl::shell
