// The embedded application configuration: identity, the main window, the policy, the grants.
#include <gtest/gtest.h>

#include "shell/app_config.hpp"

namespace cvl::shell {
namespace {

// The expected values are literals, so a change to the configured identity or main window has to
// be made here as well.
TEST(AppConfig, IdentityAndMainWindow) {
  const auto& c = app_config();
  EXPECT_EQ(c.identity.product_name, "Corvalinth Screen Capture");
  EXPECT_EQ(c.identity.version, "1.7.0");
  EXPECT_EQ(c.identity.identifier, "com.corvalinth.screencapture");
  // This must stop the test on failure, since windows[0] is read next and an empty list has no
  // such element.
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.def.label, "main");
  EXPECT_EQ(w.def.page, "index.html");
  EXPECT_EQ(w.def.title, "Corvalinth Screen Capture");
  EXPECT_EQ(w.def.width, 1100);
  EXPECT_EQ(w.def.height, 760);
  EXPECT_EQ(w.min_width, 700);
  EXPECT_EQ(w.min_height, 500);
  EXPECT_FALSE(w.def.visible) << "created hidden; the setup hook shows it";
  EXPECT_TRUE(w.def.resizable);
  EXPECT_TRUE(w.def.decorations);
  EXPECT_FALSE(w.def.x.has_value()) << "the window manager places it";
  EXPECT_EQ(c.origin, "app://localhost");
}

// Directives are looked for as substrings, so their order in the policy is free. A match also
// succeeds when more sources follow it, as in script-src 'self' with another word after it, and so
// the unwanted words get their own checks.
TEST(AppConfig, PolicyKeepsPagesToTheirOwnOriginAndPackagedScripts) {
  const std::string& csp = app_config().csp;
  for (const char* d : {"base-uri 'self'", "connect-src 'self'", "default-src 'self'",
                        "font-src 'self' data:", "form-action 'none'", "frame-ancestors 'none'",
                        "frame-src 'none'", "img-src 'self' data: blob:", "object-src 'none'",
                        "script-src 'self'", "style-src 'self' 'unsafe-inline'"}) {
    EXPECT_NE(csp.find(d), std::string::npos) << d;
  }
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
  EXPECT_EQ(csp.find("ipc.localhost"), std::string::npos);
  // Each member becomes its name, a space and its value; members are joined by a semicolon and a
  // space, with nothing after the last one.
  EXPECT_EQ(serialize_csp(Json{{"a", "x"}, {"b", "y z"}}), "a x; b y z");
}

// Labels reach their grants through patterns, so overlay-0, overlay-1 and overlay-12 share one set
// while a bare overlay gets nothing. Overlays may load and read a store but not set or save it,
// and may ask whether a window is visible but not show or hide it. A label without grants and an
// operation that does not exist are refused, not reported as errors.
TEST(AppConfig, GrantsPerWindowKind) {
  const auto& p = app_config().permissions;
  struct Case {
    const char* label;
    const char* op;
    bool allowed;
  } cases[] = {
      {"main", "event.emit", true},         {"countdown", "event.listen", true},
      {"overlay-0", "event.emit", true},    {"countdown", "store.get", false},
      {"countdown", "store.load", false},   {"overlay-0", "store.load", true},
      {"overlay-12", "store.get", true},    {"overlay-1", "store.set", false},
      {"overlay-1", "store.save", false},   {"overlay-1", "window.show", false},
      {"overlay-1", "window.hide", false},  {"overlay-1", "window.setFocus", false},
      {"overlay-1", "window.isVisible", true}, {"overlay", "store.load", false},
      {"overlay", "event.emit", false},     {"main", "store.set", true},
      {"main", "window.show", true},        {"main", "updater.check", true},
      {"main", "opener.openUrl", true},     {"countdown", "opener.openUrl", false},
      {"main", "clipboard.writeText", false}, {"main", "no.such.op", false},
      {"other", "event.emit", false},       {"main", "menu.popup", true},
      {"countdown", "tray.new", true},     {"main", "drag.start", true},
      {"overlay-0", "drag.start", false},  {"main", "path.tempDir", true},
      {"countdown", "path.tempDir", false}, {"main", "opener.revealItemInDir", true},
      {"main", "flows.seal", true},        {"overlay-0", "flows.unseal", false},
      {"countdown", "flows.setAsideUnreadable", false},
      {"main", "image.encodePng", true},   {"overlay-0", "image.encodePng", false},
      {"countdown", "image.encodePng", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(p.allowed(c.label, c.op), c.allowed) << c.label << " " << c.op;
  }
  // Pins the total, so an operation added to or dropped from the permissions fails here even if no
  // row above names it.
  EXPECT_EQ(p.operation_count(), 135u);
}

// What decides is the scheme: web, mail and telephone addresses may be opened, while local files,
// scripts, ftp and the application's own origin may not.
TEST(AppConfig, OpenerScopes) {
  const auto& c = app_config();
  for (const char* ok : {"https://example.org/x", "http://example.org", "mailto:a@b.c", "tel:123"}) {
    EXPECT_TRUE(c.open_url.permits(ok)) << ok;
  }
  for (const char* no : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "app://localhost/"}) {
    EXPECT_FALSE(c.open_url.permits(no)) << no;
  }
  EXPECT_TRUE(c.open_path.permits("/home/user/Pictures"));
}

// The star of a window pattern needs at least one character, so overlay- is no match, whereas in a
// glob it may stand for nothing, as ** against an empty text shows. In axxbyyc the stars take xx
// and yy; without the last c the pattern's final letter has nothing left to match. A pattern
// without a star must equal the whole label.
TEST(AppConfig, WindowPatternsAndGlobs) {
  EXPECT_TRUE(window_pattern_matches("overlay-*", "overlay-0"));
  EXPECT_TRUE(window_pattern_matches("overlay-*", "overlay-10"));
  EXPECT_FALSE(window_pattern_matches("overlay-*", "overlay-"));
  EXPECT_FALSE(window_pattern_matches("overlay-*", "overlay"));
  EXPECT_FALSE(window_pattern_matches("main", "main2"));
  EXPECT_TRUE(glob_matches("a*b*c", "axxbyyc"));
  EXPECT_FALSE(glob_matches("a*b*c", "axxbyy"));
  EXPECT_TRUE(glob_matches("**", ""));
}

// The first text is not JSON at all; the second is valid JSON but has none of the content a
// configuration needs. Both come back as a failed result.
TEST(AppConfig, BrokenConfigurationIsAnError) {
  EXPECT_FALSE(parse_app_config("{"));
  EXPECT_FALSE(parse_app_config("{}"));
}

}  // namespace
}  // namespace cvl::shell
