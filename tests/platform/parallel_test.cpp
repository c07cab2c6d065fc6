// parallel_for on the process's worker threads: every index once, from many callers at once,
// from inside another parallel_for, and with more work than workers.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/parallel.hpp"

namespace cvl::platform {
namespace {

TEST(ParallelFor, RunsEveryIndexExactlyOnce) {
  // Zero indexes must return without a call, and counts below the thread count must not run an
  // index twice.
  for (std::size_t count : {0u, 1u, 2u, 7u, 64u, 1000u}) {
    for (std::size_t threads : {1u, 2u, 16u, 64u}) {
      std::vector<std::atomic<int>> hits(count);
      // The counters are read right after this and die with the loop body, so parallel_for may
      // return only when every index has finished.
      parallel_for(count, threads, [&](std::size_t i) { hits[i].fetch_add(1); });
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(hits[i].load(), 1) << count << "/" << threads;
    }
  }
}

TEST(ParallelFor, SpreadsWorkOverSeveralThreads) {
  if (worker_threads() < 2) GTEST_SKIP() << "one processor";
  std::mutex mu;
  std::set<std::thread::id> ids;
  parallel_for(64, worker_threads(), [&](std::size_t) {
    // The pause keeps one thread from draining all 64 indexes before another wakes. It comes
    // before the lock, so threads can pause side by side.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard lock(mu);
    ids.insert(std::this_thread::get_id());
  });
  EXPECT_GT(ids.size(), 1u);
}

// A worker that runs an outer index starts an inner loop itself. If it merely waited for free
// workers, all of them could end up waiting and the test would hang.
TEST(ParallelFor, NestedAndConcurrentCallsAllFinish) {
  std::atomic<std::size_t> total{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 8; ++c) {
    callers.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        parallel_for(8, worker_threads(), [&](std::size_t) {
          parallel_for(16, worker_threads(), [&](std::size_t) { total.fetch_add(1); });
        });
      }
    });
  }
  for (auto& t : callers) t.join();
  // 8 callers, 20 rounds, 8 outer and 16 inner indexes: 20480 calls, none lost or doubled.
  EXPECT_EQ(total.load(), 8u * 20u * 8u * 16u);
}

}  // namespace
}  // namespace cvl::platform
