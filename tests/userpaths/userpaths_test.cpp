// The path facility: the user's folders (the Pictures folder behind the default save folder)
// and the path text operations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"
#include "userpaths/userpaths.hpp"

namespace cvl::userpaths {
namespace {

// Calls path operations by name with JSON arguments and compares their JSON answers. Successful
// calls go through ok(), which records an error and returns a null Json, so the caller's
// comparison fails without reading a missing value. Calls that must fail use run() directly. The
// folder tests need HOME, XDG_CONFIG_HOME and XDG_DATA_HOME set before they start, and the TMPDIR
// test puts its variable back. The last test uses the facility object and its callback instead.
Json ok(const std::string& op, const Json& args) {
  auto r = run(op, args);
  EXPECT_TRUE(r) << op << ": " << (r ? "" : r.error());
  return r ? *r : Json();
}

TEST(UserPaths, PicturesComesFromUserDirsElseHome) {
  std::string home = std::getenv("HOME");
  // GLib reads user-dirs.dirs once per process: written before the first lookup.
  std::filesystem::create_directories(std::string(std::getenv("XDG_CONFIG_HOME")));
  test::write_file(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "user-dirs.dirs",
                   "XDG_PICTURES_DIR=\"$HOME/Imágenes\"\n");
  // The folder name in the file written above differs from the usual "Pictures", so this answer
  // can only come from that file.
  EXPECT_EQ(ok("path.resolveDirectory", {{"directory", "picture"}}), Json(home + "/Imágenes"));
  EXPECT_EQ(ok("path.resolveDirectory", {{"directory", "home"}}), Json(home));
  EXPECT_EQ(ok("path.resolveDirectory", {{"directory", "config"}}), Json(std::getenv("XDG_CONFIG_HOME")));
  EXPECT_EQ(ok("path.resolveDirectory", {{"directory", "appData"}}),
            Json(std::string(std::getenv("XDG_DATA_HOME")) + "/com.corvalinth.screencapture"));
  EXPECT_FALSE(run("path.resolveDirectory", {{"directory", "nowhere"}}));
  EXPECT_FALSE(run("path.resolveDirectory", Json::object()));
}

TEST(UserPaths, TempDirFollowsTmpdir) {
  const char* saved = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer from getenv; afterwards "saved" only tells a
  // set variable from an unset one.
  std::string before = saved ? saved : "";
  struct Case {
    const char* tmpdir;  // nullptr: unset
    const char* expected;
  } cases[] = {
      {nullptr, "/tmp"},
      {"/var/tmp/user", "/var/tmp/user"},
      {"/var/tmp/user/", "/var/tmp/user"},
      {"relative/tmp", "/tmp"},
      {"", "/tmp"},
  };
  for (const auto& c : cases) {
    if (c.tmpdir) {
      setenv("TMPDIR", c.tmpdir, 1);
    } else {
      unsetenv("TMPDIR");
    }
    EXPECT_EQ(ok("path.tempDir", Json::object()), Json(c.expected)) << (c.tmpdir ? c.tmpdir : "(unset)");
  }
  if (saved) {
    setenv("TMPDIR", before.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST(UserPaths, TextOperations) {
  EXPECT_EQ(ok("path.join", {{"paths", {"/home/u/Pictures", "Corvalinth Screen Capture"}}}),
            Json("/home/u/Pictures/Corvalinth Screen Capture"));
  // The pieces form a/./b/../c: the dot drops out and ".." cancels b, which leaves a/c.
  EXPECT_EQ(ok("path.join", {{"paths", {"a/", "./b", "../c"}}}), Json("a/c"));
  EXPECT_EQ(ok("path.normalize", {{"path", "/a//b/./c/"}}), Json("/a/b/c"));
  EXPECT_EQ(ok("path.basename", {{"path", "/a/b/shot.png"}}), Json("shot.png"));
  EXPECT_EQ(ok("path.basename", {{"path", "/a/b/shot.png"}, {"ext", ".png"}}), Json("shot"));
  EXPECT_EQ(ok("path.dirname", {{"path", "/a/b/shot.png"}}), Json("/a/b"));
  EXPECT_EQ(ok("path.dirname", {{"path", "shot.png"}}), Json("."));
  EXPECT_EQ(ok("path.extname", {{"path", "/a/b/shot.tar.gz"}}), Json(".gz"));
  EXPECT_EQ(ok("path.extname", {{"path", "/a/.bashrc"}}), Json(""));
  EXPECT_EQ(ok("path.isAbsolute", {{"path", "/x"}}), Json(true));
  EXPECT_EQ(ok("path.isAbsolute", {{"path", "x"}}), Json(false));
  // An absolute piece discards what came before it: /a/b and ../c are dropped at /d, then e is
  // added.
  EXPECT_EQ(ok("path.resolve", {{"paths", {"/a/b", "../c", "/d", "e"}}}), Json("/d/e"));
  EXPECT_FALSE(run("path.join", {{"paths", {"a", 3}}}));
  EXPECT_FALSE(run("path.somethingElse", Json::object()));
}

TEST(UserPaths, FacilityAnswersOnce) {
  auto f = make_path_facility();
  EXPECT_TRUE(f->handles("path.join"));
  EXPECT_FALSE(f->handles("paths.join"));
  int answers = 0;
  f->call("overlay-0", "path.basename", {{"path", "/a/b"}}, [&](Result<Json> r) {
    ++answers;
    EXPECT_EQ(r.value(), Json("b"));
  });
  // The count is read right after call() returns, so the callback must have run by then.
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace cvl::userpaths
