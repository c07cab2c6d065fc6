// Launch at login: the XDG autostart entry's place, its Exec line, switching on and off, and
// the facility operations the main page calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "autostart/autostart.hpp"
#include "support/temp_dir.hpp"

namespace cvl::autostart {
namespace {

// The result starts as a failure, so a facility that never answers yields "no answer" instead of
// an uninitialised value. The callback writes to locals by reference, so it has to run before
// f.call returns; the counter also catches an operation that answers twice.
Result<Json> call(shell::Facility& f, const std::string& op) {
  Result<Json> out = fail("no answer");
  int answers = 0;
  f.call("main", op, Json::object(), [&](Result<Json> r) {
    out = std::move(r);
    ++answers;
  });
  EXPECT_EQ(answers, 1) << op;
  return out;
}

TEST(Autostart, EntryLivesInTheUsersAutostartFolderAndStartsHidden) {
  auto path = entry_path().value();
  // XDG_CONFIG_HOME must be set before this runs, because a path cannot be built from the null
  // that getenv returns otherwise.
  EXPECT_EQ(path.parent_path(), std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "autostart");
  EXPECT_EQ(path.filename(), "com.corvalinth.screencapture.desktop");
  // The tests that write the entry share this one path, and each removes it before it ends, so the
  // first check can expect autostart to be off.
  EXPECT_FALSE(is_enabled().value());
  ASSERT_TRUE(enable("/opt/corvalinth/corvalinth"));
  EXPECT_TRUE(is_enabled().value());
  std::string text = test::read_file(path);
  // The newlines on both sides make the whole line match; an extra argument or a quoted path would
  // fail.
  EXPECT_NE(text.find("\nExec=/opt/corvalinth/corvalinth --autostart\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nName=Corvalinth Screen Capture\n"), std::string::npos);
  EXPECT_NE(text.find("Type=Application"), std::string::npos);
  ASSERT_TRUE(disable());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(disable()) << "switching off twice is fine";
  EXPECT_FALSE(is_enabled().value());
}

// A space or a percent sign puts the path in quotes, and the percent sign is doubled because Exec
// reserves it for field codes. In the last case the file holds two backslashes before the quote
// and the dollar: unescaping the desktop file's string leaves one, which the Exec quoting rules
// then consume.
TEST(Autostart, ExecQuotesPathsThatNeedIt) {
  struct Case {
    const char* exe;
    const char* exec;
  } cases[] = {
      {"/usr/bin/corvalinth", "Exec=/usr/bin/corvalinth --autostart"},
      {"/home/ana/My Apps/corvalinth", "Exec=\"/home/ana/My Apps/corvalinth\" --autostart"},
      {"/opt/100%/c", "Exec=\"/opt/100%%/c\" --autostart"},
      {"/opt/a\"b$c/c", "Exec=\"/opt/a\\\\\"b\\\\$c/c\" --autostart"},
  };
  for (const auto& c : cases) {
    std::string text = entry_text(c.exe);
    EXPECT_NE(text.find(std::string("\n") + c.exec + "\n"), std::string::npos) << c.exe << "\n" << text;
  }
}

// The entry exists in both halves, so the state has to come from its content: Hidden=true counts
// as deleted, and an Exec line for another program is not ours.
TEST(Autostart, HiddenOrForeignEntriesDoNotCountAsOn) {
  auto path = entry_path().value();
  std::filesystem::create_directories(path.parent_path());
  test::write_file(path, "[Desktop Entry]\nExec=/usr/bin/corvalinth --autostart\nHidden=true\n");
  EXPECT_FALSE(is_enabled().value());
  test::write_file(path, "[Desktop Entry]\nExec=/usr/bin/other\n");
  EXPECT_FALSE(is_enabled().value());
  std::filesystem::remove(path);
}

TEST(Autostart, FacilityAnswersEachOperationOnce) {
  auto f = make_autostart_facility();
  EXPECT_TRUE(f->handles("autostart.enable"));
  EXPECT_TRUE(f->handles("autostart.isEnabled"));
  EXPECT_FALSE(f->handles("autostart.other"));
  // The calls build on each other: off, enable, on, disable, off. Comparing whole Json values
  // keeps null, the answer of enable and disable, apart from false.
  EXPECT_EQ(call(*f, "autostart.isEnabled").value(), Json(false));
  EXPECT_EQ(call(*f, "autostart.enable").value(), Json(nullptr));
  EXPECT_EQ(call(*f, "autostart.isEnabled").value(), Json(true));
  std::string text = test::read_file(entry_path().value());
  // The operation receives no path, so the entry must name the running test binary. The match
  // depends on that binary being called test_autostart and on a build folder whose path needs no
  // quoting.
  EXPECT_NE(text.find("test_autostart --autostart"), std::string::npos) << "this executable: " << text;
  EXPECT_EQ(call(*f, "autostart.disable").value(), Json(nullptr));
  EXPECT_EQ(call(*f, "autostart.isEnabled").value(), Json(false));
}

}  // namespace
}  // namespace cvl::autostart
