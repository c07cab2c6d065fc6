#include "platform/parallel.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace cvl::platform {
namespace {

struct Job {
  const std::function<void(std::size_t)>* fn;
  std::size_t count;
  std::atomic<std::size_t> next{0};
  std::size_t finished = 0;  // indices done, under the pool's lock
  std::size_t helpers;       // helpers still wanted, under the pool's lock
  std::size_t active = 0;    // helpers that took the job and still use it, under the lock
  std::condition_variable done;
};

// Runs the job's indices until none is left; answers how many this thread did.
std::size_t work_on(Job& job) {
  std::size_t did = 0;
  for (std::size_t i = job.next.fetch_add(1); i < job.count; i = job.next.fetch_add(1)) {
    (*job.fn)(i);
    ++did;
  }
  return did;
}

class Workers {
 public:
  static Workers& instance() {
    // Never destroyed: worker threads may outlive static destruction at exit.
    static Workers* w = new Workers(worker_threads() - 1);
    return *w;
  }

  void run(Job& job) {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(&job);
    }
    wake_.notify_all();
    std::size_t did = work_on(job);
    std::unique_lock lock(mu_);
    // Helpers that have not picked the job up yet never will: it leaves the queue now.
    std::erase(queue_, &job);
    job.finished += did;
    // Helpers that took the job still read it, even when they find no index left.
    job.done.wait(lock, [&] { return job.finished == job.count && job.active == 0; });
  }

 private:
  explicit Workers(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) std::thread([this] { loop(); }).detach();
  }

  void loop() {
    std::unique_lock lock(mu_);
    while (true) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      Job* job = queue_.front();
      if (--job->helpers == 0) queue_.pop_front();
      ++job->active;
      lock.unlock();
      std::size_t did = work_on(*job);
      lock.lock();
      job->finished += did;
      if (--job->active == 0 && job->finished == job->count) job->done.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Job*> queue_;
};

}  // namespace

void run_indexed(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& fn) {
  Job job;
  job.fn = &fn;
  job.count = count;
  job.helpers = threads - 1;
  Workers::instance().run(job);
}

}  // namespace cvl::platform
