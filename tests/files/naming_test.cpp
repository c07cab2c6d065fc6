/*
 * Checks how free file names are chosen, first in the pure helpers that build and read names, then
 * in the commands that apply them to a real folder. The helper tests are tables of input and exact
 * expected text. The command tests go through a dispatcher filled in by the fixture and compare
 * both the answer and what is on disk afterwards. With `reserve` false a command only proposes a
 * name; with `reserve` true it also creates an empty file that holds the name, and a release
 * command takes such a placeholder away again.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "files/naming.hpp"
#include "support/async_call.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace cvl::files {
// Declared outside the anonymous namespace on purpose: inside it, this would name a different
// function with internal linkage, and the definition in cvl::files would not be found.
void register_commands(Dispatcher& d);
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::TempDir;
using test::write_file;

// Candidate 1 is the path itself; from 2 on, "-n" goes before the last dot of the last component.
// A dot that opens the name starts no extension, so ".png" becomes ".png-2", while "..png" splits
// at its second dot into "." and ".png" and becomes ".-2.png". Dots in folder names are ignored
// ("/d.x/plain"), a final dot stays behind the number ("a-2."), and a trailing slash is dropped
// first.
TEST(UniqueCandidates, StemAndExtensionTable) {
  struct Case {
    const char* path;
    std::uint32_t n;
    const char* expected;
  };
  const Case cases[] = {
      {"/d/shot.png", 1, "/d/shot.png"},
      {"/d/shot.png", 2, "/d/shot-2.png"},
      {"/d/shot.png", 9999, "/d/shot-9999.png"},
      {"/d/archive.tar.gz", 3, "/d/archive.tar-3.gz"},
      {"/d/notes", 2, "/d/notes-2"},
      {"/d/.png", 2, "/d/.png-2"},
      {"/d/..png", 2, "/d/.-2.png"},
      {"/d/a.", 2, "/d/a-2."},
      {"/d.x/plain", 2, "/d.x/plain-2"},
      {"rel.png", 2, "rel-2.png"},
      {"/d/sub/", 2, "/d/sub-2"},
  };
  for (const auto& c : cases) {
    // Compares the raw text, because path equality works by components and would accept
    // differences such as a doubled slash.
    EXPECT_EQ(unique_candidate(c.path, c.n).native(), c.expected) << c.path << " " << c.n;
  }
  // ".." is a special case: splitting at its last dot would give the stem "." and an extension of
  // a lone dot, so the whole name counts as stem.
  EXPECT_EQ(split_stem_ext("..").stem, "..");
  EXPECT_EQ(split_stem_ext("..").ext, "");
}

// Three digits are a minimum width, not a limit: 42 is padded to "042" and 1000 is written in
// full. A suffix is trimmed, Unicode spaces included, and joined with its own dash; one that is
// blank after trimming loses the dash too, giving "shots-013.png" and not "shots-013-.png".
TEST(IndexedNames, ThreeDigitRuleAndSuffixTable) {
  struct Case {
    std::uint32_t n;
    const char* suffix;
    const char* expected;
  };
  const Case cases[] = {
      {1, "", "shots-001.png"},
      {42, "", "shots-042.png"},
      {999, "", "shots-999.png"},
      {1000, "", "shots-1000.png"},
      {4294967295u, "", "shots-4294967295.png"},
      {13, "  chrome  ", "shots-013-chrome.png"},
      {13, " \t ", "shots-013.png"},
      {13, "\xC2\xA0x\xE3\x80\x80", "shots-013-x.png"},  // no-break and ideographic spaces
  };
  for (const auto& c : cases) EXPECT_EQ(indexed_name("shots", c.n, c.suffix), c.expected);
}

// The prefix must match exactly, case included, and be followed by a dash and at least one ASCII
// digit; whatever follows the digits is ignored, so "shots-012-chrome.png" gives 12. Overflow
// depends on the value and not on the digit count: 4294967295 still fits in 32 bits even behind
// leading zeros, while 4294967296 gives no index rather than wrapping to 0. An index of 0 is a
// real result, distinct from none.
TEST(IndexScan, MisleadingNamesTable) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> n;
  };
  const Case cases[] = {
      {"shots-007.png", 7},
      {"shots-012-chrome.png", 12},
      {"shots-12", 12},
      {"shots-000", 0},
      {"shots-4294967295.png", 4294967295u},
      {"shots-0000000000004294967295.png", 4294967295u},
      {"shots-4294967296.png", std::nullopt},
      {"shots-99999999999.png", std::nullopt},
      {"shots-x.png", std::nullopt},
      {"shots-.png", std::nullopt},
      {"shots-", std::nullopt},
      {"shots007.png", std::nullopt},
      {"Shots-099.png", std::nullopt},
      {"shotsies-200.png", std::nullopt},
      {"xshots-5.png", std::nullopt},
      {"shots--5.png", std::nullopt},
      {"shots-\xd9\xa3.png", std::nullopt},  // a non-ASCII digit
  };
  for (const auto& c : cases) EXPECT_EQ(index_of_name(c.name, "shots"), c.n) << c.name;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own dispatcher and
// folder, and files made by one test can't shift the numbers expected in another.
class NamingCommands : public ::testing::Test {
 protected:
  void SetUp() override { register_commands(h.dispatcher); }
  test::Answer call(const std::string& name, Json args) { return h.call(name, std::move(args)); }
  CommandHarness h;
  TempDir dir{"cvl-files"};
};

TEST_F(NamingCommands, UniquePathWalksTheCandidates) {
  auto free = call("unique_path", {{"path", (dir / "a.png").native()}, {"reserve", false}});
  EXPECT_EQ(free.value, (dir / "a.png").native());
  EXPECT_FALSE(fs::exists(dir / "a.png"));  // a proposal only

  write_file(dir / "a.png", "x");
  write_file(dir / "a-2.png", "x");
  EXPECT_EQ(call("unique_path", {{"path", (dir / "a.png").native()}, {"reserve", false}}).value,
            (dir / "a-3.png").native());
  // An existence test that follows links would report this name as free, and opening it for
  // writing could create the link's target. The checks below rule out both: the walk moves on to
  // a-4.png and "nowhere" still doesn't exist.
  fs::create_symlink(dir / "nowhere", dir / "a-3.png");  // a dangling link still takes the name
  auto r = call("unique_path", {{"path", (dir / "a.png").native()}, {"reserve", true}});
  EXPECT_EQ(r.value, (dir / "a-4.png").native());
  EXPECT_TRUE(fs::is_regular_file(dir / "a-4.png"));
  EXPECT_EQ(fs::file_size(dir / "a-4.png"), 0u);
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  // Neither "new" nor "deeper" exists yet; reserving creates the missing parents before the
  // placeholder.
  auto nested = dir / "new" / "deeper" / "shot.png";
  auto n = call("unique_path", {{"path", nested.native()}, {"reserve", true}});
  EXPECT_EQ(n.value, nested.native());
  EXPECT_TRUE(fs::is_regular_file(nested));

  EXPECT_EQ(call("unique_path", {{"path", (dir / "notes").native()}, {"reserve", false}}).value,
            (dir / "notes").native());
  write_file(dir / "notes", "x");
  EXPECT_EQ(call("unique_path", {{"path", (dir / "notes").native()}, {"reserve", false}}).value,
            (dir / "notes-2").native());
  EXPECT_FALSE(call("unique_path", {{"path", "x"}}).ok);  // reserve is required
}

// The plain name is candidate 1 and the loop makes 2 to 9999, so every permitted name is taken.
// "full-10000" would be free, but the search must stop before it.
TEST_F(NamingCommands, UniquePathGivesUpAfter9999) {
  write_file(dir / "full", "x");
  for (int n = 2; n <= 9999; ++n) {
    int fd = ::creat((dir / ("full-" + std::to_string(n))).c_str(), 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  for (bool reserve : {false, true}) {
    auto a = call("unique_path", {{"path", (dir / "full").native()}, {"reserve", reserve}});
    EXPECT_EQ(a.error, "no hay un nombre libre para el archivo");
  }
  EXPECT_FALSE(fs::exists(dir / "full-10000"));
}

// A failure that doesn't mean "name taken" has to end the search. Treated as a collision, it would
// run through all the candidates and end in the misleading "no free name" text.
TEST_F(NamingCommands, UniquePathReservationFailureIsTheOsText) {
  write_file(dir / "file", "x");
  auto a = call("unique_path", {{"path", (dir / "file" / "a.png").native()}, {"reserve", true}});
  EXPECT_EQ(a.error, "Not a directory (os error 20)");  // the parent "folder" is a file
}

// The next number is one above the highest index found, not the first gap. A folder that doesn't
// exist counts as empty and gives 001, and it is created only when the name is reserved.
TEST_F(NamingCommands, NextIndexedPathScansTheFolder) {
  auto missing = dir / "proj";
  auto a = call("next_indexed_path",
                {{"folder", missing.native()}, {"prefix", "shots"}, {"reserve", false}});
  EXPECT_EQ(a.value, (missing / "shots-001.png").native());
  EXPECT_FALSE(fs::exists(missing));
  a = call("next_indexed_path",
           {{"folder", missing.native()}, {"prefix", "shots"}, {"reserve", true}});
  EXPECT_EQ(a.value, (missing / "shots-001.png").native());
  EXPECT_TRUE(fs::is_regular_file(missing / "shots-001.png"));

  // Only 7 and 12 are read as indexes here: the other names have no digits, another prefix or
  // letter case, or a number too large for 32 bits. The highest is 12, so the next is 13.
  for (std::string name : {"shots-007.png", "shots-012-chrome.png", "shots-x.png",
                           "Shots-099.png", "shotsies-200.png", "shots-99999999999.png"}) {
    write_file(dir / name, "x");
  }
  fs::create_directories(dir / "shots-010");  // folders count too
  a = call("next_indexed_path", {{"folder", dir.path().native()}, {"prefix", "shots"},
                                 {"reserve", false}, {"suffix", "  chrome "}});
  EXPECT_EQ(a.value, (dir / "shots-013-chrome.png").native());
  a = call("next_indexed_path", {{"folder", dir.path().native()}, {"prefix", "shots"},
                                 {"reserve", false}, {"suffix", nullptr}});
  EXPECT_EQ(a.value, (dir / "shots-013.png").native());

  // Taken by someone else between the scan and the creation: the next number.
  write_file(dir / "shots-013.png", "someone else's");
  // The scan now meets 7, 10, 12 and 13, so the reservation lands on 14.
  fs::remove(dir / "shots-012-chrome.png");
  write_file(dir / "shots-012.png", "x");
  a = call("next_indexed_path",
           {{"folder", dir.path().native()}, {"prefix", "shots"}, {"reserve", true}});
  EXPECT_EQ(a.value, (dir / "shots-014.png").native());
}

TEST_F(NamingCommands, NextIndexedPathGrowsPastThreeDigitsAndNeverWraps) {
  write_file(dir / "s-999.png", "x");
  EXPECT_EQ(call("next_indexed_path",
                 {{"folder", dir.path().native()}, {"prefix", "s"}, {"reserve", false}})
                .value,
            (dir / "s-1000.png").native());

  // A folder of its own, so that the numbers near the limit don't mix with s-999.png.
  TempDir top("cvl-files-top");
  write_file(top / "s-4294967294.png", "x");
  // 4294967294 + 1 is the last value that fits. Reserving it leaves the file in place, which makes
  // the calls below start from the maximum, where one more step would wrap to 0.
  auto a = call("next_indexed_path",
                {{"folder", top.path().native()}, {"prefix", "s"}, {"reserve", true}});
  EXPECT_EQ(a.value, (top / "s-4294967295.png").native());
  // The highest number is in use: an error, never "s-000.png" or "s-001.png".
  for (bool reserve : {false, true}) {
    a = call("next_indexed_path",
             {{"folder", top.path().native()}, {"prefix", "s"}, {"reserve", reserve}});
    EXPECT_EQ(a.error, "no hay un nombre libre para el archivo");
  }
  // The starting file and the one reservation: the refused calls left nothing behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(top.path()), fs::directory_iterator()), 2);
}

// Neither target folder exists at the start, so the calls compete to create the folders as well as
// the files.
TEST_F(NamingCommands, ParallelReservationsGetDistinctFiles) {
  constexpr int kCalls = 64;
  std::vector<std::future<test::Answer>> unique, indexed;
  // All calls are started before any result is awaited; waiting inside this loop would run them
  // one after another and hide a race.
  for (int i = 0; i < kCalls; ++i) {
    unique.push_back(test::call_async(h.dispatcher, "unique_path",
                                      {{"path", (dir / "u" / "shot.png").native()}, {"reserve", true}}));
    indexed.push_back(test::call_async(
        h.dispatcher, "next_indexed_path",
        {{"folder", (dir / "i").native()}, {"prefix", "p"}, {"reserve", true}}));
  }
  for (auto* group : {&unique, &indexed}) {
    std::set<std::string> paths;
    for (auto& f : *group) {
      auto a = f.get();
      ASSERT_TRUE(a.ok) << a.error;
      paths.insert(a.value.get<std::string>());
    }
    // The set drops duplicates, so a size of 64 means that no two calls were given the same path.
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(kCalls));
    for (const auto& p : paths) EXPECT_TRUE(fs::is_regular_file(p)) << p;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "i"), fs::directory_iterator()), kCalls);
}

// Releasing answers null without an error in all five cases, even when there is nothing to delete,
// so a caller can release a path without first checking its state.
TEST_F(NamingCommands, ReleaseDeletesOnlyAnEmptyRegularFile) {
  write_file(dir / "empty.png", "");
  write_file(dir / "full.png", "content");
  fs::create_directories(dir / "folder");
  // The link leads to an empty regular file, so a check that followed it would wrongly qualify.
  // The link itself must be examined, and both it and its target stay.
  write_file(dir / "target-empty", "");
  fs::create_symlink(dir / "target-empty", dir / "link.png");
  for (std::string name : {"empty.png", "full.png", "folder", "missing.png", "link.png"}) {
    auto a = call("release_indexed_path", {{"path", (dir / name).native()}});
    EXPECT_TRUE(a.ok) << name << ": " << a.error;
    EXPECT_EQ(a.value, nullptr);
  }
  EXPECT_FALSE(fs::exists(dir / "empty.png"));
  EXPECT_TRUE(fs::exists(dir / "full.png"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
  EXPECT_TRUE(fs::exists(dir / "target-empty"));
}

}  // namespace
}  // namespace cvl::files
