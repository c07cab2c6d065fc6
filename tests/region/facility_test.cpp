// The region facility answers the overlay pages from the overlay table of the region's state,
// which it shares: a page that speaks while the program ends, after the managed states are gone,
// is still answered from a live table.
#include <gtest/gtest.h>

#include <optional>

#include "region/facility.hpp"
#include "region/region.hpp"
#include "region_test_util.hpp"
#include "support/command_harness.hpp"

namespace cvl::region {
namespace {

TEST(RegionFacility, AnswersOverlayPagesAfterTheStatesAreGone) {
  test::CommandHarness h;
  std::shared_ptr<shell::Facility> facility;
  {
    States states;
    testutil::manage_region(states);
    facility = make_region_facility(h.shell, h.runtime, states);
  }
  struct Case {
    const char* op;
    Json args;
  } cases[] = {{"overlay.ready", Json::object()}, {"overlay.painted", {{"session", 1u}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    std::optional<Result<Json>> answer;
    facility->call("overlay-0", c.op, c.args, [&](Result<Json> r) { answer = std::move(r); });
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value()) << answer->error();
    EXPECT_TRUE((*answer)->is_null()) << "no selection waits for the page";
  }
  EXPECT_TRUE(h.shell.calls().empty()) << "no window is put on screen";
}

}  // namespace
}  // namespace cvl::region
