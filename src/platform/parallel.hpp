#pragma once
// Fork-join over a small index range: runs fn(i) for every i in [0, count) on up to `threads`
// threads (the caller's included), each thread taking the next index as it finishes one. The
// helpers come from one set of worker threads per process, started at the first use, so a
// capture that grabs, encodes and recognises starts its threads once.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <thread>

namespace cvl::platform {

inline std::size_t worker_threads() {
  unsigned hw = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(hw == 0 ? 1 : hw, 1, 16);
}

// The caller always works too and never waits for a helper to become free: a call made while
// every worker is busy (or from inside a worker) simply runs on fewer threads.
void run_indexed(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& fn);

template <class Fn>
void parallel_for(std::size_t count, std::size_t threads, Fn&& fn) {
  threads = std::min(threads, count);
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) fn(i);
    return;
  }
  run_indexed(count, threads, std::function<void(std::size_t)>(std::ref(fn)));
}

}  // namespace cvl::platform
