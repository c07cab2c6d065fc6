#include "native_ocr/engine_pool.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "native_ocr/ocr.hpp"
#include "platform/parallel.hpp"

namespace cvl::native_ocr {

EngineLease::EngineLease(std::shared_ptr<EnginePool> pool, Engine engine)
    : pool_(std::move(pool)), engine_(std::move(engine)) {}

EngineLease& EngineLease::operator=(EngineLease&& other) noexcept {
  if (this != &other) {
    give_back();
    pool_ = std::move(other.pool_);
    engine_ = std::move(other.engine_);
  }
  return *this;
}

EngineLease::~EngineLease() { give_back(); }

void EngineLease::give_back() {
  if (pool_) {
    pool_->release(std::move(engine_));
    pool_.reset();
  }
}

Result<platform::TextEngine*> EngineLease::engine() {
  if (!engine_) {
    if (!pool_) return fail(std::string(kNotAvailableText));
    engine_ = CVL_TRY(pool_->create());
    pool_->live_.fetch_add(1);
  }
  return engine_.get();
}

EnginePool::EnginePool(EngineFactory factory, PoolSettings settings)
    : factory_(std::move(factory)), settings_(settings) {
  settings_.capacity = std::max<std::size_t>(1, settings_.capacity);
}

EnginePool::~EnginePool() {
  {
    std::lock_guard lock(mu_);
    ending_ = true;
  }
  reap_cv_.notify_all();
  if (reaper_.joinable()) reaper_.join();
}

std::vector<EngineLease> EnginePool::lease(std::size_t wanted, bool wait) {
  std::vector<EngineLease> out;
  if (wanted == 0) return out;
  std::unique_lock lock(mu_);
  // Idle engines count against the capacity too, and are handed out before empty slots, so the
  // pool only grows when every engine it has is busy.
  auto available = [&] { return !idle_.empty() || out_ + idle_.size() < settings_.capacity; };
  if (wait) cv_.wait(lock, available);
  auto self = shared_from_this();
  while (out.size() < wanted && available()) {
    Engine e;
    if (!idle_.empty()) {
      e = std::move(idle_.back().engine);
      idle_.pop_back();
    }
    ++out_;
    out.push_back(EngineLease(self, std::move(e)));
  }
  return out;
}

void EnginePool::release(Engine engine) {
  {
    std::lock_guard lock(mu_);
    --out_;
    // An engine that could not be made frees its slot without going back.
    if (engine) {
      idle_.push_back(Idle{std::move(engine), std::chrono::steady_clock::now()});
      if (!reaper_.joinable() && !ending_) reaper_ = std::thread([this] { reap(); });
    }
  }
  cv_.notify_one();
  reap_cv_.notify_all();
}

void EnginePool::reap() {
  std::unique_lock lock(mu_);
  while (!ending_) {
    if (idle_.size() <= settings_.keep_warm) {
      reap_cv_.wait(lock);
      continue;
    }
    // The least recently used engine goes first, once it has been idle long enough.
    const auto due = idle_.front().since + settings_.idle_time;
    if (std::chrono::steady_clock::now() < due) {
      reap_cv_.wait_until(lock, due);
      continue;
    }
    std::vector<Engine> freed;
    const auto now = std::chrono::steady_clock::now();
    while (idle_.size() > settings_.keep_warm && idle_.front().since + settings_.idle_time <= now) {
      freed.push_back(std::move(idle_.front().engine));
      idle_.erase(idle_.begin());
    }
    lock.unlock();
    const std::size_t n = freed.size();
    freed.clear();
    live_.fetch_sub(n);
    // An engine's models are many small allocations: hand the freed pages back to the system.
    malloc_trim(0);
    lock.lock();
  }
}

namespace {

std::mutex settings_mu;
PoolSettings process_settings{
    .capacity = platform::worker_threads(), .keep_warm = 1, .idle_time = std::chrono::seconds(5)};

}  // namespace

void set_pool_settings(PoolSettings settings) {
  std::lock_guard lock(settings_mu);
  process_settings = settings;
}

PoolSettings pool_settings() {
  std::lock_guard lock(settings_mu);
  return process_settings;
}

namespace {

struct CurrentPool {
  std::mutex mu;
  std::shared_ptr<EnginePool> pool;
  EngineConfig config;
};

CurrentPool& current_pool() {
  static CurrentPool current;
  return current;
}

// Tesseract shares its dictionaries between engines through a process-wide cache that comes to
// life with the first engine and is torn down at exit before anything that existed earlier,
// such as the pool. An engine ended after it gives its dictionaries back to a cache that is no
// longer there, and they are never freed. So the pool is let go by an exit handler registered
// once the first engine exists, which runs before the cache goes.
void let_pool_go_at_exit() {
  std::shared_ptr<EnginePool> pool;
  {
    std::lock_guard lock(current_pool().mu);
    pool = std::move(current_pool().pool);
  }
  // Engines still leased on another thread keep the pool until they are given back.
}

}  // namespace

std::shared_ptr<EnginePool> pool_for(const EngineConfig& config) {
  CurrentPool& current = current_pool();
  std::lock_guard lock(current.mu);
  if (!current.pool || current.config != config) {
    current.config = config;
    current.pool = std::make_shared<EnginePool>(
        [config]() -> Result<Engine> {
          auto e = platform::create_text_engine(config.datapath, config.languages);
          if (!e) return fail(std::string(kNotAvailableText));
          static std::once_flag once;
          std::call_once(once, [] { std::atexit(let_pool_go_at_exit); });
          return std::move(*e);
        },
        pool_settings());
  }
  return current.pool;
}

}  // namespace cvl::native_ocr
