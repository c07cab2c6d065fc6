// Global shortcuts and the tray icon on a private X server (one per test program: GTK connects
// once): grabs on the root window, a combination already held by another client, key presses
// sent through XTEST while no window of ours is shown; the indicator's menu and icon file.
#include "menu/gtk_menu.hpp"
#include "menu/shortcuts.hpp"
#include "menu/tray.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/x_server.hpp"

// After everything else: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace cvl::menu {
namespace {

class OnPrivateX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto x = test::XServer::xvfb(800, 600);
    ASSERT_TRUE(x) << x.error();
    server_ = std::move(*x);
    server_->export_display();
    // The indicator must never reach the user's own session bus (it would show a tray icon on
    // their desktop): a bus address that leads nowhere.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/cvl-test-no-bus", TRUE);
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

TEST_F(OnPrivateX, DigitCombinationsFireAndATakenOneIsReportedWithoutStoppingTheOthers) {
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

TEST_F(OnPrivateX, TrayMenuChangesInPlaceAndEachIconIsANewFile) {
  // Any GLib critical (a handler left on a destroyed menu entry) fails the test.
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL));
  auto dir = std::filesystem::temp_directory_path() / ("cvl-tray-test-" + std::to_string(::getpid()));
  std::vector<std::string> clicked;
  {
    auto tray = TrayIcon::create("test-tray", dir, [&](const std::string& id) { clicked.push_back(id); });
    ASSERT_TRUE(tray) << tray.error();
    for (int round = 0; round < 3; ++round) {
      auto items = parse_menu_items(Json::parse(R"([
        {"id": "show", "text": "Mostrar ventana"}, {"kind": "separator"},
        {"id": "screen", "text": "Capturar pantalla", "accelerator": "CmdOrCtrl+Shift+2"},
        {"id": "update", "text": "Buscando…", "enabled": false}])"));
      ASSERT_TRUE(items);
      (*tray)->set_menu(*items);
      while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    }
    RgbaImage img{4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 200)};
    ASSERT_TRUE((*tray)->set_icon(img));
    ASSERT_TRUE((*tray)->set_icon(img));
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u) << "the previous image is removed";
    std::ifstream f(files[0], std::ios::binary);
    char sig[8];
    f.read(sig, 8);
    EXPECT_EQ(std::string(sig, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The indicator shows the file by its absolute path; no icon theme path is set.
    const char* shown = app_indicator_get_icon((*tray)->indicator());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(std::filesystem::path(shown), files[0]);
    EXPECT_EQ(app_indicator_get_icon_theme_path((*tray)->indicator()), nullptr);
    auto bad = (*tray)->set_icon(RgbaImage{4, 4, std::vector<std::uint8_t>(10)});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "icono inválido: el tamaño no coincide con los píxeles");
  }
  // Gone with the tray: its image file too.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
}


// A menu given the same entries with other texts or states keeps its entry widgets (an exported
// menu then follows label changes one by one); other entries or key hints rebuild it.
TEST_F(OnPrivateX, MenuWithTheSameEntriesChangesInPlace) {
  auto items = [](const char* json) {
    auto r = parse_menu_items(Json::parse(json));
    EXPECT_TRUE(r) << r.error();
    return r ? *r : std::vector<MenuItemDef>{};
  };
  auto children = [](GtkWidget* menu) {
    std::vector<GtkWidget*> out;
    GList* l = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = l; i; i = i->next) out.push_back(GTK_WIDGET(i->data));
    g_list_free(l);
    return out;
  };
  auto label = [](GtkWidget* w) { return std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(w))); };
  std::vector<std::string> clicked;
  auto on_click = [&](const std::string& id) { clicked.push_back(id); };
  GtkWidget* menu = build_gtk_menu(items(R"([
      {"id": "show", "text": "Mostrar ventana"}, {"kind": "separator"},
      {"id": "screen", "text": "Capturar pantalla", "accelerator": "CmdOrCtrl+Shift+2"},
      {"id": "delay", "kind": "check", "text": "Con retardo", "checked": false}])"), on_click);
  auto before = children(menu);
  ASSERT_EQ(before.size(), 4u);
  gpointer first = before[0];  // a weak pointer: a new widget could reuse a destroyed one's address
  g_object_add_weak_pointer(G_OBJECT(first), &first);

  refill_gtk_menu(menu, items(R"([
      {"id": "show", "text": "Show window"}, {"kind": "separator"},
      {"id": "screen", "text": "Capture screen", "accelerator": "CmdOrCtrl+Shift+2", "enabled": false},
      {"id": "delay", "kind": "check", "text": "Delayed", "checked": true}])"), on_click);
  auto after = children(menu);
  ASSERT_NE(first, nullptr) << "the same entries are changed in place";
  g_object_remove_weak_pointer(G_OBJECT(first), &first);
  EXPECT_EQ(after, before);
  EXPECT_EQ(label(after[0]), "Show window");
  EXPECT_EQ(label(after[2]), "Capture screen");
  EXPECT_FALSE(gtk_widget_get_sensitive(after[2]));
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(after[3])));
  EXPECT_TRUE(clicked.empty()) << "changing an entry's state is no click";
  gtk_menu_item_activate(GTK_MENU_ITEM(after[0]));
  EXPECT_EQ(clicked, std::vector<std::string>{"show"});

  struct Case {
    const char* what;
    const char* json;
    std::size_t count;
  };
  for (const Case& c : {
           Case{"an entry more", R"([{"id": "show", "text": "Show window"}, {"kind": "separator"},
                {"id": "screen", "text": "Capture screen", "accelerator": "CmdOrCtrl+Shift+2"},
                {"id": "delay", "kind": "check", "text": "Delayed"}, {"id": "quit", "text": "Quit"}])", 5},
           Case{"another key hint", R"([{"id": "show", "text": "Show window"}, {"kind": "separator"},
                {"id": "screen", "text": "Capture screen", "accelerator": "CmdOrCtrl+Shift+3"},
                {"id": "delay", "kind": "check", "text": "Delayed"}])", 4},
           Case{"an entry of another kind", R"([{"id": "show", "text": "Show window"}, {"kind": "separator"},
                {"id": "screen", "text": "Capture screen", "accelerator": "CmdOrCtrl+Shift+3"},
                {"id": "delay", "text": "Delayed"}])", 4},
       }) {
    // Pointers can be reused by new widgets: the old first entry is watched with a weak pointer.
    gpointer old_first = children(menu)[0];
    g_object_add_weak_pointer(G_OBJECT(old_first), &old_first);
    refill_gtk_menu(menu, items(c.json), on_click);
    auto now = children(menu);
    ASSERT_EQ(now.size(), c.count) << c.what;
    EXPECT_EQ(old_first, nullptr) << c.what << ": rebuilt";
    if (old_first) g_object_remove_weak_pointer(G_OBJECT(old_first), &old_first);
    EXPECT_EQ(label(now[2]), "Capture screen") << c.what;
  }
  gtk_widget_destroy(menu);
  g_object_unref(menu);
}

}  // namespace
}  // namespace cvl::menu
