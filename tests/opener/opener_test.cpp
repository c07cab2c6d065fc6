// Opening paths and revealing files as the pages ask for them: the file manager's ShowItems on a
// private session bus (a fake file manager of the test's own), and, when no file manager answers
// (no bus, nobody owning the name, no answer in time), the folder opened by the desktop's default
// handler for folders: a fake handler named in the test's own mimeapps.list, which logs what it
// was launched with (GIO hands a local folder to it as its path, as one argument).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "opener/opener.hpp"
#include "region_portal/private_bus.hpp"
#include "support/main_loop_programs.hpp"
#include "support/temp_dir.hpp"

namespace cvl::opener {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LineProgram;
using test::pump_until;

std::string uri_of(const fs::path& p) {
  gchar* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
  std::string out = u;
  g_free(u);
  return out;
}

class Opener : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The desktop's handler for folders: written before GIO first looks at desktop entries.
    files_ = new test::TempDir("cvl-opener");
    const fs::path data = std::getenv("XDG_DATA_HOME");
    const fs::path config = std::getenv("XDG_CONFIG_HOME");
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    const fs::path script = files_->path() / "open-folder";
    test::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log().string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    test::write_file(data / "applications" / "cvl-test-folders.desktop",
                     "[Desktop Entry]\nType=Application\nName=Test folders\nExec=" + script.string() +
                         " %u\nMimeType=inode/directory;\nNoDisplay=true\n");
    test::write_file(config / "mimeapps.list", "[Default Applications]\ninode/directory=cvl-test-folders.desktop\n");

    auto bus = test::PrivateBus::start();
    ASSERT_TRUE(bus) << bus.error();
    bus_ = bus->release();
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    // GIO announces launches on its shared session connection, which by default ends the process
    // when the bus goes away: this one must not.
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(shared, FALSE);
    }
  }

  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
    delete files_;
    files_ = nullptr;
  }

  static fs::path log() { return files_->path() / "opened.log"; }

  void SetUp() override {
    std::error_code ec;
    fs::remove(log(), ec);
    folder_ = files_->path() / "mi carpeta ñ";
    fs::create_directories(folder_);
    file_ = folder_ / "captura #1.png";
    test::write_file(file_, "png");
  }

  // Calls one operation and waits for its one answer.
  Result<Json> call(const std::string& op, const Json& args, std::chrono::milliseconds timeout = 4s) {
    auto facility = make_opener_facility({.urls = {.allow = {"https://*"}, .deny = {}},
                                          .paths = {.allow = {"**"}, .deny = {"/etc/*"}},
                                          .reveal_timeout = timeout});
    EXPECT_TRUE(facility->handles(op));
    std::optional<Result<Json>> answer;
    int answers = 0;
    facility->call("main", op, args, [&](Result<Json> r) {
      ++answers;
      answer = std::move(r);
    });
    EXPECT_TRUE(pump_until([&] { return answer.has_value(); }, 20s)) << op << " never answered";
    pump_until([] { return false; }, 50ms);  // a second answer would arrive here
    EXPECT_EQ(answers, 1);
    return answer.value_or(fail("no answer"));
  }

  // What the folder handler was launched with, once it has run.
  std::string opened_folders() {
    pump_until([&] { return fs::exists(log()); }, 10s);
    return fs::exists(log()) ? test::read_file(log()) : std::string();
  }

  static inline test::TempDir* files_ = nullptr;
  static inline test::PrivateBus* bus_ = nullptr;
  fs::path folder_, file_;
};

TEST_F(Opener, RevealAsksTheFileManagerToShowTheFile) {
  LineProgram manager({CVL_FAKE_FILE_MANAGER});
  ASSERT_TRUE(manager.line("ready", 10s));
  auto r = call("opener.revealItemInDir", {{"path", file_.string()}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, Json(nullptr));
  auto shown = manager.line("ShowItems", 5s);
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, "ShowItems |" + uri_of(file_));
  EXPECT_NE(shown->find("mi%20carpeta%20%C3%B1/captura%20%231.png"), std::string::npos) << *shown;
  EXPECT_FALSE(fs::exists(log())) << "the folder was opened as well";
}

TEST_F(Opener, WithoutAnAnsweringFileManagerTheFolderOpens) {
  struct Case {
    const char* name;
    bool bus;
    const char* manager;  // nullptr: nobody owns the name
  } cases[] = {
      {"no service on the bus", true, nullptr},
      {"a file manager that never answers", true, "--silent"},
      {"no session bus at all", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove(log(), ec);
    std::optional<LineProgram> manager;
    if (c.manager) {
      manager.emplace(std::vector<std::string>{CVL_FAKE_FILE_MANAGER, c.manager});
      ASSERT_TRUE(manager->line("ready", 10s));
    }
    if (!c.bus) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const auto before = std::chrono::steady_clock::now();
    auto r = call("opener.revealItemInDir", {{"path", file_.string()}}, 600ms);
    const auto took = std::chrono::steady_clock::now() - before;
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(opened_folders(), folder_.string() + "\n");
    if (c.manager) {
      EXPECT_TRUE(manager->line("ShowItems", 1s)) << "the file manager was not asked first";
    } else {
      EXPECT_LT(took, 600ms) << "waited for a file manager that is not there";
    }
  }
}

TEST_F(Opener, OpenPathOpensWithTheDefaultHandlerAndRefusesOthers) {
  auto r = call("opener.openPath", {{"path", folder_.string() + "/"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(opened_folders(), folder_.string() + "\n");

  struct Case {
    const char* op;
    Json args;
    const char* error_part;
  } cases[] = {
      {"opener.openPath", {{"path", "relative/folder"}}, "absoluta"},
      {"opener.openPath", {{"path", "/etc/passwd"}}, "no permitida"},
      {"opener.revealItemInDir", {{"path", "/etc/passwd"}}, "no permitida"},
      {"opener.revealItemInDir", Json::object(), "path"},
      {"opener.openUrl", {{"url", "file:///etc/passwd"}}, "no permitida"},
      {"opener.openUrl", {{"url", 7}}, "url"},
  };
  for (const auto& c : cases) {
    auto refused = call(c.op, c.args);
    ASSERT_FALSE(refused) << c.op << " " << c.args.dump();
    EXPECT_NE(refused.error().find(c.error_part), std::string::npos) << refused.error();
  }
}

}  // namespace
}  // namespace cvl::opener
