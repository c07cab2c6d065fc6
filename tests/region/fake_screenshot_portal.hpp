#pragma once
// The desktop's screenshot tool as a test scripts it, behind the platform's interface: each
// request takes the next script (none left: the desktop refuses), and the test sees how many
// requests came, with which numbers, and how many the program closed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/screenshot_portal.hpp"

namespace cvl::region::testutil {

class FakeScreenshotTool {
 public:
  struct Script {
    platform::ScreenshotAnswer answer;
    bool hold = false;    // no answer until the program closes the request or it goes stale
    bool throws = false;  // the tool's call breaks down with an exception
  };

  void push(Script s) {
    std::lock_guard lock(s_->mu);
    s_->scripts.push_back(std::move(s));
  }
  // The way to the tool for RegionSession::find_portal; nothing while the desktop offers none.
  std::function<std::unique_ptr<platform::ScreenshotPortal>()> finder() {
    return [s = s_]() -> std::unique_ptr<platform::ScreenshotPortal> {
      if (!s->offered) return nullptr;
      return std::make_unique<Portal>(s);
    };
  }
  void set_offered(bool offered) { s_->offered = offered; }
  std::vector<std::uint64_t> numbers() {
    std::lock_guard lock(s_->mu);
    return s_->numbers;
  }
  int closes() {
    std::lock_guard lock(s_->mu);
    return s_->closes;
  }
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(s_->mu);
    return s_->cv.wait_for(lock, timeout, [&] { return s_->numbers.size() >= n; });
  }

 private:
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<Script> scripts;
    std::vector<std::uint64_t> numbers;
    int closes = 0;
    std::atomic<bool> offered{true};
  };
  class Request final : public platform::ScreenshotRequest {
   public:
    explicit Request(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    void close() override {
      std::lock_guard lock(s_->mu);
      if (closed) return;
      closed = true;
      ++s_->closes;
      s_->cv.notify_all();
    }
    bool closed = false;  // under s_->mu

   private:
    std::shared_ptr<Shared> s_;
  };
  class Portal final : public platform::ScreenshotPortal {
   public:
    explicit Portal(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    platform::ScreenshotAnswer take(std::uint64_t number, const platform::ScreenshotWatch& watch) override {
      using Kind = platform::ScreenshotAnswer::Kind;
      auto request = std::make_shared<Request>(s_);
      Script script;
      {
        std::lock_guard lock(s_->mu);
        s_->numbers.push_back(number);
        if (!s_->scripts.empty()) {
          script = std::move(s_->scripts.front());
          s_->scripts.pop_front();
        }
        s_->cv.notify_all();
      }
      if (!watch.keep(request)) {
        request->close();
        return {Kind::Superseded};
      }
      if (script.throws) throw std::runtime_error("the desktop's tool broke down");
      if (script.hold) {
        // Every wait has a deadline: a request nobody ends is cancelled, as the real one is.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::unique_lock lock(s_->mu);
        while (!request->closed && !watch.superseded()) {
          if (s_->cv.wait_until(lock, std::min(until, std::chrono::steady_clock::now() +
                                                          std::chrono::milliseconds(20))) ==
                  std::cv_status::timeout &&
              std::chrono::steady_clock::now() >= until) {
            return {Kind::Cancelled};
          }
        }
        return {Kind::Superseded};
      }
      return script.answer;
    }

   private:
    std::shared_ptr<Shared> s_;
  };

  std::shared_ptr<Shared> s_ = std::make_shared<Shared>();
};

}  // namespace cvl::region::testutil
