#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "capture/atomic_write.hpp"
#include "support/temp_dir.hpp"

namespace cvl::capture {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(AtomicWrite, CreatesMissingFoldersAndWritesTheBytes) {
  TempDir t;
  const fs::path target = t.path() / "a" / "b" / "c" / "shot.png";
  auto data = bytes_of(std::string("\x89PNG\0\1\2", 7));
  ASSERT_TRUE(atomic_write_file(target, data).has_value());
  EXPECT_EQ(read_file(target), std::string("\x89PNG\0\1\2", 7));
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"shot.png"});
}

TEST(AtomicWrite, EmptyContentGivesAnEmptyFileAndReplacingKeepsTheMode) {
  TempDir t;
  const fs::path target = t / "notes.txt";
  write_file(target, "old content that is longer");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(atomic_write_file(target, {}).has_value());
  EXPECT_EQ(fs::file_size(target), 0u);
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(atomic_write_file(target, bytes_of("new")).has_value());
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"notes.txt"});
}

TEST(AtomicWrite, PathsWithoutAFolderAreRefusedAndCreateNothing) {
  for (const char* p : {"", "/", "//"}) {
    auto r = atomic_write_file(p, bytes_of("x"));
    ASSERT_FALSE(r.has_value()) << p;
    EXPECT_EQ(r.error(), "la ruta de destino no tiene carpeta");
    auto tp = temp_sibling_path(p);
    ASSERT_FALSE(tp.has_value());
    EXPECT_EQ(tp.error(), "la ruta de destino no tiene carpeta");
  }
}

TEST(AtomicWrite, ARelativeNameIsWrittenInTheCurrentFolder) {
  TempDir t;
  const fs::path before = fs::current_path();
  fs::current_path(t.path());
  auto r = atomic_write_file("rel.bin", bytes_of("abc"));
  fs::current_path(before);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(read_file(t / "rel.bin"), "abc");
}

TEST(AtomicWrite, FailedWriteLeavesTheOldFileByteIdenticalAndNoTemporary) {
  TempDir t;
  const fs::path target = t / "keep.png";
  const std::string old(5000, 'o');
  write_file(target, old);
  // A file-size limit makes the write of the temporary file fail half way (EFBIG).
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = atomic_write_file(target, std::vector<std::uint8_t>(100000, 'n'));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "File too large (os error 27)");
  EXPECT_EQ(read_file(target), old);
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"keep.png"});
}

TEST(AtomicWrite, FailedRenameRemovesTheTemporaryAndKeepsTheTarget) {
  TempDir t;
  const fs::path target = t / "dir";
  fs::create_directories(target / "inside");
  auto r = atomic_write_file(target, bytes_of("x"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Is a directory (os error 21)");
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"dir"});
  EXPECT_EQ(names_in(target), std::vector<std::string>{"inside"});
}

TEST(AtomicWrite, AFolderThatCannotBeCreatedIsReportedWithItsOsError) {
  TempDir t;
  write_file(t / "file", "x");
  auto r = atomic_write_file(t / "file" / "sub" / "a.png", bytes_of("x"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
}

TEST(AtomicWrite, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
  TempDir t;
  const fs::path victim = t / "victim";
  write_file(victim, "precious");
  const fs::path target = t / "a.png";
  fs::create_symlink(victim, target);
  ASSERT_TRUE(atomic_write_file(target, bytes_of("data")).has_value());
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read_file(target), "data");
  EXPECT_EQ(read_file(victim), "precious");
}

TEST(TempSiblingPath, NamesFollowTheDottedPatternAndNeverRepeat) {
  const std::regex re(R"(\.shot\.png\.(\d+)-(\d+)-(\d+)\.tmp)");
  std::set<std::string> names;
  std::uint64_t last_counter = 0;
  for (int i = 0; i < 50; ++i) {
    auto p = temp_sibling_path("/some/folder/shot.png");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->parent_path(), "/some/folder");
    std::smatch m;
    std::string name = p->filename().string();
    ASSERT_TRUE(std::regex_match(name, m, re)) << name;
    EXPECT_EQ(m[1].str(), std::to_string(::getpid()));
    std::uint64_t counter = std::stoull(m[2].str());
    if (i > 0) {
      EXPECT_EQ(counter, last_counter + 1);
    }
    last_counter = counter;
    EXPECT_GT(m[3].str().size(), 18u);  // nanoseconds since 1970
    EXPECT_TRUE(names.insert(name).second);
  }
  // A name that is not valid UTF-8 is replaced; so is a final "..".
  auto bad = temp_sibling_path(std::string("/x/\xff\xfe.png"));
  ASSERT_TRUE(bad.has_value());
  EXPECT_TRUE(bad->filename().string().starts_with(".archivo.")) << *bad;
  EXPECT_TRUE(temp_sibling_path("a/..")->filename().string().starts_with(".archivo."));
  EXPECT_TRUE(temp_sibling_path("a/b/")->filename().string().starts_with(".b."));
}

TEST(TempSiblingPath, ConcurrentNamesAreDistinct) {
  std::mutex mu;
  std::set<std::string> names;
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto p = temp_sibling_path("/f/x");
        std::lock_guard l(mu);
        names.insert(p->string());
      }
    });
  }
  threads.clear();
  EXPECT_EQ(names.size(), 1600u);
}

TEST(RenameWithRetry, ReplacesAnExistingFileAndReportsOtherFailuresAtOnce) {
  TempDir t;
  write_file(t / "from", "new");
  write_file(t / "to", "old");
  ASSERT_TRUE(rename_with_retry(t / "from", t / "to").has_value());
  EXPECT_EQ(read_file(t / "to"), "new");
  EXPECT_FALSE(fs::exists(t / "from"));
  auto start = std::chrono::steady_clock::now();
  auto r = rename_with_retry(t / "missing", t / "to");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace cvl::capture

namespace cvl::capture {
namespace {

TEST(AtomicWrite, ANewFileTakesTheAskedModeAndAnExistingOneKeepsItsOwn) {
  test::TempDir t;
  const std::filesystem::path target = t / "private" / "settings.json";
  ASSERT_TRUE(atomic_write_text(target, "{}", 0600u).has_value());
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(atomic_write_text(target, "{\"a\":1}", 0600u).has_value());
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(test::read_file(target), "{\"a\":1}");
}

}  // namespace
}  // namespace cvl::capture
