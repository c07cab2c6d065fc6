/*
 * Covers two protections for stored flows: moving a damaged store file out of the way without
 * losing its content, and sealing text values so that they aren't kept in the clear. The set-aside
 * tests write flows.json into a temporary folder, call the function and compare names and bytes.
 * The facility tests go through a small blocking wrapper around its callback interface, and feed
 * the output of sealing back into both operations.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "flows/store_facility.hpp"
#include "secrets/secrets.hpp"
#include "support/temp_dir.hpp"

namespace cvl::flows {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::read_file;
using test::write_file;

// Turns the callback into a return value by blocking on a promise. Capturing the promise by
// reference holds because get() keeps this frame alive until the callback has delivered; a
// callback that never came would hang the test.
Result<Json> call(shell::Facility& f, const std::string& op, const Json& args) {
  std::promise<Result<Json>> p;
  f.call("main", op, args, [&](Result<Json> r) { p.set_value(std::move(r)); });
  return p.get_future().get();
}

// What counts is whether the content parses to a JSON object, except that a blank file passes as
// an empty store. A moved file keeps its bytes, even those that aren't valid text.
TEST(FlowsStoreSetAside, MovesOnlyAnUnreadableFileAndKeepsItWhole) {
  struct Case {
    std::string content;
    bool moved;
  };
  const std::vector<Case> cases = {
      {"{\"flows\":[", true},           // cut short
      {"[1,2]", true},                  // JSON, but not an object
      {"\xff\xfe garbage", true},       // not text at all
      {"{\"flows\":[]}", false},        // a good store
      {"  \n", false},                  // blank: an empty store
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    TempDir dir;
    const auto file = dir.path() / "flows.json";
    write_file(file, cases[i].content);
    auto r = set_aside_unreadable(dir.path());
    ASSERT_TRUE(r) << r.error();
    // The result has two layers: the outer one tells success from failure, the inner optional
    // holds the new name only if a move took place. Hence **r below, a bare file name that is
    // joined to the folder.
    EXPECT_EQ(r->has_value(), cases[i].moved);
    if (cases[i].moved) {
      EXPECT_FALSE(fs::exists(file));
      EXPECT_TRUE((*r)->starts_with("flows.json.unreadable-"));
      EXPECT_EQ(read_file(dir.path() / **r), cases[i].content);
    } else {
      EXPECT_EQ(read_file(file), cases[i].content);
    }
  }
}

// The two calls follow each other closely, so the chosen names must differ even when hardly any
// time has passed between them.
TEST(FlowsStoreSetAside, NeverReplacesAnEarlierSetAsideFile) {
  TempDir dir;
  const auto file = dir.path() / "flows.json";
  write_file(file, "first {");
  auto a = set_aside_unreadable(dir.path());
  write_file(file, "second {");
  auto b = set_aside_unreadable(dir.path());
  ASSERT_TRUE(a && *a && b && *b);
  EXPECT_NE(**a, **b);
  EXPECT_EQ(read_file(dir.path() / **a), "first {");
  EXPECT_EQ(read_file(dir.path() / **b), "second {");
}

// An absent store is a success with no name, not an error.
TEST(FlowsStoreSetAside, AMissingFileIsLeftAlone) {
  TempDir dir;
  auto r = set_aside_unreadable(dir.path());
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_value());
}

TEST(FlowsStoreFacility, SealsAndOpensValuesWithoutSealingTwice) {
  auto f = make_flows_store_facility();
  auto sealed = call(*f, "flows.seal", Json{{"values", {"Bearer abc123", ""}}});
  ASSERT_TRUE(sealed) << sealed.error();
  ASSERT_EQ(sealed->size(), 2u);
  const std::string first = (*sealed)[0].get<std::string>();
  EXPECT_TRUE(secrets::is_sealed(first));
  EXPECT_EQ(first.find("abc123"), std::string::npos);
  // Sealing has to be repeatable: a value that already is sealed comes back unchanged, since a
  // second layer would leave sealed text after one unseal.
  auto again = call(*f, "flows.seal", Json{{"values", {first}}});
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[0], first);

  // Each value is handled by itself and keeps its position: sealed text is opened, unsealed text
  // passes through, and a value with the seal prefix that can't be opened becomes null without
  // failing the others.
  auto opened = call(*f, "flows.unseal",
                     Json{{"values", {first, "plain value", std::string(secrets::kSealedPrefix) + "broken"}}});
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ((*opened)[0], "Bearer abc123");
  EXPECT_EQ((*opened)[1], "plain value");
  EXPECT_TRUE((*opened)[2].is_null());
}

TEST(FlowsStoreFacility, RefusesValuesThatAreNotTexts) {
  auto f = make_flows_store_facility();
  EXPECT_FALSE(call(*f, "flows.seal", Json{{"values", {1}}}));
  EXPECT_FALSE(call(*f, "flows.unseal", Json::object()));
}

}  // namespace
}  // namespace cvl::flows
