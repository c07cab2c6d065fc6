// set_native_theme: exactly "dark" and exactly "light" choose; every other text follows the system.
#include <gtest/gtest.h>

#include "support/command_harness.hpp"
#include "theme/theme.hpp"

namespace cvl::theme {
namespace {

// Runs set_native_theme through the dispatcher and reads the text that reaches the harness's
// shell. The table shows that the whole text is compared, case and spaces included: "Dark", "dark
// " and "darkness" each arrive as "system". Clearing the shell before each case keeps an earlier
// result from passing for a new one.
TEST(NativeTheme, TextsChooseTheShellTheme) {
  test::CommandHarness h;
  register_commands(h.dispatcher);
  struct Case {
    Json theme;
    std::string shell_theme;
  } cases[] = {
      {"dark", "dark"},     {"light", "light"},   {"system", "system"}, {"", "system"},
      {"Dark", "system"},   {"LIGHT", "system"},  {"dark ", "system"},  {"darkness", "system"},
  };
  for (const auto& c : cases) {
    h.shell.theme.clear();
    auto a = h.call("set_native_theme", {{"theme", c.theme}});
    EXPECT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value, Json(nullptr));
    EXPECT_EQ(h.shell.theme, c.shell_theme) << c.theme.dump();
  }
}

TEST(NativeTheme, ArgumentErrorsChangeNothing) {
  test::CommandHarness h;
  register_commands(h.dispatcher);
  h.shell.theme = "unchanged";
  auto missing = h.call("set_native_theme", Json::object());
  EXPECT_EQ(missing.error,
            "invalid args `theme` for command `set_native_theme`: command set_native_theme missing "
            "required key theme");
  // Here the key is present with a number as its value, so the marker must survive a type error as
  // well.
  auto wrong = h.call("set_native_theme", {{"theme", 1}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(h.shell.theme, "unchanged");
}

}  // namespace
}  // namespace cvl::theme
