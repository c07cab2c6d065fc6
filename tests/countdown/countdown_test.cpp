// The countdown window: its place on the chosen monitor, at most one at a time, and closing.
#include <gtest/gtest.h>

#include "countdown/countdown.hpp"
#include "support/command_harness.hpp"

namespace cvl::countdown {
namespace {

// A pure check of countdown_window_def: no shell or dispatcher is involved. The expected centre is
// origin plus half the size, for example 1920 + 1600 / 2 = 2720 and 900 / 2 = 450 for the monitor
// right of the primary.
TEST(CountdownDef, CentredOnTheMonitorsPhysicalCentre) {
  // The shell turns the centre into its own units; the monitor's scale (1.25 at 120 dpi) does
  // not move the window.
  struct Case {
    const char* name;
    ShellMonitor m;
    int x, y;
  };
  // The odd-size row needs both signs: -1921 + 960.5 = -960.5 must give -961, while 540.5 must
  // give 541. Truncation or rounding up would fail one of the two.
  const Case cases[] = {
      {"1920x1080 at 100 %", {"a", 0, 0, 1920, 1080, 1.0, true}, 960, 540},
      {"1920x1080 at 120 dpi", {"a", 0, 0, 1920, 1080, 1.25, true}, 960, 540},
      {"2880x1620 at 150 %", {"b", 0, 0, 2880, 1620, 1.5, true}, 1440, 810},
      {"right of the primary at 120 dpi", {"c", 1920, 0, 1600, 900, 1.25, false}, 2720, 450},
      {"odd size rounds half away from zero", {"e", -1921, 0, 1921, 1081, 1.0, false}, -961, 541},
      {"unknown scale counts as 1", {"d", 0, 0, 1920, 1080, 0.0, true}, 960, 540},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto def = countdown_window_def(c.m, 5);
    EXPECT_EQ(def.label, "countdown");
    EXPECT_EQ(def.page, "index.html?countdown=5");
    EXPECT_EQ(def.title, "");
    // Fatal on failure, because the next lines dereference the optional.
    ASSERT_TRUE(def.centre.has_value());
    EXPECT_EQ(def.centre->x, c.x);
    EXPECT_EQ(def.centre->y, c.y);
    EXPECT_EQ(def.width, 152);
    EXPECT_EQ(def.height, 152);
    EXPECT_FALSE(def.cover.has_value());
    EXPECT_FALSE(def.decorations);
    EXPECT_FALSE(def.resizable);
    EXPECT_TRUE(def.always_on_top);
    EXPECT_TRUE(def.skip_taskbar);
    EXPECT_FALSE(def.focused) << "the user's focus stays where it was";
    EXPECT_TRUE(def.visible);
  }
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("DISPLAY");  // no pointer to follow: the chooser takes the primary monitor
    register_commands(h.dispatcher);
    // Only "left" carries the primary flag, so a window centred at x = 960 proves the choice;
    // "right" would give 2720.
    h.shell.monitor_list = {{"left", 0, 0, 1920, 1080, 1.0, true}, {"right", 1920, 0, 1600, 900, 1.0, false}};
  }
  test::CommandHarness h;
};

TEST_F(Commands, OpensOnceAndKeepsTheWindowItHas) {
  auto a = h.call("open_countdown", {{"seconds", 3}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(a.value.is_null());
  ASSERT_EQ(h.shell.built().size(), 1u);
  EXPECT_EQ(h.shell.built()[0].page, "index.html?countdown=3");
  EXPECT_EQ(h.shell.built()[0].centre->x, 960);
  // The different number of seconds changes nothing: a window already open keeps its first page.
  a = h.call("open_countdown", {{"seconds", 10}});
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(h.shell.built().size(), 1u) << "a second open neither builds nor moves anything";
}

TEST_F(Commands, CloseAnswersNullWithOrWithoutAWindow) {
  auto a = h.call("close_countdown");
  ASSERT_TRUE(a.ok);
  EXPECT_TRUE(a.value.is_null());
  // With no window open the command still succeeds, but the shell must not be asked to close
  // anything.
  EXPECT_TRUE(h.shell.calls().empty());
  ASSERT_TRUE(h.call("open_countdown", {{"seconds", 3}}).ok);
  ASSERT_TRUE(h.call("close_countdown").ok);
  EXPECT_FALSE(h.shell.window_exists("countdown"));
  EXPECT_EQ(h.shell.calls().back(), "close countdown");
}

TEST_F(Commands, NoMonitorAndBadArguments) {
  h.shell.monitor_list.clear();
  EXPECT_EQ(h.call("open_countdown", {{"seconds", 3}}).error, "no hay monitor");
  EXPECT_TRUE(h.shell.built().empty());
  // The monitor list is still empty here, so getting the argument error shows that arguments are
  // checked before a monitor is looked for.
  EXPECT_TRUE(h.call("open_countdown", {{"seconds", -1}}).error.starts_with("invalid args `seconds`"));
  EXPECT_TRUE(h.call("open_countdown").error.starts_with("invalid args `seconds`"));
}

}  // namespace
}  // namespace cvl::countdown
