/*
 * Runs queued closures on detached worker threads and carries others to a main loop. Work enters a
 * pool through submit, which either wakes a waiting worker or starts one, and each worker takes
 * closures from the front until it has been idle too long or the pool stops. One mutex guards the
 * queue and both counters, and is released while a closure runs.
 */
#include "core/runtime.hpp"

#include <chrono>

#include "core/diag.hpp"

namespace cvl {

ElasticPool::ElasticPool(std::string name, std::size_t max_threads)
    : name_(std::move(name)), max_threads_(max_threads < 1 ? 1 : max_threads) {}

ElasticPool::~ElasticPool() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  cv_.notify_all();
  // Detached threads cannot be joined, so the thread count stands in for join; the members must
  // outlive the last worker.
  done_cv_.wait(lock, [&] { return threads_ == 0; });
}

void ElasticPool::submit(std::function<void()> fn) {
  std::unique_lock lock(mu_);
  queue_.push_back(std::move(fn));
  // A notified worker stays counted in idle_ until it wakes, so idle_ is compared with the queue
  // length, not with zero. With one idle worker and two quick submits, the second sees 2 queued
  // against 1 idle and starts a thread.
  if (idle_ >= queue_.size() || threads_ >= max_threads_) {
    cv_.notify_one();
    return;
  }
  ++threads_;
  try {
    std::thread(&ElasticPool::worker, this).detach();
  } catch (const std::system_error& e) {
    --threads_;
    // Surviving workers will reach the queued closure later; with none left it would never run.
    if (threads_ == 0) fatal("[runtime] no se pudo crear un hilo de " + name_ + ": " + e.what());
    cv_.notify_one();
  }
}

void ElasticPool::worker() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (!queue_.empty()) {
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      try {
        fn();
      } catch (const std::exception& e) {
        diag("[runtime] tarea terminó con una excepción: " + std::string(e.what()));
      } catch (...) {
        diag("[runtime] tarea terminó con una excepción");
      }
      lock.lock();
      continue;
    }
    // Tested only once the queue is empty, so stopping still drains queued work.
    if (stopping_) break;
    ++idle_;
    bool woke = cv_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return !queue_.empty() || stopping_; });
    --idle_;
    if (!woke) break;  // idle long enough: let the thread end
  }
  --threads_;
  if (threads_ == 0) done_cv_.notify_all();
}

Runtime::Runtime(MainLoop& main)
    : main_(main),
      // Tasks mostly wait on the network or on the pool; a few slow requests must not hold up
      // every other task, so the ceiling is generous (idle threads end by themselves).
      tasks_("tareas", 256),
      blocking_("bloqueo", 512) {}

void Runtime::spawn(std::function<void()> fn) { tasks_.submit(std::move(fn)); }
void Runtime::spawn_blocking(std::function<void()> fn) { blocking_.submit(std::move(fn)); }
void Runtime::post_main(std::function<void()> fn) { main_.post(std::move(fn)); }

ManualMainLoop::ManualMainLoop() : owner_(std::this_thread::get_id()) {}

void ManualMainLoop::post(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(fn));
  cv_.notify_all();
}

bool ManualMainLoop::on_main_thread() const { return std::this_thread::get_id() == owner_; }

std::size_t ManualMainLoop::run_pending() {
  // Swapping the queue out lets closures post without deadlocking on mu_; what they post waits for
  // the next call.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mu_);
    batch.swap(queue_);
  }
  for (auto& fn : batch) fn();
  return batch.size();
}

bool ManualMainLoop::run_until(const std::function<bool()>& pred, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    run_pending();
    if (pred()) return true;
    std::unique_lock lock(mu_);
    if (!cv_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) {
      lock.unlock();
      run_pending();
      return pred();
    }
  }
}

}  // namespace cvl
