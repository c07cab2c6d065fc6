#pragma once
// Bounded body reads: an answer costs at most `limit` bytes of memory, however long it is.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace cvl::http {

struct LimitedBody {
  std::string text;  // the longest valid UTF-8 prefix of the bytes kept
  bool truncated = false;
};

// Takes the body frame by frame. A frame that reaches the limit (r = limit - kept, n >= r)
// contributes its first r bytes, marks the body truncated and ends the read, so a body of
// exactly `limit` bytes counts as truncated. A read error just ends the read: what arrived
// is kept and `truncated` stays as it was.
class LimitedBodyReader {
 public:
  explicit LimitedBodyReader(std::size_t limit) : limit_(limit) {}
  // Answers false once reading must stop.
  bool feed(std::string_view frame);
  bool done() const { return stopped_; }
  LimitedBody finish() const;

 private:
  std::size_t limit_;
  std::string kept_;
  bool truncated_ = false;
  bool stopped_ = false;
};

// The whole read over given frames (the client feeds the frames of a live answer instead).
LimitedBody read_limited_body(std::span<const std::string_view> frames, std::size_t limit);

}  // namespace cvl::http
