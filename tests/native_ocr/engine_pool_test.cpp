// The engine pool with stand-in engines: it grows with the work, never past its capacity, and
// gives idle engines back after the idle time down to the one it keeps warm.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "native_ocr/engine_pool.hpp"

namespace cvl::native_ocr {
namespace {

using namespace std::chrono_literals;

// Counts the engines alive, so the test sees what the pool really holds.
struct FakeEngine final : platform::TextEngine {
  explicit FakeEngine(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
  ~FakeEngine() override { --alive_; }
  std::vector<platform::LayoutLine> layout(const platform::GreyView&) override { return {}; }
  std::string read_line(const platform::GreyView&) override { return "line"; }
  std::string read_page(const platform::GreyView&) override { return "page"; }
  std::atomic<int>& alive_;
};

struct Pool {
  std::atomic<int> alive{0};
  std::atomic<int> made{0};
  std::shared_ptr<EnginePool> pool;
  explicit Pool(PoolSettings s) {
    pool = std::make_shared<EnginePool>(
        [this]() -> Result<Engine> {
          ++made;
          return Engine(std::make_unique<FakeEngine>(alive));
        },
        s);
  }
  void use(std::size_t n) {
    auto leases = pool->lease(n);
    ASSERT_EQ(leases.size(), n);
    for (auto& l : leases) ASSERT_TRUE(l.engine().has_value());
  }
};

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(EnginePool, GivesIdleEnginesBackDownToTheWarmOne) {
  Pool p({.capacity = 8, .keep_warm = 1, .idle_time = 100ms});
  p.use(6);
  EXPECT_EQ(p.pool->engines(), 6u);
  EXPECT_EQ(p.alive.load(), 6);
  ASSERT_TRUE(wait_for([&] { return p.alive.load() == 1; }, 5s)) << p.alive.load();
  EXPECT_EQ(p.pool->engines(), 1u);
  // Nothing goes below the warm engine, and it serves the next request without a new one.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(p.alive.load(), 1);
  const int made = p.made.load();
  p.use(1);
  EXPECT_EQ(p.made.load(), made);
}

TEST(EnginePool, GrowsOnlyWithTheWorkAndStaysWithinItsCapacity) {
  Pool p({.capacity = 4, .keep_warm = 0, .idle_time = 10s});
  p.use(1);
  p.use(1);
  EXPECT_EQ(p.made.load(), 1);  // one request at a time: one engine, reused
  p.use(3);
  EXPECT_EQ(p.made.load(), 3);  // the idle one first, then two more
  {
    auto held = p.pool->lease(10);
    EXPECT_EQ(held.size(), 4u);
    // A request that must not wait gets nothing while every slot is taken.
    EXPECT_TRUE(p.pool->lease(2, /*wait=*/false).empty());
  }
  EXPECT_LE(p.alive.load(), 4);
}

TEST(EnginePool, AnEngineInUseIsNeverTakenAway) {
  Pool p({.capacity = 4, .keep_warm = 0, .idle_time = 20ms});
  auto held = p.pool->lease(2);
  ASSERT_TRUE(held[0].engine().has_value());
  ASSERT_TRUE(held[1].engine().has_value());
  held.pop_back();  // one goes idle, one stays leased
  ASSERT_TRUE(wait_for([&] { return p.alive.load() == 1; }, 5s));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(p.alive.load(), 1);
  auto engine = held[0].engine();
  ASSERT_TRUE(engine.has_value());
  EXPECT_EQ((*engine)->read_line({}), "line");
}

}  // namespace
}  // namespace cvl::native_ocr
