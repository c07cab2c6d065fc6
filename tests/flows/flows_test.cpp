/*
 * Tests writing text and images to paths chosen by a flow, from the rule that accepts or refuses a
 * path to the bytes that end up on disk. The path rule is tested directly with a table, then
 * through the commands to show that it runs before any folder is made. The remaining tests save,
 * replace and append in temporary folders and read the files back. Refusals by the path rule start
 * with "flowErr:", while failures of the file system carry the operating system's text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "capture/data_url.hpp"
#include "flows/file_actions.hpp"
#include "flows/flow_path.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace cvl::flows {
void register_commands(Dispatcher& d);
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::TempDir;
using test::read_file;
using test::write_file;

// Registers in the constructor, so a plain TEST gets working commands by declaring one of these,
// without a fixture class.
struct Harness : CommandHarness {
  Harness() { register_commands(dispatcher); }
};

// The tests run in a fixed order: network path, relative path, parent component. "//a/../b" would
// fail two of them and reports networkPath. The error is "flowErr:", the code, ":" and the path
// exactly as given, so the path may itself contain colons or backslashes.
TEST(FlowPathRule, DecidesByTheFirstFailingTest) {
  struct Case {
    std::string path;
    std::string code;  // empty: accepted
  };
  const std::vector<Case> cases = {
      // Network and device paths: two leading separators in any mix.
      {"//server/share/a.txt", "networkPath"},
      {"\\\\server\\share\\a.txt", "networkPath"},
      {"\\\\?\\C:\\x.txt", "networkPath"},
      {"\\\\.\\device", "networkPath"},
      {"/\\host/a", "networkPath"},
      {"\\/host/a", "networkPath"},
      {"//", "networkPath"},
      {"//a/../b", "networkPath"},  // the first test decides
      // Relative: anything not starting with "/".
      {"", "relativePath"},
      {"a.txt", "relativePath"},
      {"./a.txt", "relativePath"},
      {"../a.txt", "relativePath"},
      {"~/notes.txt", "relativePath"},
      {"\\tmp\\a.txt", "relativePath"},
      {"C:\\a.txt", "relativePath"},
      {" /tmp/a.txt", "relativePath"},  // never trimmed
      // Parent components, split on both separators.
      {"/tmp/../etc/passwd", "parentDir"},
      {"/..", "parentDir"},
      {"/tmp/a/..", "parentDir"},
      {"/tmp\\..\\x.txt", "parentDir"},
      {"/tmp/a\\../b", "parentDir"},
      // Accepted: dots inside names, single dots, repeated separators.
      {"/", ""},
      {"/tmp/a.txt", ""},
      {"/tmp/a..b/c.txt", ""},
      {"/tmp/.../x", ""},
      {"/tmp/./y.txt", ""},
      {"/tmp/.hidden/..x", ""},
      {"/tmp//double/a.txt", ""},
      {"/tmp/ a /b .txt", ""},
  };
  for (const auto& c : cases) {
    auto r = validate_flow_path(c.path);
    if (c.code.empty()) {
      EXPECT_TRUE(r.has_value()) << "[" << c.path << "] " << (r ? "" : r.error());
    } else {
      // ASSERT and not EXPECT: reading error() from a result that holds a value is undefined, so
      // the test must stop here.
      ASSERT_FALSE(r.has_value()) << "[" << c.path << "] accepted";
      EXPECT_EQ(r.error(), "flowErr:" + c.code + ":" + c.path) << "[" << c.path << "]";
    }
  }
}

TEST(FlowPathRule, EveryCommandRefusesBeforeTouchingTheDisk) {
  Harness h;
  TempDir dir("cvl-flows");
  // Joining with "/" doesn't normalise, so the ".." survives in the text. "new" doesn't exist, and
  // it would appear if a command made folders before checking the path.
  const std::string bad = (dir.path() / "new" / ".." / "x.txt").string();
  // Carries the accepted PNG prefix, and the check on the error text below shows that the path,
  // not the image, is what gets refused.
  const std::string png = std::string(capture::kPngDataUrlPrefix) + "iVBORw0KGgo=";
  for (auto [name, args] : std::vector<std::pair<std::string, Json>>{
           {"save_text", {{"path", bad}, {"content", "x"}}},
           {"save_flow_image", {{"path", bad}, {"dataUrl", png}}},
           {"append_text", {{"path", bad}, {"content", "x"}}},
           {"save_text", {{"path", "relative/x.txt"}, {"content", "x"}}}}) {
    auto a = h.call(name, args);
    ASSERT_FALSE(a.ok) << name;
    EXPECT_TRUE(a.error.starts_with("flowErr:")) << a.error;
    EXPECT_EQ(a.replies, 1);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "new"));
  // A relative path would resolve against the working directory of the test process, so that is
  // where a stray folder would show up.
  EXPECT_FALSE(fs::exists("relative"));
}

// The second text is shorter than the first on purpose: overwriting in place without truncating
// would leave the tail of the old line after "corta".
TEST(SaveText, CreatesFoldersAndReplacesTheWholeFile) {
  Harness h;
  TempDir dir("cvl-flows");
  const auto target = dir.path() / "a" / "b" / "out.txt";
  auto first = h.call("save_text", {{"path", target.string()}, {"content", "una línea más larga\n"}});
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.value, Json(nullptr));
  EXPECT_EQ(read_file(target), "una línea más larga\n");
  auto second = h.call("save_text", {{"path", target.string()}, {"content", "corta"}});
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(read_file(target), "corta");
  // Nothing left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

// A missing argument is reported by name before any file work. A failing disk operation must not
// carry the "flowErr:" prefix, since that would make it look like a refusal by the path rule.
TEST(SaveText, ArgumentErrorsAndFileSystemErrorsAreTheAnswer) {
  Harness h;
  TempDir dir("cvl-flows");
  auto missing = h.call("save_text", {{"path", (dir.path() / "x").string()}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "invalid args `content` for command `save_text`: command save_text missing required key content");
  // A parent that is a file: the operating system's text, no flowErr prefix.
  write_file(dir.path() / "file", "x");
  auto blocked = h.call("save_text", {{"path", (dir.path() / "file" / "x.txt").string()}, {"content", "y"}});
  ASSERT_FALSE(blocked.ok);
  EXPECT_FALSE(blocked.error.starts_with("flowErr:")) << blocked.error;
  EXPECT_NE(blocked.error.find("(os error"), std::string::npos) << blocked.error;
}

TEST(SaveFlowImage, WritesThePngBytesAndRefusesOtherDataUrls) {
  Harness h;
  TempDir dir("cvl-flows");
  // 3 × 2 pixels at 4 bytes each give the 24 bytes.
  RgbaImage img{.width = 3, .height = 2, .pixels = std::vector<std::uint8_t>(24, 200)};
  auto url = capture::encode_png_data_url(img);
  ASSERT_TRUE(url.has_value()) << url.error();
  const auto target = dir.path() / "img" / "shot.png";
  auto a = h.call("save_flow_image", {{"path", target.string()}, {"dataUrl", *url}});
  ASSERT_TRUE(a.ok) << a.error;
  auto expected = capture::decode_png_data_url(*url);
  ASSERT_TRUE(expected.has_value());
  auto written = read_file(target);
  // The file is read as a string of char, which may be signed, so it is converted to unsigned
  // bytes before the comparison with the decoded URL.
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), *expected);

  // The folder already exists from the first save, so the file's absence can't be put down to a
  // missing parent; the data URL was refused before writing.
  const auto jpeg_target = dir.path() / "img" / "shot.jpg";
  auto jpeg = h.call("save_flow_image",
                     {{"path", jpeg_target.string()}, {"dataUrl", "data:image/jpeg;base64,/9j/4AAQ"}});
  ASSERT_FALSE(jpeg.ok);
  EXPECT_EQ(jpeg.error, "data URL PNG inválida");
  EXPECT_FALSE(fs::exists(jpeg_target));
}

// The separator goes in front of the new content, and only when the file already holds something.
// No append therefore leaves a trailing separator, and the first entry has none before it.
TEST(AppendText, SeparatorOnlyBetweenContents) {
  TempDir dir("cvl-flows");
  Harness h;
  // A discarded Json value stands for "leave the key out". Null can't play that part, because a
  // separator that is present but null is a case of its own below.
  auto append = [&](const fs::path& p, const std::string& content, Json separator) {
    Json args = {{"path", p.string()}, {"content", content}};
    if (!separator.is_discarded()) args["separator"] = separator;
    auto a = h.call("append_text", args);
    EXPECT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value, Json(nullptr));
  };
  const Json absent = Json(Json::value_t::discarded);

  // A missing file and its folders are created; the first content has no separator.
  const auto log = dir.path() / "deep" / "er" / "log.txt";
  append(log, "A", "\n---\n");
  append(log, "B", "\n---\n");
  append(log, "C", "\n---\n");
  EXPECT_EQ(read_file(log), "A\n---\nB\n---\nC");

  // The front end's separator for an empty setting.
  const auto plain = dir.path() / "plain.txt";
  for (auto s : {"A", "B", "C"}) append(plain, s, "\n");
  EXPECT_EQ(read_file(plain), "A\nB\nC");

  // An existing empty file gets no separator.
  const auto empty = dir.path() / "empty.txt";
  write_file(empty, "");
  append(empty, "first", "\n---\n");
  EXPECT_EQ(read_file(empty), "first");

  // Absent or null separator: "\n"; the empty text: directly after.
  const auto defaults = dir.path() / "defaults.txt";
  // Step by step: "x", then "\n" and "y", then "\n" and "z", then "w" with nothing between, which
  // gives "x\ny\nzw".
  write_file(defaults, "x");
  append(defaults, "y", absent);
  append(defaults, "z", nullptr);
  append(defaults, "w", "");
  EXPECT_EQ(read_file(defaults), "x\ny\nzw");
}

// Checking whether the file is empty and writing separator plus content must act as one step.
// Otherwise two writers could both find the file empty and join their entries without a separator,
// or one could write between another's separator and its content.
TEST(AppendText, ConcurrentAppendsKeepEachSeparatorWithItsContent) {
  TempDir dir("cvl-flows");
  Harness h;
  const auto log = dir.path() / "shared.log";
  constexpr int kWriters = 8, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // A failed ASSERT inside the lambda returns from the lambda only: that thread stops
        // writing, and the count of parts below no longer matches.
        ASSERT_TRUE(append_text(log.string(), "entry-" + std::to_string(t) + "-" + std::to_string(i), "\n--\n"));
      }
    });
  }
  for (auto& th : threads) th.join();
  std::string text = read_file(log);
  // Exactly one separator between consecutive entries, none at either end.
  std::vector<std::string> parts;
  std::size_t pos = 0;
  // Splits at each separator, so n separators give n + 1 parts; 8 × 25 = 200 entries need exactly
  // 199. A separator at either end, or two in a row, would produce an empty part, which the
  // "entry-" check rejects.
  while (true) {
    auto next = text.find("\n--\n", pos);
    parts.push_back(text.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
    if (next == std::string::npos) break;
    // The separator is four bytes long: a newline, two dashes and a newline.
    pos = next + 4;
  }
  ASSERT_EQ(parts.size(), static_cast<std::size_t>(kWriters * kEach));
  for (const auto& p : parts) EXPECT_TRUE(p.starts_with("entry-")) << "[" << p << "]";
}

// "sub" would have to be made beneath a regular file, so the failure comes from creating the
// folder, before the log itself is opened.
TEST(AppendText, FolderCreationFailureIsTheIoText) {
  TempDir dir("cvl-flows");
  Harness h;
  write_file(dir.path() / "file", "x");
  auto a = h.call("append_text", {{"path", (dir.path() / "file" / "sub" / "log.txt").string()}, {"content", "x"}});
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.error, "Not a directory (os error 20)");
}

}  // namespace
}  // namespace cvl::flows
