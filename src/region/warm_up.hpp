#pragma once
// The text-recognition warm-up that the first region request in text mode starts, so the
// engines are loaded by the time the region's text is read.
namespace cvl::region {
// Starts the warm-up on a thread of its own and returns at once.
void start_text_warm_up();
}  // namespace cvl::region
