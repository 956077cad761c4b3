/*
 * Checks that breaking a contract ends the process when precondition checks are on, and that
 * values keeping the contracts pass through. The contracts are strictly ascending keys for
 * from_sorted_entries and a text value for string_value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/json_record.hpp"
#include "core/precondition.hpp"

namespace olv {
namespace precondition_test {

// Checked builds stop at a broken contract; release builds do not look.
TEST(PreconditionDeathTest, BrokenContractsStopCheckedBuilds) {
  // With checks off the calls below would not die, and EXPECT_DEATH would fail.
  if (!OLV_PRECONDITIONS_CHECKED) GTEST_SKIP() << "preconditions are not checked in this build";
  // This style runs the test binary again for the child process instead of continuing from a bare
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto unsorted = [] {
    std::vector<JsonObject::Entry> entries;
    entries.emplace_back("b", Json(1));
    entries.emplace_back("a", Json(2));
    return JsonObject::from_sorted_entries(std::move(entries));
  };
  EXPECT_DEATH(unsorted(), "precondition failed");
  // Equal neighbours break the contract too, so sorted alone is not enough.
  auto repeated = [] {
    std::vector<JsonObject::Entry> entries;
    entries.emplace_back("a", Json(1));
    entries.emplace_back("a", Json(2));
    return JsonObject::from_sorted_entries(std::move(entries));
  };
  EXPECT_DEATH(repeated(), "precondition failed");
  EXPECT_DEATH(static_cast<void>(JsonIn(Json(1)).string_value()), "precondition failed");
}

TEST(Precondition, KeptContractsPass) {
  std::vector<JsonObject::Entry> entries;
  entries.emplace_back("a", Json(1));
  entries.emplace_back("b", Json(2));
  const JsonObject o = JsonObject::from_sorted_entries(std::move(entries));
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(JsonIn(Json("x")).string_value(), "x");
}

}  // namespace precondition_test
}  // namespace olv
