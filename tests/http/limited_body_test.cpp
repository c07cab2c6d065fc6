#include "http/limited_body.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/text.hpp"

namespace cvl::http {
namespace {

LimitedBody read(const std::vector<std::string>& frames, std::size_t limit) {
  std::vector<std::string_view> views(frames.begin(), frames.end());
  return read_limited_body(views, limit);
}

TEST(ReadLimitedBody, LimitIsReachedAtExactlyLimitBytesWhateverTheFraming) {
  struct Case {
    std::vector<std::string> frames;
    std::size_t limit;
    std::string text;
    bool truncated;
  };
  const std::vector<Case> cases = {
      {{}, 10, "", false},
      {{"123456789"}, 10, "123456789", false},               // limit - 1
      {{"1234", "56789"}, 10, "123456789", false},           // limit - 1 over two frames
      {{"1234567890"}, 10, "1234567890", true},              // exactly the limit
      {{"12345", "67890"}, 10, "1234567890", true},          // exactly, split
      {{"12345", "67890", ""}, 10, "1234567890", true},
      {{"12345678901234567890"}, 10, "1234567890", true},    // 2 x limit
      {{"123", "4567890123", "456"}, 10, "1234567890", true},
  };
  for (const auto& c : cases) {
    auto b = read(c.frames, c.limit);
    EXPECT_EQ(b.text, c.text);
    EXPECT_EQ(b.truncated, c.truncated) << c.text;
  }
}

TEST(ReadLimitedBody, ReadingStopsAtTheLimit) {
  LimitedBodyReader r(4);
  EXPECT_TRUE(r.feed("ab"));
  EXPECT_FALSE(r.feed("cdef"));
  EXPECT_FALSE(r.feed("gh"));  // nothing more is taken
  EXPECT_EQ(r.finish().text, "abcd");
}

TEST(ReadLimitedBody, TextIsTheLongestValidUtf8Prefix) {
  struct Case {
    std::vector<std::string> frames;
    std::size_t limit;
    std::string text;
  };
  const std::vector<Case> cases = {
      // "é" is two bytes: a limit in its middle drops it.
      {{"ab\xC3\xA9"}, 3, "ab"},
      {{"ab\xC3\xA9"}, 4, "ab\xC3\xA9"},
      // A character cut between frames and completed survives.
      {{"ab\xC3", "\xA9z"}, 10, "ab\xC3\xA9z"},
      // An invalid byte in the middle keeps only the text before it.
      {{"abc\xFFxyz"}, 100, "abc"},
      // Overlong forms and surrogates are invalid.
      {{"ok\xC0\xAFno"}, 100, "ok"},
      {{"ok\xED\xA0\x80no"}, 100, "ok"},
      // Four-byte characters are fine, and so is one cut at the very end of the body.
      {{"\xF0\x9F\x98\x80!"}, 100, "\xF0\x9F\x98\x80!"},
      {{"x\xF0\x9F\x98"}, 100, "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.frames, c.limit).text, c.text);
}

TEST(HttpText, TrimCountAndCaseHelpers) {
  EXPECT_EQ(trim_ws(" \t\u00a0x y\u3000\n"), "x y");
  EXPECT_EQ(trim_ws("   "), "");
  EXPECT_TRUE(is_blank(" \u2028 "));
  EXPECT_FALSE(is_blank(" . "));
  EXPECT_EQ(first_chars("\u00e1\u00e9\u00edxyz", 4), "\u00e1\u00e9\u00edx");
  EXPECT_EQ(char_count("\u00e1\u00e9\u00edxyz"), 6u);
  EXPECT_EQ(to_upper_full("get"), "GET");
  EXPECT_EQ(to_upper_full("stra\u00dfe"), "STRASSE");
  EXPECT_EQ(to_lower_full("LLaVA"), "llava");
}

}  // namespace
}  // namespace cvl::http
