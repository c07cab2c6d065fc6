#include "native_ocr/engine_pool.hpp"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <thread>

#include "native_ocr/ocr.hpp"

namespace cvl::native_ocr {

void EngineDeleter::operator()(tesseract::TessBaseAPI* api) const {
  if (api == nullptr) return;
  api->End();
  delete api;
}

void prepare_libraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Leptonica reports through its own severity switch and stderr handler.
    setMsgSeverity(L_SEVERITY_NONE);
    leptSetStderrHandler([](const char*) {});
    // Tesseract's messages go to its process-wide "debug_file"; /dev/null keeps them off
    // standard error (it is a global parameter, so any engine can set it before Init).
    tesseract::TessBaseAPI api;
    api.SetVariable("debug_file", "/dev/null");
  });
}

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

Result<tesseract::TessBaseAPI*> EngineLease::engine() {
  // Tesseract parallelises inside one line with OpenMP; the pool already keeps every core busy
  // with whole lines, and a team of threads per engine only fights over the cores (measured:
  // several times slower). The setting belongs to the calling thread, which is the one that
  // uses the engine.
  omp_set_max_active_levels(0);
  if (!engine_) {
    if (!pool_) return fail(std::string(kNotAvailableText));
    engine_ = CVL_TRY(pool_->create());
  }
  return engine_.get();
}

EnginePool::EnginePool(EngineConfig config, std::size_t capacity)
    : config_(std::move(config)), capacity_(std::max<std::size_t>(1, capacity)) {}

std::shared_ptr<EnginePool> EnginePool::for_config(const EngineConfig& config) {
  // The one pool of the process, replaced only when the language data moved; leases of an
  // older pool keep it alive until they are given back.
  static std::mutex mu;
  static std::shared_ptr<EnginePool> current;
  std::lock_guard lock(mu);
  if (!current || current->config() != config) {
    std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    current = std::make_shared<EnginePool>(config, std::min<std::size_t>(threads, 32));
  }
  return current;
}

Result<Engine> EnginePool::create() const {
  prepare_libraries();
  Engine api(new tesseract::TessBaseAPI());
  // Fast LSTM models only (Debian's data carry no legacy classifier).
  if (api->Init(config_.datapath.c_str(), config_.languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    return fail(std::string(kNotAvailableText));
  }
  return api;
}

std::vector<EngineLease> EnginePool::lease(std::size_t wanted) {
  std::vector<EngineLease> out;
  if (wanted == 0) return out;
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return !idle_.empty() || out_ < capacity_; });
  auto self = shared_from_this();
  while (out.size() < wanted && (!idle_.empty() || out_ < capacity_)) {
    Engine e;
    if (!idle_.empty()) {
      e = std::move(idle_.back());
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
    // An engine whose initialisation failed frees its slot without going back.
    if (engine) idle_.push_back(std::move(engine));
  }
  cv_.notify_one();
}

void EnginePool::fill() {
  auto leases = lease(capacity_);
  std::vector<std::jthread> threads;
  for (std::size_t i = 1; i < leases.size(); ++i) {
    threads.emplace_back([&l = leases[i]] { (void)l.engine(); });
  }
  if (!leases.empty()) (void)leases[0].engine();
}

}  // namespace cvl::native_ocr
