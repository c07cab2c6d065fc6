/*
 * These tests run the atomic file writer against real temporary folders and judge it by what is
 * left on disk: content, permission bits and the exact list of names. A write goes to a hidden
 * temporary beside the target, which then replaces the target by rename, so the failure cases look
 * for an unchanged target and no leftover. The naming, rename and sweep steps are also called
 * directly. Some tests change process-wide state, such as the current folder, the file-size limit
 * or the umask, so they cannot share a process with other tests running at the same time.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Copies by iterator range, not as a C string, so zero bytes inside the string are kept.
std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Directory iteration has no fixed order, so the names are sorted before they are compared. Dotted
// names are listed too, which is how a leftover temporary would show up. Only one level is read.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(AtomicWrite, CreatesMissingFoldersAndWritesTheBytes) {
  TempDir t;
  const fs::path target = t.path() / "a" / "b" / "c" / "shot.png";
  // The explicit length 7 counts 0x89, P, N, G and the bytes 0, 1, 2. Without it the string would
  // end at the zero byte, after 4 bytes.
  auto data = bytes_of(std::string("\x89PNG\0\1\2", 7));
  ASSERT_TRUE(atomic_write_file(target, data).has_value());
  EXPECT_EQ(read_file(target), std::string("\x89PNG\0\1\2", 7));
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"shot.png"});
}

TEST(AtomicWrite, EmptyContentGivesAnEmptyFileAndReplacingKeepsTheMode) {
  TempDir t;
  const fs::path target = t / "notes.txt";
  // The old text is longer than either replacement, so a write that reused the file without
  // truncating it would leave a visible tail.
  write_file(target, "old content that is longer");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(atomic_write_file(target, {}).has_value());
  EXPECT_EQ(fs::file_size(target), 0u);
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // st_mode also holds the file type; the mask 07777 keeps just the permission, set-id and sticky
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // A second, different mode rules out a fixed one: a writer that used 0600 for every file would
  // pass the check above and fail this one.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(atomic_write_file(target, bytes_of("new")).has_value());
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"notes.txt"});
}

TEST(AtomicWrite, PathsWithoutAFolderAreRefusedAndCreateNothing) {
  // None of these paths has a final name to write to. The writer and the name builder must both
  // refuse them with the same message.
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
  // The current folder belongs to the whole process. It is put back before the first ASSERT,
  // because a failing ASSERT returns from the test at once and would leave later tests in a
  // deleted folder.
  fs::current_path(t.path());
  auto r = atomic_write_file("rel.bin", bytes_of("abc"));
  fs::current_path(before);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(read_file(t / "rel.bin"), "abc");
}

TEST(AtomicWrite, FailedWriteLeavesTheOldFileByteIdenticalAndNoTemporary) {
  TempDir t;
  const fs::path target = t / "keep.png";
  // The 5000 bytes are written before the limit of 1000 is set, otherwise this setup would fail as
  // well.
  const std::string old(5000, 'o');
  write_file(target, old);
  // A file-size limit makes the write of the temporary file fail half way (EFBIG).
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Just the soft limit is lowered. The hard limit stays as it was, so an unprivileged process may
  // raise the soft one again afterwards. With SIGXFSZ ignored, going past 1000 bytes makes write
  // fail with error 27 instead of ending the process.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = atomic_write_file(target, std::vector<std::uint8_t>(100000, 'n'));
  // Restored before the result is checked, so that an early return cannot leave the limit on the
  // rest of the test run.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "File too large (os error 27)");
  EXPECT_EQ(read_file(target), old);
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"keep.png"});
}

TEST(AtomicWrite, FailedRenameRemovesTheTemporaryAndKeepsTheTarget) {
  TempDir t;
  const fs::path target = t / "dir";
  // A regular file cannot be renamed over a directory, so the failure comes at the last step, when
  // the temporary already exists and has to be removed.
  fs::create_directories(target / "inside");
  auto r = atomic_write_file(target, bytes_of("x"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Is a directory (os error 21)");
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"dir"});
  EXPECT_EQ(names_in(target), std::vector<std::string>{"inside"});
}

TEST(AtomicWrite, AFolderThatCannotBeCreatedIsReportedWithItsOsError) {
  TempDir t;
  // A regular file stands where a folder is needed, so creating "sub" below it gives ENOTDIR.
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
  // Rename replaces the link itself, while opening the target for writing would follow it and
  // overwrite the victim.
  fs::create_symlink(victim, target);
  ASSERT_TRUE(atomic_write_file(target, bytes_of("data")).has_value());
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read_file(target), "data");
  EXPECT_EQ(read_file(victim), "precious");
}

TEST(TempSiblingPath, NamesFollowTheDottedPatternAndNeverRepeat) {
  // The three groups are process id, counter and time stamp, as in
  // ".shot.png.4242-7-1766000000000000000.tmp".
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
    // The first value is not checked, because earlier tests in the same process may already have
    // advanced the counter. From then on each call must add exactly one.
    if (i > 0) {
      EXPECT_EQ(counter, last_counter + 1);
    }
    last_counter = counter;
    // More than 18 characters means at least 19 digits, which a nanosecond count since 1970 has
    // had since 2001.
    EXPECT_GT(m[3].str().size(), 18u);  // nanoseconds since 1970
    EXPECT_TRUE(names.insert(name).second);
  }
  // A name that is not valid UTF-8 is replaced; so is a final "..".
  auto bad = temp_sibling_path(std::string("/x/\xff\xfe.png"));
  ASSERT_TRUE(bad.has_value());
  EXPECT_TRUE(bad->filename().string().starts_with(".archivo.")) << *bad;
  EXPECT_TRUE(temp_sibling_path("a/..")->filename().string().starts_with(".archivo."));
  // The trailing slash leaves std::filesystem with an empty filename, yet the temporary must be
  // named after the last real component, "b".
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
        // The lock is taken after the name is made, so it guards the set alone and the calls under
        // test can really overlap.
        std::lock_guard l(mu);
        names.insert(p->string());
      }
    });
  }
  // Destroying a jthread joins it, so after this line the set is complete and can be read without
  // the lock.
  threads.clear();
  // 8 threads times 200 names; one duplicate would make the set smaller.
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
  // A missing source will not appear by waiting, so the call must return without any retry delay.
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
  // The mode argument counts only when the target does not exist yet: 0600 is asked for again, but
  // the 0640 set above must survive.
  ASSERT_TRUE(atomic_write_text(target, "{\"a\":1}", 0600u).has_value());
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(test::read_file(target), "{\"a\":1}");
}


// The temporary copy of a private file is never readable by others, not even while it is being
// written: a watcher that looks at each temporary the moment it appears sees the final mode.
TEST(AtomicWrite, TheTemporaryIsCreatedWithTheFinalMode) {
  test::TempDir t;
  const std::filesystem::path target = t / "secret.json";
  test::write_file(target, "{}");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  // With this mask a file created with the common 0666 would show 0644. A stricter inherited mask,
  // such as 077, could hide a temporary created too open.
  const mode_t old_mask = ::umask(022);
  int in = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(in, 0);
  // The watch is in place before the first write, so no creation goes unnoticed.
  ASSERT_GE(::inotify_add_watch(in, t.path().c_str(), IN_CREATE), 0);
  std::vector<unsigned> seen;
  std::thread watcher([&] {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      ssize_t n = ::read(in, buf, sizeof buf);
      if (n <= 0) return;
      // One read can return several events of varying size. Each is a fixed header followed by len
      // bytes of padded name, so the step is header plus len.
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        std::string name = ev->len ? ev->name : "";
        if (name == "stop") return;
        struct stat st;
        // The temporary may already be renamed when stat runs; such a miss is skipped and not
        // counted as a wrong mode.
        if (name.ends_with(".tmp") && ::stat((t.path() / name).c_str(), &st) == 0) seen.push_back(st.st_mode & 07777);
        p += sizeof(inotify_event) + ev->len;
      }
    }
  });
  // 32 MiB keeps each temporary alive long enough for the watcher to look at it while it is being
  // written.
  std::vector<std::uint8_t> big(32u << 20, 'x');
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(atomic_write_file(target, big).has_value());
  // Creating this file is the signal that ends the watcher's blocking read loop. The join that
  // follows makes it valid to read "seen" from this thread.
  test::write_file(t / "stop", "");
  watcher.join();
  ::close(in);
  ::umask(old_mask);
  // Without this check the loop below would pass even if no temporary had been observed.
  ASSERT_FALSE(seen.empty()) << "the watcher saw the temporaries";
  for (unsigned m : seen) EXPECT_EQ(m, 0600u);
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A process id that is certainly gone: a child that has ended and been reaped.
pid_t ended_process() {
  // The child leaves through _exit, so it neither runs the parent's exit handlers nor flushes
  // copies of its output buffers.
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// Temporaries left by writers that were killed are swept: beside a target when it is written
// again (only that target's), and in a whole folder; a live writer's temporaries, other names
// and anything that is not a regular file stay.
TEST(AtomicWrite, StaleTemporariesOfEndedWritersAreSwept) {
  test::TempDir t;
  const std::string dead = std::to_string(ended_process());
  const std::string live = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  // Counter and time stamp differ widely in length, so a match may not rely on a fixed number of
  // digits.
  const std::vector<std::string> dead_shot = {".shot.png." + dead + "-0-1766000000000000000.tmp",
                                              ".shot.png." + dead + "-17-5.tmp"};
  const std::string dead_other = ".other.png." + dead + "-1-2.tmp";
  const std::vector<std::string> kept = {
      ".shot.png." + live + "-0-1.tmp",  // a writer that is still running
      ".shot.png." + self + "-9-1.tmp",  // this process's own
      ".shot.png.tmp",                   // not the pattern
      "shot.png." + dead + "-0-1.tmp",   // not hidden
      ".shot.png." + dead + "-x-1.tmp",  // not numbers
      ".shot.png." + dead + "-0-1.tmpx",
  };
  for (const auto& n : dead_shot) test::write_file(t / n, "partial");
  test::write_file(t / dead_other, "partial");
  for (const auto& n : kept) test::write_file(t / n, "keep");
  const std::string dead_link = ".link.png." + dead + "-0-1.tmp";
  // The name fits the pattern and its writer is dead, but the entry is a dangling link, so just
  // its file type protects it.
  ASSERT_EQ(::symlink("/nonexistent", (t / dead_link).c_str()), 0);

  ASSERT_TRUE(atomic_write_text(t / "shot.png", "png").has_value());
  auto names = names_in(t.path());
  for (const auto& n : dead_shot) EXPECT_EQ(std::count(names.begin(), names.end(), n), 0) << n;
  EXPECT_EQ(std::count(names.begin(), names.end(), dead_other), 1) << "another target's temporary waits";
  for (const auto& n : kept) EXPECT_EQ(std::count(names.begin(), names.end(), n), 1) << n;

  // Exactly one is removed: the other target's temporary. Those of shot.png went with the write
  // above, and the link and the kept names do not count.
  EXPECT_EQ(sweep_stale_temporaries(t.path()), 1u);
  names = names_in(t.path());
  EXPECT_EQ(std::count(names.begin(), names.end(), dead_other), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), dead_link), 1) << "a link is not ours to delete";
  for (const auto& n : kept) EXPECT_EQ(std::count(names.begin(), names.end(), n), 1) << n;
  // A folder that does not exist counts as nothing to sweep, not as an error.
  EXPECT_EQ(sweep_stale_temporaries(t / "missing"), 0u);
}

}  // namespace
}  // namespace cvl::capture
