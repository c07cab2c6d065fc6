// The packaged front end: every request maps to a file of the table, with the right type.
#include <gtest/gtest.h>

#include <string>

#include "shell/assets.hpp"

namespace cvl::shell {
namespace {

constexpr std::string_view kOrigin = "app://localhost";

// The middle part of the built file names varies, so tests look them up by their two ends. The
// first match in table order is returned, or an empty string if there is none.
std::string key_with_suffix(std::string_view prefix, std::string_view suffix) {
  for (const auto& f : packaged_files()) {
    if (f.key.starts_with(prefix) && f.key.ends_with(suffix)) return std::string(f.key);
  }
  return {};
}

TEST(PackagedFiles, TableHoldsThePageScriptStyleAndIconAndEveryEntryDecompresses) {
  // Fatal checks, since the page's entry is dereferenced further down.
  ASSERT_NE(find_packaged("/index.html"), nullptr);
  ASSERT_NE(find_packaged("/app-icon.svg"), nullptr);
  EXPECT_FALSE(key_with_suffix("/assets/index-", ".js").empty());
  EXPECT_FALSE(key_with_suffix("/assets/index-", ".css").empty());
  for (const auto& f : packaged_files()) {
    auto bytes = decompress(f);
    ASSERT_TRUE(bytes) << f.key;
    EXPECT_EQ(bytes->size(), f.size) << f.key;
    // Strictly smaller, so an entry that gains nothing from compression, or an empty file, fails
    // here.
    EXPECT_LT(f.brotli.size(), f.size) << f.key;
  }
  auto page = decompress(*find_packaged("/index.html"));
  std::string html(page->begin(), page->end());
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_NE(html.find("<title>Corvalinth Screen Capture</title>"), std::string::npos);
  EXPECT_NE(html.find("type=\"module\" crossorigin"), std::string::npos);
  // Matches a bare tag without attributes; the module script tag checked above does not trip it.
  EXPECT_EQ(html.find("<script>"), std::string::npos) << "no inline script in the page";
}

TEST(PackagedFiles, RequestsMapToEntriesWithFallbacksToThePage) {
  std::string js = key_with_suffix("/assets/index-", ".js");
  std::string css = key_with_suffix("/assets/index-", ".css");
  // Query and fragment are dropped before the lookup, so the overlay and countdown addresses share
  // one file. "/index" has no entry of its own and is found as "/index.html". A path with no match
  // gives the page and not an error, even for a missing script. Should the js or css name be
  // empty, its row would expect an empty key, get the page and fail.
  struct Case {
    std::string url;
    std::string key;
  } cases[] = {
      {"app://localhost", "/index.html"},
      {"app://localhost/", "/index.html"},
      {"app://localhost/index.html", "/index.html"},
      {"app://localhost/index.html?overlay=1&id=0", "/index.html"},
      {"app://localhost/index.html?overlay=1&id=3&coords=1", "/index.html"},
      {"app://localhost/index.html?countdown=5", "/index.html"},
      {"app://localhost/index.html#top", "/index.html"},
      {"app://localhost/index", "/index.html"},  // key + ".html"
      {"app://localhost" + js, js},
      {"app://localhost" + js + "?v=1", js},
      {"app://localhost" + css, css},
      {"app://localhost/app-icon.svg/", "/app-icon.svg"},  // one trailing "/" dropped
      {"app://localhost/app%2Dicon.svg", "/app-icon.svg"},  // percent escapes decoded
      {"app://localhost/assets/index-missing.js", "/index.html"},
      {"app://localhost/assets", "/index.html"},
      {"app://localhost/%FF%FE", "/index.html"},  // not UTF-8: replaced, then the page
      {"http://elsewhere.example/app-icon.svg", "/index.html"},  // not our origin: empty path
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_request(c.url, kOrigin).key, c.key) << c.url;
  }
}

TEST(PackagedFiles, ContentTypesByExtension) {
  // Just the extension decides, so the names need not exist in the table. An unknown extension
  // gets the general binary type.
  struct Case {
    std::string_view key, type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-abc.js", "text/javascript"},
      {"/assets/es-abc.js", "text/javascript"},
      {"/assets/index-abc.css", "text/css"},
      {"/app-icon.svg", "image/svg+xml"},
      {"/unknown.bin", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type(c.key), c.type) << c.key;
  EXPECT_TRUE(is_html("/index.html"));
  EXPECT_FALSE(is_html("/app-icon.svg"));
}

// Tests the step before the lookup: the decoded path comes back even though the table has no such
// file, with no fallback to the page.
TEST(PackagedFiles, RequestKeyDecodesAndReplacesBrokenUtf8) {
  EXPECT_EQ(request_key("app://localhost/a%20b", kOrigin), "/a b");
  EXPECT_EQ(request_key("app://localhost/%C3%B1", kOrigin), "/\xC3\xB1");
  // C3 opens a two-byte character, so alone it is broken UTF-8 and becomes U+FFFD, the bytes EF BF
  // BD. Followed by B1, as in the line above, it is a valid letter and stays.
  EXPECT_EQ(request_key("app://localhost/%C3", kOrigin), "/\xEF\xBF\xBD");
  // A percent sign without two hex digits after it is kept as an ordinary character.
  EXPECT_EQ(request_key("app://localhost/100%", kOrigin), "/100%");
}

}  // namespace
}  // namespace cvl::shell
