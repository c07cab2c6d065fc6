// The program in front, on a private Xvfb: the test plays the window manager and sets
// _NET_ACTIVE_WINDOW on the root to a window whose _NET_WM_PID is a process it started.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <filesystem>

#include "platform/foreground.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"

namespace cvl::capture {
void register_commands(Dispatcher& d);
}

namespace cvl::platform {
namespace {

namespace fs = std::filesystem;

// Both slash kinds split the path, and only the exact endings ".exe" and ".EXE" are cut, so
// "Tool.Exe" stays whole. A name that is empty, or becomes empty once the suffix is gone, gives
// nullopt.
TEST(AppNameFromExePath, KeepsTheLastComponentAndDropsOnlyExactExeSuffixes) {
  struct Case { const char* path; std::optional<std::string> name; };
  for (Case c : {Case{"/usr/bin/firefox-esr", "firefox-esr"}, Case{"C:\\Windows\\explorer.exe", "explorer"},
                 Case{"/opt/app/TOOL.EXE", "TOOL"}, Case{"/opt/app/Tool.Exe", "Tool.Exe"},
                 Case{"/opt/app/.exe", std::nullopt}, Case{"/opt/app/.EXE", std::nullopt},
                 Case{"/opt/app/a.exe", "a"}, Case{"/opt/app/", std::nullopt}, Case{"plain", "plain"},
                 Case{"/x/archive.tar.gz", "archive.tar.gz"}}) {
    EXPECT_EQ(app_name_from_exe_path(c.path), c.name) << c.path;
  }
}

class Frontmost : public ::testing::Test {
 protected:
  // ASSERT leaves this function early when Xvfb doesn't start, and then c_ stays null, which is
  // why TearDown tests it.
  void SetUp() override {
    auto x = test::XServer::xvfb(320, 240, 24);
    ASSERT_TRUE(x.has_value()) << x.error();
    server_ = std::move(*x);
    server_->export_display();
    c_ = xcb_connect(server_->display().c_str(), nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    capture::register_commands(h.dispatcher);
  }
  void TearDown() override {
    for (pid_t p : children_) {
      // SIGKILL ends the sleeps before their 30 seconds are up, and waitpid reaps them so that no
      // zombies pile up in the test process.
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    if (c_) xcb_disconnect(c_);
  }
  xcb_atom_t atom(const char* name) {
    // The 0 is only_if_exists: the atom is created when no client has interned it yet, as on a
    // fresh server without a window manager. The reply is malloc'd by xcb and belongs to the
    // caller.
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
    xcb_atom_t a = r->atom;
    free(r);
    return a;
  }
  // A window owned by pid, made the active one.
  void activate(std::uint32_t pid) {
    xcb_window_t w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &w);
    // This round trip flushes the queued requests and returns after the server has handled them in
    // order. Without it the command could look at the root before the properties are set.
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  // Starts a copy of sleep under the given file name.
  pid_t start_program(const std::string& name) {
    fs::path exe = dir_ / name;
    // A real copy is needed: /proc/<pid>/exe resolves symbolic links, so a link to sleep would
    // show the name of its target.
    fs::copy_file("/bin/sleep", exe, fs::copy_options::overwrite_existing);
    fs::permissions(exe, fs::perms::owner_all);
    std::string path = exe.string();
    char arg[] = "30";
    char* argv[] = {path.data(), arg, nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    children_.push_back(pid);
    // Wait until the child runs the copied program.
    for (int i = 0; i < 200; ++i) {
      std::error_code ec;
      // The error_code overload keeps an unreadable link from throwing. 200 tries of 10 ms bound
      // the wait at about two seconds.
      if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == exe) break;
      usleep(10000);
    }
    return pid;
  }
  // Declared first, so it is destroyed last, after the harness.
  std::unique_ptr<test::XServer> server_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  test::TempDir dir_;
  std::vector<pid_t> children_;
  test::CommandHarness h;
};

TEST_F(Frontmost, NullWithoutAnActiveWindow) {
  auto a = h.call("frontmost_app");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(a.value.is_null());
}

TEST_F(Frontmost, NamesTheActiveWindowsProgram) {
  struct Case { const char* file; Json answer; };
  // Earlier programs keep running until TearDown, so each pass also shows that the newest value on
  // the root decides.
  for (Case c : {Case{"visor-de-notas", "visor-de-notas"}, Case{"EDITOR.EXE", "EDITOR"},
                 Case{"Mixed.Exe", "Mixed.Exe"}, Case{".exe", nullptr}}) {
    SCOPED_TRACE(c.file);
    activate(static_cast<std::uint32_t>(start_program(c.file)));
    auto a = h.call("frontmost_app");
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value, c.answer);
  }
}

TEST_F(Frontmost, NullForThisProcessAndForMissingOrDeadProcesses) {
  // 0x7FFFFFF0 is far above the largest pid Linux hands out, so no process can have it.
  for (std::uint32_t pid : {static_cast<std::uint32_t>(getpid()), 0u, 0x7FFFFFF0u}) {
    activate(pid);
    EXPECT_TRUE(h.call("frontmost_app").value.is_null()) << pid;
  }
}

}  // namespace
}  // namespace cvl::platform
