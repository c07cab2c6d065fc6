/*
 * Tests the marker file that holds a time as digits: first how is_fresh judges its text, then
 * writing, consuming and clearing it on disk. Clocks passed as lambdas make the ages exact. The
 * file tests delete the folder that relaunch_hidden_path names, so XDG_DATA_HOME must point to a
 * disposable place before they run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/relaunch.hpp"
#include "core/paths.hpp"
#include "support/temp_dir.hpp"

namespace cvl::relaunch {
namespace {

TEST(RelaunchMarker, FreshnessTable) {
  // Ages 0 to 299 are fresh, 300 is not, and neither is a time one second ahead.
  // 18446744073709551616 is 2^64, one more than the type holds.
  const std::uint64_t now = 1'800'000'000;
  struct Case { std::string content; bool fresh; };
  for (const auto& c : std::vector<Case>{
           {std::to_string(now), true},
           {std::to_string(now - 10), true},
           {std::to_string(now - 299), true},
           {std::to_string(now - 300), false},
           {std::to_string(now + 1), false},
           {"  " + std::to_string(now - 5) + "\n", true},
           {"+" + std::to_string(now - 5), true},
           {"-" + std::to_string(now - 5), false},
           {"+", false},
           {"-", false},
           {"", false},
           {"   ", false},
           {"12a", false},
           {"18446744073709551616", false},
           {"++1", false},
       }) {
    EXPECT_EQ(is_fresh(c.content, now), c.fresh) << "'" << c.content << "'";
  }
  // The largest value does parse: it is stale here only because it lies in the future, and fresh
  // once the clock equals it.
  EXPECT_FALSE(is_fresh("18446744073709551615", now));
  EXPECT_TRUE(is_fresh("18446744073709551615", UINT64_MAX));
}

class RelaunchFiles : public testing::Test {
 protected:
  void SetUp() override {
    path_ = *relaunch_hidden_path();
    // Removes the whole folder, so marking has to create it again.
    std::filesystem::remove_all(path_.parent_path());
  }
  std::filesystem::path path_;
};

TEST_F(RelaunchFiles, MarkCreatesTheFolderAndWritesBareDigits) {
  ASSERT_TRUE(mark_relaunch_hidden([] { return std::uint64_t{1234567}; }));
  EXPECT_EQ(test::read_file(path_), "1234567");
  // The shorter second value shows that the old digits are replaced, not partly overwritten.
  ASSERT_TRUE(mark_relaunch_hidden([] { return std::uint64_t{0}; }));
  EXPECT_EQ(test::read_file(path_), "0");
}

TEST_F(RelaunchFiles, ConsumeDeletesReadableMarkersAndDecides) {
  ASSERT_TRUE(mark_relaunch_hidden([] { return std::uint64_t{1000}; }));
  EXPECT_TRUE(consume_marker([] { return std::uint64_t{1010}; }));
  EXPECT_FALSE(std::filesystem::exists(path_));
  // Gone: the next start is visible.
  EXPECT_FALSE(consume_marker([] { return std::uint64_t{1010}; }));

  // 1300 - 1000 = 300 is just too old, yet the marker is still deleted.
  test::write_file(path_, "1000");
  EXPECT_FALSE(consume_marker([] { return std::uint64_t{1300}; }));
  EXPECT_FALSE(std::filesystem::exists(path_));

  test::write_file(path_, "garbage");
  EXPECT_FALSE(consume_marker([] { return std::uint64_t{1300}; }));
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(RelaunchFiles, InvalidUtf8MarkerStaysInPlace) {
  // Unlike "garbage" above, bytes that are not valid UTF-8 leave the file alone.
  test::write_file(path_, std::string("10\xff\xfe", 4));
  EXPECT_FALSE(consume_marker([] { return std::uint64_t{10}; }));
  EXPECT_TRUE(std::filesystem::exists(path_));
}

TEST_F(RelaunchFiles, ClearWithoutMarkerIsQuiet) {
  // Neither the file nor its folder exists at this point.
  clear_relaunch_hidden();
  ASSERT_TRUE(mark_relaunch_hidden());
  clear_relaunch_hidden();
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST(RelaunchPath, FollowsTheDataFolder) {
  auto p = relaunch_hidden_path();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->filename(), "relaunch-hidden");
  EXPECT_EQ(p->parent_path().filename(), "com.corvalinth.screencapture");
  EXPECT_EQ(p->parent_path().parent_path(), std::filesystem::path(getenv("XDG_DATA_HOME")));
}

}  // namespace
}  // namespace cvl::relaunch
