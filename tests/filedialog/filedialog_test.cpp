/*
 * Checks how page-supplied JSON becomes a dialog request, and how a file extension becomes a glob
 * that matches either letter case.
 */
#include <gtest/gtest.h>

#include "filedialog/filedialog.hpp"

namespace cvl::filedialog {
namespace {

TEST(FileDialogRequest, ReadsThePagesArgumentsAndRefusesWrongKinds) {
  auto r = parse_request(false, Json{{"directory", true},
                                     {"multiple", false},
                                     {"defaultPath", "/tmp"},
                                     {"filters", {{{"name", "Imágenes"}, {"extensions", {"png", "jpg"}}}}}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->directory);
  EXPECT_FALSE(r->multiple);
  EXPECT_EQ(r->default_path, "/tmp");
  ASSERT_EQ(r->filters.size(), 1u);
  EXPECT_EQ(r->filters[0].extensions, (std::vector<std::string>{"png", "jpg"}));

  auto empty = parse_request(true, Json::object());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->save);
  EXPECT_TRUE(empty->filters.empty());

  // Each entry breaks one rule: a string where a boolean belongs, a string for the filter list, a
  // filter without extensions, a number among the extensions, and a number as the path.
  for (const Json& bad : {Json{{"directory", "yes"}}, Json{{"filters", "png"}},
                          Json{{"filters", {{{"name", "x"}}}}},
                          Json{{"filters", {{{"name", "x"}, {"extensions", {1}}}}}},
                          Json{{"defaultPath", 3}}}) {
    EXPECT_FALSE(parse_request(false, bad)) << bad.dump();
  }
}

TEST(FileDialogRequest, ExtensionPatternsMatchEitherCase) {
  EXPECT_EQ(case_insensitive_glob("png"), "*.[pP][nN][gG]");
  EXPECT_EQ(case_insensitive_glob("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  // A star inside an extension is bracketed, so it matches a literal star instead of acting as a
  // wildcard.
  EXPECT_EQ(case_insensitive_glob("a*"), "*.[aA][*]");
}

}  // namespace
}  // namespace cvl::filedialog
