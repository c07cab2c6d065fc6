// Facility calls with a body of bytes: which requests reach a facility, and with what.
#include "shell/body_call.hpp"

#include <gtest/gtest.h>

namespace cvl::shell {
namespace {

// Each refused row breaks one thing and leaves the rest valid, so its status and text can be put
// down to that one rule. The rows share one permission set: main may encode, overlays may only
// read the clipboard.
TEST(BodyCall, OnlyGrantedCallsFromOurPagesWithTheirArguments) {
  Permissions p;
  p.grant("main", {"image.encodePng"});
  p.grant("overlay-*", {"clipboard.readImage"});
  // overlay-0 does match a grant, only for another operation, so its 403 shows that a known window
  // is not enough. The empty label stands for a caller that has no window label.
  const std::optional<std::string> main = "main", overlay = "overlay-0", none;
  const std::string args = "args=%7B%22width%22%3A3840%2C%22height%22%3A2160%7D";  // {"width":3840,"height":2160}
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::string query;
    std::optional<std::string> label;
    int status;  // 0: accepted
    std::string text;
  } cases[] = {
      {"the main page's encoding", "POST", "/_facility/image.encodePng", args, main, 0, ""},
      {"no arguments", "POST", "/_facility/image.encodePng", "", main, 0, ""},
      {"a page not ours, or no window of ours", "POST", "/_facility/image.encodePng", args, none, 403,
       "origen no permitido"},
      {"a window without the grant", "POST", "/_facility/image.encodePng", args, overlay, 403,
       "operación no permitida en la ventana overlay-0: image.encodePng"},
      {"an operation not granted anywhere", "POST", "/_facility/path.tempDir", args, main, 403,
       "operación no permitida en la ventana main: path.tempDir"},
      {"a read, not a post", "GET", "/_facility/image.encodePng", args, main, 405, "mensaje inválido"},
      {"no operation", "POST", "/_facility/", args, main, 404, "mensaje inválido"},
      {"a path below the operation", "POST", "/_facility/image.encodePng/x", args, main, 404, "mensaje inválido"},
      {"another path", "POST", "/index.html", args, main, 404, "mensaje inválido"},
      {"arguments that are not JSON", "POST", "/_facility/image.encodePng", "args=%7Bwidth", main, 400,
       "mensaje inválido"},
      {"arguments that are not an object", "POST", "/_facility/image.encodePng", "args=%5B1%2C2%5D", main, 400,
       "mensaje inválido"},
      {"a query without arguments", "POST", "/_facility/image.encodePng", "width=3840", main, 400,
       "mensaje inválido"},
      {"a broken escape", "POST", "/_facility/image.encodePng", "args=%zz", main, 400, "mensaje inválido"},
  };
  for (const auto& c : cases) {
    auto r = read_body_call(c.method, c.path, c.query, c.label, p);
    if (c.status == 0) {
      // The streamed r.error() is evaluated only when the assertion fails, so an accepted result
      // is never asked for its error.
      ASSERT_TRUE(r) << c.name << ": " << r.error().text;
      EXPECT_EQ(r->op, "image.encodePng") << c.name;
      // The row with an empty query passes here too: missing arguments become an object, not null.
      // A query that is present but has no args member is refused with 400.
      EXPECT_TRUE(r->args.is_object()) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().status, c.status) << c.name;
      EXPECT_EQ(r.error().text, c.text) << c.name;
    }
  }
  // The table checks only that args is an object; this repeats the first row to compare the
  // decoded values, with 3840 and 2160 as numbers rather than text.
  auto r = read_body_call("POST", "/_facility/image.encodePng", args, main, p);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->args, (Json{{"width", 3840}, {"height", 2160}}));
}

// The result is an optional error, so an empty one means the lengths agree. Zero bytes are fine
// when zero were declared.
TEST(BodyCall, BodyMustHoldExactlyTheBytesAskedFor) {
  EXPECT_FALSE(check_body_length(16, 16));
  EXPECT_FALSE(check_body_length(0, 0));
  // One byte short, one byte over, and nothing at all where four bytes were declared.
  for (auto [got, want] : {std::pair<std::size_t, std::size_t>{15, 16}, {17, 16}, {0, 4}}) {
    auto r = check_body_length(got, want);
    ASSERT_TRUE(r) << got;
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(r->text, "los datos no coinciden con el tamaño declarado");
  }
  // The prefix must be followed by a slash and stand at the very start: the second path lacks the
  // slash, the third has the prefix further in.
  EXPECT_TRUE(is_body_call_path("/_facility/image.encodePng"));
  EXPECT_FALSE(is_body_call_path("/_facilityx"));
  EXPECT_FALSE(is_body_call_path("/assets/_facility/x"));
}

}  // namespace
}  // namespace cvl::shell
