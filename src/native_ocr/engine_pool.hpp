#pragma once
// Initialised Tesseract engines kept for reuse. An engine serves one thread at a time (the
// library is not thread-safe per engine), so each concurrent use leases its own; the pool
// holds at most one engine per hardware thread.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "core/result.hpp"
#include "native_ocr/tessdata.hpp"

namespace tesseract {
class TessBaseAPI;
}

namespace cvl::native_ocr {

struct EngineDeleter {
  void operator()(tesseract::TessBaseAPI* api) const;
};
using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;

class EnginePool;

// The right to use one engine of the pool. A lease may start empty (a free slot): engine()
// then initialises one on the calling thread, so several leases initialise in parallel.
class EngineLease {
 public:
  EngineLease() = default;
  EngineLease(EngineLease&&) noexcept = default;
  EngineLease& operator=(EngineLease&&) noexcept;
  ~EngineLease();
  // The engine, initialised on first use; the not-available text when it cannot be. Call it
  // on the thread that then uses the engine.
  Result<tesseract::TessBaseAPI*> engine();

 private:
  friend class EnginePool;
  EngineLease(std::shared_ptr<EnginePool> pool, Engine engine);
  void give_back();
  std::shared_ptr<EnginePool> pool_;
  Engine engine_;
};

class EnginePool : public std::enable_shared_from_this<EnginePool> {
 public:
  EnginePool(EngineConfig config, std::size_t capacity);
  // The process's pool for this configuration (a new one when the configuration changed).
  static std::shared_ptr<EnginePool> for_config(const EngineConfig& config);

  // Up to `wanted` leases: the first waits until an engine or a slot is free, the others are
  // only taken when free now. Never answers an empty list for wanted >= 1.
  std::vector<EngineLease> lease(std::size_t wanted);
  // Initialises every missing engine of the pool, in parallel.
  void fill();
  std::size_t capacity() const { return capacity_; }
  const EngineConfig& config() const { return config_; }

 private:
  friend class EngineLease;
  // Frees the lease's slot; an engine that could not be initialised is not kept.
  void release(Engine engine);
  Result<Engine> create() const;

  EngineConfig config_;
  std::size_t capacity_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Engine> idle_;
  std::size_t out_ = 0;      // leases given out (with or without an engine yet)
};

// Once per process: silences the diagnostics Tesseract and Leptonica print on standard error.
void prepare_libraries();

}  // namespace cvl::native_ocr
