// Global shortcuts on a private X server: grabs on the root window, a combination already held
// by another client, key presses sent through XTEST while no window of ours is shown.
#include "menu/shortcuts.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/x_server.hpp"

// After everything else: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

namespace cvl::menu {
namespace {

class GlobalShortcutsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto x = test::XServer::xvfb(800, 600);
    ASSERT_TRUE(x) << x.error();
    server_ = std::move(*x);
    server_->export_display();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  static void TearDownTestSuite() { server_.reset(); }

  // Another program's connection: it holds combinations and types keys.
  struct OtherClient {
    Display* d = XOpenDisplay(nullptr);
    ~OtherClient() {
      if (d) XCloseDisplay(d);
    }
    void grab(KeySym sym, unsigned mods) {
      XGrabKey(d, XKeysymToKeycode(d, sym), mods, DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync);
      XSync(d, False);
    }
    void type(std::vector<KeySym> chord) {
      for (KeySym s : chord) XTestFakeKeyEvent(d, XKeysymToKeycode(d, s), True, 0);
      for (auto it = chord.rbegin(); it != chord.rend(); ++it) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, *it), False, 0);
      }
      XSync(d, False);
    }
  };

  static void pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
      while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
      g_usleep(5000);
    }
  }

  static inline std::unique_ptr<test::XServer> server_;
};

TEST_F(GlobalShortcutsTest, DigitCombinationsFireAndATakenOneIsReportedWithoutStoppingTheOthers) {
  OtherClient other;
  ASSERT_NE(other.d, nullptr);
  other.grab(XK_7, ControlMask | ShiftMask);

  GlobalShortcuts shortcuts;
  std::vector<std::string> pressed;
  auto note = [&](const std::string& s) { pressed.push_back(s); };
  EXPECT_TRUE(shortcuts.add("CommandOrControl+Shift+2", note));
  auto taken = shortcuts.add("CommandOrControl+Shift+7", note);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "no se pudo registrar el atajo CommandOrControl+Shift+7: otro programa lo usa");
  EXPECT_TRUE(shortcuts.add("CommandOrControl+Shift+8", note));
  EXPECT_TRUE(shortcuts.holds("CommandOrControl+Shift+2"));
  EXPECT_FALSE(shortcuts.holds("CommandOrControl+Shift+7"));

  auto again = shortcuts.add("CommandOrControl+Shift+2", note);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "el atajo CommandOrControl+Shift+2 ya está registrado");

  other.type({XK_Control_L, XK_Shift_L, XK_2});
  pump_until([&] { return !pressed.empty(); }, std::chrono::seconds(5));
  other.type({XK_Control_L, XK_Shift_L, XK_8});
  pump_until([&] { return pressed.size() >= 2; }, std::chrono::seconds(5));
  ASSERT_EQ(pressed, (std::vector<std::string>{"CommandOrControl+Shift+2", "CommandOrControl+Shift+8"}));

  // Plain 2 and Ctrl+2 are not ours.
  other.type({XK_2});
  other.type({XK_Control_L, XK_2});
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(pressed.size(), 2u);

  // Given up: the combination can be taken by anyone, and presses no longer arrive.
  shortcuts.remove_all();
  EXPECT_FALSE(shortcuts.holds("CommandOrControl+Shift+2"));
  other.type({XK_Control_L, XK_Shift_L, XK_2});
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(pressed.size(), 2u);
  EXPECT_TRUE(shortcuts.add("CommandOrControl+Shift+2", note));
}

}  // namespace
}  // namespace cvl::menu
