/*
 * Runs the file commands through a test dispatcher against real files, and calls the rename
 * functions directly where a race, a mount or a single step is under test. The main rules are that
 * a move leaves an existing different file at the target alone, and that refused or failed work
 * leaves neither a changed target nor a temporary file. System failures are compared with the
 * exact message and errno number. Tests that need a second file system or a private mount
 * namespace skip themselves where the machine offers none.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "capture/data_url.hpp"
#include "files/file_ops.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace cvl::files {
// Declared outside the unnamed namespace on purpose: inside it, this would name a different
// function with internal linkage and would not link to the one in cvl::files.
void register_commands(Dispatcher& d);
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::read_file;
using test::TempDir;
using test::write_file;

// Passes the string's own size, so embedded NUL bytes are encoded too.
std::string b64(const std::string& s) {
  return capture::base64_encode({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

// Counts direct children, hidden ones included, which is how a leftover temporary file is noticed.
// The iterator throws if the folder does not exist.
int entries_in(const fs::path& dir) {
  return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// GoogleTest builds a new fixture for each test, so the commands have to be registered in SetUp
// every time.
class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override { register_commands(h.dispatcher); }
  test::Answer call(const std::string& name, Json args = Json::object()) {
    return h.call(name, std::move(args));
  }
  CommandHarness h;
  TempDir dir{"cvl-files"};
};

TEST_F(FileCommands, SaveImageAndBinaryWriteExactBytesOrLeaveTheFileAlone) {
  // The explicit length of 11 (nine characters, a NUL and 0xff) keeps the string from ending at
  // the NUL. The content is no PNG, so the save must go by the data URL prefix and not inspect the
  // bytes.
  const std::string bytes("not a PNG\0\xff", 11);
  // The folder "out" does not exist yet, so the save has to create it.
  auto target = dir / "out" / "a.png";
  auto a = call("save_image", {{"path", target.native()}, {"dataUrl", "data:image/png;base64," + b64(bytes)}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value, nullptr);
  EXPECT_EQ(read_file(target), bytes);

  EXPECT_EQ(call("save_image", {{"path", target.native()}, {"dataUrl", "data:image/jpeg;base64,AAAA"}}).error,
            "data URL PNG inválida");
  // The prefix is right here but '*' is not a base64 character, so the error must differ from the
  // one for a wrong prefix.
  auto bad = call("save_image", {{"path", target.native()}, {"dataUrl", "data:image/png;base64,A*AA"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error, "data URL PNG inválida");
  auto bad_bin = call("save_binary", {{"path", target.native()}, {"base64", "!!!!"}});
  EXPECT_FALSE(bad_bin.ok);
  // Three refused saves later the first content is still there, so bad input must not truncate the
  // target.
  EXPECT_EQ(read_file(target), bytes);

  ASSERT_TRUE(call("save_binary", {{"path", target.native()}, {"base64", b64("%PDF-1.7")}}).ok);
  EXPECT_EQ(read_file(target), "%PDF-1.7");
  EXPECT_EQ(entries_in(dir / "out"), 1);  // no temporary file left behind
  // A missing base64 argument is an error, not a request to write an empty file.
  EXPECT_FALSE(call("save_binary", {{"path", target.native()}}).ok);
}

TEST_F(FileCommands, RenameMovesAndNeverReplaces) {
  // Same string: answered without touching the disk (the file need not exist).
  auto same = call("rename_file", {{"from", "/no/such/file"}, {"to", "/no/such/file"}});
  EXPECT_EQ(same.value, "/no/such/file");

  write_file(dir / "a.png", "A");
  write_file(dir / "b.png", "B");
  EXPECT_EQ(call("rename_file", {{"from", (dir / "a.png").native()}, {"to", (dir / "b.png").native()}}).error,
            "exists");
  EXPECT_EQ(read_file(dir / "a.png"), "A");
  EXPECT_EQ(read_file(dir / "b.png"), "B");

  // Neither "new" nor "new/folder" exists, so the rename must create both levels.
  auto into = dir / "new" / "folder" / "c.png";
  auto moved = call("rename_file", {{"from", (dir / "a.png").native()}, {"to", into.native()}});
  EXPECT_EQ(moved.value, into.native());
  EXPECT_EQ(read_file(into), "A");
  EXPECT_FALSE(fs::exists(dir / "a.png"));

  auto missing = call("rename_file", {{"from", (dir / "gone").native()}, {"to", (dir / "x").native()}});
  EXPECT_EQ(missing.error, "No such file or directory (os error 2)");
}

TEST_F(FileCommands, SameFileOnlyForTheSameInodeAndNeverThroughALink) {
  write_file(dir / "target.png", "precious");
  // A hard link is another name of the same file: allowed.
  fs::create_hard_link(dir / "target.png", dir / "other-name.png");
  // The target exists, yet this is no conflict: both names share one inode, so the content
  // survives whichever name goes. Whether other-name.png remains is not checked.
  auto a = call("rename_file", {{"from", (dir / "other-name.png").native()}, {"to", (dir / "target.png").native()}});
  EXPECT_EQ(a.value, (dir / "target.png").native());
  EXPECT_EQ(read_file(dir / "target.png"), "precious");

  // A symbolic link resolves to the target, but renaming it over the target would replace the
  // file with the link.
  fs::create_symlink(dir / "target.png", dir / "link.png");
  auto b = call("rename_file", {{"from", (dir / "link.png").native()}, {"to", (dir / "target.png").native()}});
  EXPECT_EQ(b.error, "exists");
  // Had the link replaced the file, target.png would be a link to its own path and the content
  // would be lost.
  EXPECT_FALSE(fs::is_symlink(dir / "target.png"));
  EXPECT_EQ(read_file(dir / "target.png"), "precious");
}

TEST_F(FileCommands, TheRenameStepItselfRefusesATargetThatAppeared) {
  // What rename_file does after its check: a file that appeared meanwhile survives.
  write_file(dir / "from.png", "mine");
  write_file(dir / "to.png", "appeared meanwhile");
  // Calling the step directly means no earlier existence check can hide a rename that replaces.
  auto s = move_no_replace(dir / "from.png", dir / "to.png");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "exists");
  EXPECT_EQ(read_file(dir / "to.png"), "appeared meanwhile");
  EXPECT_EQ(read_file(dir / "from.png"), "mine");
}

TEST_F(FileCommands, AFileCreatedAtTheTargetDuringRenameSurvives) {
  // Another program creates the target (create-new) while rename_file runs: whichever comes
  // first wins, and the other program's file is never replaced.
  for (int i = 0; i < 300; ++i) {
    // Each round uses a fresh pair of names, so a target left by an earlier round cannot decide
    // the outcome.
    auto from = dir / ("f" + std::to_string(i));
    auto to = dir / ("t" + std::to_string(i));
    write_file(from, "renamed");
    std::atomic<bool> go{false};
    // A plain bool is enough: the thread writes it and this one reads it only after join, which
    // orders the two accesses.
    bool created = false;
    std::thread other([&] {
      // Spinning rather than sleeping lets both sides start as close together as possible.
      while (!go.load()) {
      }
      // O_EXCL makes the open fail if the name already exists, so a valid descriptor means this
      // thread got there first.
      int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd >= 0) {
        created = ::write(fd, "other", 5) == 5;
        ::close(fd);
      }
    });
    go = true;
    auto r = rename_file(from.native(), to.native());
    other.join();
    // Who created the name decides what is expected. If the other thread did, the rename must
    // refuse and keep its source; otherwise it must have succeeded with its own content at the
    // target.
    if (created) {
      EXPECT_EQ(read_file(to), "other") << i;
      ASSERT_FALSE(r) << i;
      EXPECT_EQ(r.error(), "exists");
      EXPECT_EQ(read_file(from), "renamed");
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(read_file(to), "renamed");
    }
  }
}

// A folder on the machine's shared-memory file system, removed afterwards.
struct ShmDir {
  // Stays empty when no folder could be made, which the test using it takes as a reason to skip.
  fs::path path;
  ShmDir() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer and not a
    // literal.
    std::string tmpl = "/dev/shm/cvl-files-XXXXXX";
    if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
  }
  ~ShmDir() {
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// Gives the number of the file system that holds the path, or 0 if stat fails. Two failures
// compare equal, so they lead to a skip and not to a false claim of two file systems.
dev_t device_of(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? st.st_dev : 0;
}

TEST_F(FileCommands, MoveAcrossFileSystemsCopiesFlushesRenamesAndRemovesTheSource) {
  ShmDir shm;
  if (shm.path.empty() || device_of(shm.path) == device_of(dir.path())) {
    GTEST_SKIP() << "/dev/shm and the temporary folder are not two file systems here";
  }
  // 3 << 20 is 3,145,728 bytes, so a copy that stopped after a first small block would fail the
  // comparison below.
  const std::string content(3 << 20, 'q');
  auto from = shm.path / "capture.png";
  write_file(from, content);
  // Mode 0640 differs from the 0600 of mkstemp and from the 0644 that a umask of 022 usually
  // gives, so finding it on the target means that the mode was carried over.
  fs::permissions(from, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  auto to = dir / "moved" / "capture.png";
  auto a = call("rename_file", {{"from", from.native()}, {"to", to.native()}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value, to.native());
  EXPECT_EQ(read_file(to), content);
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(fs::status(to).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A temporary copy left beside the target would make this two.
  EXPECT_EQ(entries_in(dir / "moved"), 1);

  // Back the other way, onto an existing file: refused, both untouched, no temporary left.
  write_file(shm.path / "taken.png", "taken");
  auto s = move_no_replace(to, shm.path / "taken.png");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "exists");
  EXPECT_EQ(read_file(shm.path / "taken.png"), "taken");
  EXPECT_EQ(read_file(to), content);
  // capture.png left this folder in the first move, so taken.png is the only entry expected.
  EXPECT_EQ(entries_in(shm.path), 1);

  // A folder cannot be moved by copying.
  fs::create_directories(shm.path / "folder");
  EXPECT_FALSE(call("rename_file", {{"from", (shm.path / "folder").native()}, {"to", (dir / "folder").native()}}).ok);
  EXPECT_TRUE(fs::is_directory(shm.path / "folder"));
}

TEST_F(FileCommands, ASourceThatCannotBeRemovedAfterTheCopyStillCountsAsMoved) {
  // The source sits on a read-only file system: the copy lands, the removal fails, and the
  // move answers success. Runs in a child with its own mount namespace.
  auto mnt = dir / "ro";
  fs::create_directories(mnt);
  auto to = dir / "dest" / "x.png";
  fs::create_directories(to.parent_path());
  // unshare changes the calling process, so the mounts are made in a child and the test process
  // keeps its own view of the file system.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Exit code 77 means the setup is not possible here, and the parent turns it into a skip.
    // _exit leaves out destructors and exit handlers, which are the parent's to run.
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
    // Where "/" is a shared mount, new mounts would spread back to the parent's namespace. Marking
    // the whole tree private stops that, so it has to come before the tmpfs mount.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) ::_exit(77);
    write_file(mnt / "x.png", "payload");
    // The remount must follow the write above, since nothing can be created in the folder once it
    // is read-only.
    if (::mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) ::_exit(77);
    auto r = rename_file((mnt / "x.png").native(), to.native());
    // Codes 1 to 3 tell the parent which check failed. The last one matters for the test itself:
    // if the source were gone, the removal would not have failed and the case would not have been
    // exercised.
    if (!r) ::_exit(1);
    if (read_file(to) != "payload") ::_exit(2);
    if (!fs::exists(mnt / "x.png")) ::_exit(3);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit code, so this has to hold before WEXITSTATUS is read.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The destination lies outside the child's tmpfs, so the copy is visible here after that mount
  // is gone.
  EXPECT_EQ(read_file(to), "payload");
}

TEST_F(FileCommands, RemoveFileAndPruning) {
  // Removing a file that is not there counts as success and answers null.
  EXPECT_EQ(call("remove_file", {{"path", (dir / "missing").native()}}).value, nullptr);
  write_file(dir / "one" / "a.png", "x");
  ASSERT_TRUE(call("remove_file", {{"path", (dir / "one" / "a.png").native()}, {"pruneDir", true}}).ok);
  EXPECT_FALSE(fs::exists(dir / "one"));

  write_file(dir / "two" / "a.png", "x");
  write_file(dir / "two" / "b.png", "x");
  // Pruning is asked for, but b.png is still in the folder, so the folder has to stay.
  ASSERT_TRUE(call("remove_file", {{"path", (dir / "two" / "a.png").native()}, {"pruneDir", true}}).ok);
  EXPECT_TRUE(fs::exists(dir / "two" / "b.png"));
  ASSERT_TRUE(call("remove_file", {{"path", (dir / "two" / "b.png").native()}, {"pruneDir", nullptr}}).ok);
  EXPECT_TRUE(fs::is_directory(dir / "two"));  // only true prunes

  // The folder is empty by now and is still refused: this command removes files, and a folder goes
  // only through pruning.
  EXPECT_EQ(call("remove_file", {{"path", (dir / "two").native()}}).error, "Is a directory (os error 21)");
}

TEST(BackupSubfolder, NameTable) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  };
  // Separators and the characters : * ? " < > | each become a dash, and outer blanks are dropped.
  // What is then empty, "." or ".." gives no name, because it would not name a folder below the
  // root. A lone "/" is replaced first and so remains usable as "-".
  const Case cases[] = {
      {"Client: A/B", "Client- A-B"},
      {"a\\b*c?d\"e<f>g|h", "a-b-c-d-e-f-g-h"},
      {"  padded  ", "padded"},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"/", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(backup_subfolder_name(c.in), c.out) << c.in;
}

TEST_F(FileCommands, BackupIntoSubfolderReplacesItsOwnEarlierCopy) {
  write_file(dir / "src" / "shot.png", "v1");
  auto root = dir / "backups";
  Json args = {{"from", (dir / "src" / "shot.png").native()}, {"backupRoot", root.native()},
               {"subfolder", "Client: A/B"}};
  auto a = call("backup_file", args);
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value, (root / "Client- A-B" / "shot.png").native());
  // Only the content changes; the source path stays the same, so the second backup must land on
  // the first copy and not beside it.
  write_file(dir / "src" / "shot.png", "v2");
  auto b = call("backup_file", args);
  EXPECT_EQ(b.value, a.value);
  EXPECT_EQ(read_file(root / "Client- A-B" / "shot.png"), "v2");
  EXPECT_EQ(entries_in(root / "Client- A-B"), 1);

  // Without a usable subfolder name the copy goes straight into the root. All three rounds share
  // one source, so the second and third replace shot.png instead of adding shot-2.png.
  for (Json sub : {Json("."), Json("  "), Json(nullptr)}) {
    auto c = call("backup_file", {{"from", (dir / "src" / "shot.png").native()},
                                  {"backupRoot", root.native()}, {"subfolder", sub}});
    EXPECT_EQ(c.value, (root / "shot.png").native()) << sub;
  }
}

TEST_F(FileCommands, BackupsOfTwoSameNamedFilesBothSurvive) {
  write_file(dir / "project-a" / "shot.png", "from a");
  write_file(dir / "project-b" / "shot.png", "from b");
  auto root = dir / "backups";
  auto backup = [&](const char* project) {
    return call("backup_file", {{"from", (dir / project / "shot.png").native()}, {"backupRoot", root.native()}});
  };
  auto a = backup("project-a");
  auto b = backup("project-b");
  ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
  EXPECT_EQ(a.value, (root / "shot.png").native());
  // The name is taken by a copy of another source, so a number goes in before the extension:
  // shot.png becomes shot-2.png.
  EXPECT_EQ(b.value, (root / "shot-2.png").native());
  EXPECT_EQ(read_file(root / "shot.png"), "from a");
  EXPECT_EQ(read_file(root / "shot-2.png"), "from b");

  // Each file keeps replacing its own copy.
  write_file(dir / "project-b" / "shot.png", "from b, edited");
  // The order is now b before a, the reverse of the first round, so the pairing of source and copy
  // cannot depend on which call comes first.
  EXPECT_EQ(backup("project-b").value, (root / "shot-2.png").native());
  EXPECT_EQ(backup("project-a").value, (root / "shot.png").native());
  EXPECT_EQ(read_file(root / "shot.png"), "from a");
  EXPECT_EQ(read_file(root / "shot-2.png"), "from b, edited");
  // Two entries also means that nothing besides the copies themselves is kept in the backup
  // folder.
  EXPECT_EQ(entries_in(root), 2);
}

TEST_F(FileCommands, BackupFailures) {
  // None of these ends in a usable file name: they are a bare root, an empty string, or end in
  // "..".
  for (std::string from : {"/", "", "a/..", "/.."}) {
    EXPECT_EQ(call("backup_file", {{"from", from}, {"backupRoot", dir.path().native()}}).error,
              "origen sin nombre de archivo")
        << from;
  }
  auto a = call("backup_file", {{"from", (dir / "missing.png").native()}, {"backupRoot", (dir / "b").native()}});
  EXPECT_EQ(a.error, "No such file or directory (os error 2)");
  // The count would throw if the folder were missing, so this also shows that the backup root is
  // created even when the source cannot be read.
  EXPECT_EQ(entries_in(dir / "b"), 0);  // the temporary copy is gone
  write_file(dir / "file", "x");
  write_file(dir / "src.png", "x");
  // The backup root is a regular file here, so nothing can be created below it.
  auto c = call("backup_file", {{"from", (dir / "src.png").native()}, {"backupRoot", (dir / "file").native()}});
  EXPECT_EQ(c.error, "Not a directory (os error 20)");
}

TEST_F(FileCommands, ExistenceChecks) {
  write_file(dir / "f.png", "x");
  fs::create_directories(dir / "folder");
  EXPECT_EQ(call("path_exists", {{"path", (dir / "folder").native()}}).value, true);
  EXPECT_EQ(call("path_exists", {{"path", (dir / "f.png").native()}}).value, true);
  EXPECT_EQ(call("path_exists", {{"path", (dir / "nope").native()}}).value, false);
  // This answers for files only: the folder is dropped although path_exists accepts it. Order and
  // repeats are kept, so f.png comes back twice.
  auto a = call("existing_paths", {{"paths", {(dir / "f.png").native(), (dir / "folder").native(),
                                              (dir / "nope").native(), (dir / "f.png").native()}}});
  EXPECT_EQ(a.value, Json::array({(dir / "f.png").native(), (dir / "f.png").native()}));
  EXPECT_FALSE(call("existing_paths").ok);  // required
}

TEST_F(FileCommands, NoEffectCommands) {
  // The path need not exist, but the argument itself is still required.
  EXPECT_EQ(call("grant_access", {{"path", "/does/not/exist"}}).value, nullptr);
  EXPECT_FALSE(call("grant_access").ok);
  EXPECT_EQ(call("bookmark_moves").value, Json::array());
  EXPECT_EQ(call("default_cloud_folder").value, nullptr);
}

}  // namespace
}  // namespace cvl::files
