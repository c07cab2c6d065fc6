#pragma once
// A one-shot channel that carries the front end's answer of one relayed tool call to the server
// thread waiting for it. Sending never blocks; dropping the sending end without a send closes the
// channel, which wakes the receiver.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace cvl::mcp {

// What `mcp_action_result` hands to the waiting call: with ok the payload is the tool's result as
// JSON text, otherwise an error message.
struct ActionReply {
  bool ok = false;
  std::string payload;
};

namespace detail {
struct ReplySlot {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<ActionReply> reply;
  bool closed = false;
};
}  // namespace detail

class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<detail::ReplySlot> slot) : slot_(std::move(slot)) {}
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&& o) noexcept {
    if (this != &o) {
      close();
      slot_ = std::move(o.slot_);
    }
    return *this;
  }
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender() { close(); }

  // Delivers the reply (at most once) and closes this end. A receiver already gone ignores it.
  void send(ActionReply reply) {
    if (!slot_) return;
    {
      std::lock_guard l(slot_->mu);
      if (!slot_->closed) slot_->reply = std::move(reply);
      slot_->closed = true;
    }
    slot_->cv.notify_all();
    slot_.reset();
  }

 private:
  void close() {
    if (!slot_) return;
    {
      std::lock_guard l(slot_->mu);
      slot_->closed = true;
    }
    slot_->cv.notify_all();
    slot_.reset();
  }
  std::shared_ptr<detail::ReplySlot> slot_;
};

class ReplyReceiver {
 public:
  explicit ReplyReceiver(std::shared_ptr<detail::ReplySlot> slot) : slot_(std::move(slot)) {}

  // Waits until a reply arrives, the sending end is dropped, or the deadline passes (no deadline:
  // waits for one of the first two). No reply in time and a closed channel both answer nothing.
  std::optional<ActionReply> wait(std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock l(slot_->mu);
    auto ready = [&] { return slot_->closed; };
    if (deadline) {
      slot_->cv.wait_until(l, *deadline, ready);
    } else {
      slot_->cv.wait(l, ready);
    }
    return std::move(slot_->reply);
  }

 private:
  std::shared_ptr<detail::ReplySlot> slot_;
};

inline std::pair<ReplySender, ReplyReceiver> make_reply_channel() {
  auto slot = std::make_shared<detail::ReplySlot>();
  return {ReplySender(slot), ReplyReceiver(slot)};
}

}  // namespace cvl::mcp
