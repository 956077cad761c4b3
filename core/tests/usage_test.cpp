/*
 * Checks name lookup in the usage table and the choice of a preview slot from a usage name. Lookup
 * by name ends in a row index, which is also checked against the table itself, while the slot
 * lookup works on the text directly. The two treat blanks differently: the first strips them at
 * both ends, the second does not.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/usage.hpp"

namespace olv {
namespace usage_test {

TEST(Usage, LookupIsLenientAboutBlanksAndAsciiCase) {
  struct Case {
    std::string text;
    int index;
  };
  // Row 9 is `any`, the fallback: empty text, a label, and a near miss such as `basecolo` land
  // there instead of reporting a failure.
  const Case cases[] = {
      {" BASECOLOR ", 0},
      {"ior", 16},
      {"\t\u00a0coatior\u3000", 30},
      {"User7", 47},
      {"Base color", 9},  // the label is not an identifier
      {"", 9},
      {"unknown", 9},
      {"basecolo", 9},
      {"blendingMask", 38},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Usage::from_name_ignore_case(c.text).index, c.index) << c.text;
}

TEST(Usage, TableHoldsIdentifiersAndLabels) {
  EXPECT_EQ(Usage{0}.identifier(), "baseColor");
  EXPECT_EQ(Usage{9}.identifier(), "any");
  EXPECT_EQ(Usage{16}.label(), "Index of refraction");
  EXPECT_EQ(Usage{40}.identifier(), "user0");
  EXPECT_EQ(Usage{47}.label(), "User 7");
  // Every identifier finds its own row.
  for (std::size_t i = 0; i < usage_table.size(); ++i)
    EXPECT_EQ(Usage::from_name_ignore_case(usage_table[i].identifier).index, i);
}

TEST(Usage, PreviewSlots) {
  struct Case {
    std::string text;
    std::optional<PreviewSlot> slot;
  };
  const Case cases[] = {
      {"BaseColor", PreviewSlot::BaseColor},
      {"DIFFUSE", PreviewSlot::BaseColor},
      {"AMBIENTOCCLUSION", PreviewSlot::AmbientOcclusion},
      {"opacity", PreviewSlot::Opacity},
      {" normal", std::nullopt},  // not trimmed
      {"specular", std::nullopt},
      {"user0", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(preview_slot_from_usage(c.text), c.slot) << c.text;
}

}  // namespace usage_test
}  // namespace olv
