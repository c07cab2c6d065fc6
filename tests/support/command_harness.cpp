/*
 * Sends a command through the dispatcher and turns its reply into an Answer. The sink stores the
 * reply under a mutex, counts it and posts an empty task, which wakes the main loop that call() is
 * running. An unknown command returns at once, without running the loop.
 */
#include "support/command_harness.hpp"

#include <atomic>
#include <mutex>

namespace cvl::test {
namespace {

struct RecordingSink : ReplySink {
  explicit RecordingSink(MainLoop& l) : loop(l) {}
  MainLoop& loop;
  std::mutex mu;
  Answer answer;
  std::atomic<int> count{0};
  void resolve_text(const std::string& t) override {
    {
      std::lock_guard l(mu);
      answer.text = t;
    }
    // The lock above is released first, because resolve() takes the same non-recursive mutex.
    resolve(Json::parse(t));
  }
  void resolve(const Json& v) override {
    std::lock_guard l(mu);
    answer.ok = true;
    answer.value = v;
    ++count;
    loop.post([] {});  // wakes the waiting main loop
  }
  void reject(const std::string& m) override {
    std::lock_guard l(mu);
    answer.ok = false;
    answer.error = m;
    ++count;
    loop.post([] {});
  }
};

}  // namespace

CommandHarness::CommandHarness() = default;

Answer CommandHarness::call(const std::string& name, Json args, int timeout_ms) {
  auto sink = std::make_shared<RecordingSink>(loop);
  bool recognised = dispatcher.dispatch(name, std::move(args), Reply(sink));
  if (!recognised) {
    Answer a;
    a.recognised = false;
    a.error = command_not_found_text(name);
    return a;
  }
  loop.run_until([&] { return sink->count.load() > 0; }, timeout_ms);
  std::lock_guard l(sink->mu);
  Answer a = sink->answer;
  // After a timeout this is 0, and ok keeps its initial false.
  a.replies = sink->count.load();
  return a;
}

}  // namespace cvl::test
