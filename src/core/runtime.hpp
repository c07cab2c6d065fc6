#pragma once
// The asynchronous runtime: task workers for command tasks, a separate elastic pool for
// blocking work, and the way back to the main loop. Nothing here blocks the main thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cvl {

// Where main-thread work goes: the GTK main loop in the application, a test loop in tests.
class MainLoop {
 public:
  virtual ~MainLoop() = default;
  virtual void post(std::function<void()> fn) = 0;
  // True on the thread that runs posted work.
  virtual bool on_main_thread() const = 0;
};

// A pool that starts threads as work arrives (up to max_threads) and lets idle ones end.
class ElasticPool {
 public:
  ElasticPool(std::string name, std::size_t max_threads);
  ~ElasticPool();  // waits for queued work to finish
  ElasticPool(const ElasticPool&) = delete;
  ElasticPool& operator=(const ElasticPool&) = delete;
  void submit(std::function<void()> fn);

 private:
  void worker();
  std::string name_;
  std::size_t max_threads_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable done_cv_;
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

class Runtime {
 public:
  explicit Runtime(MainLoop& main);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // A command task (waits on I/O, never on the main thread).
  void spawn(std::function<void()> fn);
  // Blocking work: files, images, capture, recognition, sockets, dialogs.
  void spawn_blocking(std::function<void()> fn);
  // Runs fn on the main loop.
  void post_main(std::function<void()> fn);
  bool on_main_thread() const { return main_.on_main_thread(); }
  MainLoop& main_loop() { return main_; }

 private:
  MainLoop& main_;
  ElasticPool tasks_;
  ElasticPool blocking_;
};

// A main loop for tests and the command line: posted work runs when run_pending()/run_until()
// is called on the thread that constructed it.
class ManualMainLoop final : public MainLoop {
 public:
  ManualMainLoop();
  void post(std::function<void()> fn) override;
  bool on_main_thread() const override;
  // Runs everything queued now; answers how many ran.
  std::size_t run_pending();
  // Runs posted work until pred() holds or the timeout passes; answers pred().
  bool run_until(const std::function<bool()>& pred, int timeout_ms);

 private:
  std::thread::id owner_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace cvl
