#pragma once
// Calls of task and pool commands from many threads at once: dispatch() hands the call to the
// runtime and answers a future of the one reply, without running a main loop (only commands
// that never post to the main thread may be called this way).
#include <future>
#include <memory>
#include <string>

#include "core/command.hpp"
#include "support/command_harness.hpp"

namespace cvl::test {

class FutureSink : public ReplySink {
 public:
  std::future<Answer> future() { return promise_.get_future(); }
  void resolve(const Json& v) override {
    Answer a;
    a.ok = true;
    a.value = v;
    a.replies = 1;
    promise_.set_value(std::move(a));
  }
  void reject(const std::string& m) override {
    Answer a;
    a.ok = false;
    a.error = m;
    a.replies = 1;
    promise_.set_value(std::move(a));
  }

 private:
  std::promise<Answer> promise_;
};

inline std::future<Answer> call_async(Dispatcher& d, const std::string& name, Json args) {
  auto sink = std::make_shared<FutureSink>();
  auto fut = sink->future();
  if (!d.dispatch(name, std::move(args), Reply(sink))) {
    std::promise<Answer> p;
    Answer a;
    a.recognised = false;
    a.error = command_not_found_text(name);
    p.set_value(std::move(a));
    return p.get_future();
  }
  return fut;
}

}  // namespace cvl::test
