/*
 * Collects body bytes up to a limit, then cuts the end back to whole UTF-8 characters when the
 * result is taken.
 */
#include "http/limited_body.hpp"

#include "http/text.hpp"

namespace cvl::http {

bool LimitedBodyReader::feed(std::string_view frame) {
  if (stopped_) return false;
  // With a limit of 10 and 8 bytes kept, room is 2: a frame of 1 byte is taken whole, while one of
  // 5 adds 2 bytes and stops the read.
  const std::size_t room = limit_ > kept_.size() ? limit_ - kept_.size() : 0;
  if (frame.size() < room) {
    kept_.append(frame);
    return true;
  }
  kept_.append(frame.substr(0, room));
  truncated_ = true;
  stopped_ = true;
  return false;
}

LimitedBody LimitedBodyReader::finish() const {
  LimitedBody out;
  out.text = kept_.substr(0, valid_utf8_prefix_len(kept_));
  out.truncated = truncated_;
  return out;
}

LimitedBody read_limited_body(std::span<const std::string_view> frames, std::size_t limit) {
  LimitedBodyReader reader(limit);
  for (auto f : frames) {
    if (!reader.feed(f)) break;
  }
  return reader.finish();
}

}  // namespace cvl::http
