// The display's scale rule on the root's resource database: Xft.dpi / 96, and nothing for a
// missing or unreadable resolution (the caller then takes 1.0).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/display.hpp"

namespace cvl::platform {
namespace {

// An empty optional and 1.0 are different answers: the first means that no usable resolution was
// found, the second that 96 dpi was read.
TEST(DisplayScale, XftDpiOverNinetySix) {
  struct Case {
    const char* name;
    std::string db;
    std::optional<double> want;
  };
  // The key must match a whole resource name and the value must be one finite, positive number
  // with nothing but white space around it. In the NUL case the length 14 keeps the text from
  // ending at the NUL, and the literal is split because "\00" would be read as a single escape. A
  // parser that stopped at the NUL would accept 12 and answer 0.125.
  const Case cases[] = {
      {"96 dpi", "Xft.dpi:\t96\n", 1.0},
      {"120 dpi", "Xft.dpi:\t120\n", 1.25},
      {"144 dpi among other resources", "Xcursor.size:\t24\nXft.dpi:\t144\nXft.antialias:\t1\n", 1.5},
      {"192 dpi, last line without newline", "Xft.hinting:\t1\nXft.dpi:\t192", 2.0},
      {"fractional dpi", "Xft.dpi:\t108.5\n", 108.5 / 96.0},
      {"spaces and a carriage return", "Xft.dpi:   120  \r\n", 1.25},
      {"the first Xft.dpi line decides", "Xft.dpi:\t120\nXft.dpi:\t192\n", 1.25},
      {"empty database", "", std::nullopt},
      {"no Xft.dpi", "Xcursor.size:\t24\nXft.antialias:\t1\n", std::nullopt},
      {"another resource ending in dpi", "Xft.dpiX:\t120\nfoo.Xft.dpi:\t120\n", std::nullopt},
      {"empty value", "Xft.dpi:\n", std::nullopt},
      {"zero", "Xft.dpi:\t0\n", std::nullopt},
      {"negative", "Xft.dpi:\t-120\n", std::nullopt},
      {"a word", "Xft.dpi:\tlarge\n", std::nullopt},
      {"trailing garbage", "Xft.dpi:\t120x\n", std::nullopt},
      {"two numbers", "Xft.dpi:\t120 144\n", std::nullopt},
      {"infinity", "Xft.dpi:\tinf\n", std::nullopt},
      {"not a number", "Xft.dpi:\tnan\n", std::nullopt},
      {"overflows a double", "Xft.dpi:\t1e999\n", std::nullopt},
      {"a NUL inside the value", std::string("Xft.dpi:\t12\0" "0\n", 14), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = scale_from_resources(c.db);
    // Asserted, not expected: once both sides agree on having a value, the dereference below is
    // valid.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << (got ? *got : 0.0);
    if (c.want) EXPECT_DOUBLE_EQ(*got, *c.want);
  }
}

TEST(DisplayScale, WithoutADisplayIsOne) {
  const char* saved = std::getenv("DISPLAY");
  // Copied before the variable changes, since setenv may invalidate the pointer that getenv
  // returned.
  std::string keep = saved ? saved : "";
  ::setenv("DISPLAY", ":65000", 1);  // no server there
  // A failed expectation lets the test go on, so DISPLAY is still restored for the tests that
  // share this process.
  EXPECT_EQ(display_scale(), 1.0);
  if (saved) {
    ::setenv("DISPLAY", keep.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
}

}  // namespace
}  // namespace cvl::platform
