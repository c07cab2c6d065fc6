#pragma once
// Text engines kept for reuse. An engine serves one thread at a time, so each concurrent use
// leases its own. The pool grows with the work, up to its capacity, and gives engines back to
// the system once they have been idle for the idle time, keeping `keep_warm` of them ready.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/result.hpp"
#include "native_ocr/tessdata.hpp"
#include "platform/text_engine.hpp"

namespace cvl::native_ocr {

using Engine = std::unique_ptr<platform::TextEngine>;
// Makes one engine; called on the thread that will use it first, several at once.
using EngineFactory = std::function<Result<Engine>()>;

struct PoolSettings {
  std::size_t capacity = 1;  // engines at most (leased and idle together)
  std::size_t keep_warm = 1;  // idle engines never given back
  std::chrono::milliseconds idle_time{5000};
};

class EnginePool;

// The right to use one engine of the pool. A lease may start empty (a free slot): engine()
// then makes one on the calling thread, so several leases make their engines in parallel.
class EngineLease {
 public:
  EngineLease() = default;
  EngineLease(EngineLease&&) noexcept = default;
  EngineLease& operator=(EngineLease&&) noexcept;
  ~EngineLease();
  // The engine, made on first use; the factory's error when it cannot be. Call it on the
  // thread that then uses the engine.
  Result<platform::TextEngine*> engine();

 private:
  friend class EnginePool;
  EngineLease(std::shared_ptr<EnginePool> pool, Engine engine);
  void give_back();
  std::shared_ptr<EnginePool> pool_;
  Engine engine_;
};

class EnginePool : public std::enable_shared_from_this<EnginePool> {
 public:
  EnginePool(EngineFactory factory, PoolSettings settings);
  ~EnginePool();
  EnginePool(const EnginePool&) = delete;
  EnginePool& operator=(const EnginePool&) = delete;

  // Up to `wanted` leases: with `wait`, the first waits until an engine or a slot is free (so
  // the answer is never empty for wanted >= 1); the others are only taken when free now. Idle
  // engines are handed out before empty slots.
  std::vector<EngineLease> lease(std::size_t wanted, bool wait = true);
  std::size_t capacity() const { return settings_.capacity; }
  // Engines that exist now, leased or idle (what the idle time brings back to keep_warm).
  std::size_t engines() const { return live_.load(); }

 private:
  friend class EngineLease;
  // Frees the lease's slot; an engine that could not be made is not kept.
  void release(Engine engine);
  Result<Engine> create() const { return factory_(); }
  void reap();  // the idle timer's thread

  EngineFactory factory_;
  PoolSettings settings_;
  mutable std::mutex mu_;
  std::condition_variable cv_;       // a slot or an engine came free
  std::condition_variable reap_cv_;  // idle engines changed, or the pool ends
  struct Idle {
    Engine engine;
    std::chrono::steady_clock::time_point since;
  };
  std::vector<Idle> idle_;  // most recently used last
  std::size_t out_ = 0;     // leases given out (with or without an engine yet)
  std::atomic<std::size_t> live_{0};
  bool ending_ = false;
  std::thread reaper_;  // started with the first engine that goes idle
};

// The process's pool for this language configuration (a new one when the configuration
// changed; leases of an older pool keep it alive until they are given back).
std::shared_ptr<EnginePool> pool_for(const EngineConfig& config);

// The pool settings of this process: the windowed application keeps one engine warm; the
// command line and tests may set their own before the first recognition.
void set_pool_settings(PoolSettings settings);
PoolSettings pool_settings();

}  // namespace cvl::native_ocr
