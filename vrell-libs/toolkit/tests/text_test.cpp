/*
 * Checks the fixed-advance text backend, whose sizes can be worked out by hand: at size 10 a
 * character is 6 points wide and a row 12.5 high.
 */
#include <gtest/gtest.h>

#include "vrell-libs/toolkit/paint/text.hpp"

namespace vrell::tk {
namespace text_test {

TEST(ToolkitText, FixedAdvanceMeasuresAndWraps) {
  FixedAdvanceText t;
  const FontId f{10.f};
  EXPECT_FLOAT_EQ(t.text_width("abc", f), 18.f);
  EXPECT_FLOAT_EQ(t.text_width("\u00e9\u2026", f), 12.f);  // code points, not bytes
  auto g = t.layout({"two words", f});
  EXPECT_EQ(g->rows.size(), 1u);
  EXPECT_FLOAT_EQ(g->size.x, 54.f);
  EXPECT_FLOAT_EQ(g->size.y, 12.5f);
  EXPECT_EQ(g->glyphs.size(), 8u);  // the space has no box
  // Six characters fit in 40 points (36) and a seventh does not (42), so each word gets its own
  // row.
  g = t.layout({"two words here", f, Color32::white(), 40.f});
  ASSERT_EQ(g->rows.size(), 3u);
  EXPECT_EQ(g->glyphs[g->rows[1].first_glyph].byte_offset, 4u);  // "words" starts the second row
  g = t.layout({"a\nb", f});
  EXPECT_EQ(g->rows.size(), 2u);
  EXPECT_TRUE(g->rows[0].ends_with_newline);
  // Empty text still has one row, which keeps its height.
  g = t.layout({"", f});
  EXPECT_EQ(g->rows.size(), 1u);
  EXPECT_FLOAT_EQ(g->size.y, 12.5f);
}

TEST(ToolkitText, ElidesWithAnEllipsis) {
  FixedAdvanceText t;
  // A width of 36 holds six characters: five letters and the ellipsis.
  LayoutJob job{"Metallic Roughness", {10.f}, Color32::white(), 36.f, true};
  auto g = t.layout(job);
  EXPECT_TRUE(g->elided);
  EXPECT_EQ(g->job.text, "Metal\u2026");
  EXPECT_LE(g->size.x, 36.f);
  job.wrap_width = 200.f;
  g = t.layout(job);
  EXPECT_FALSE(g->elided);
  EXPECT_EQ(g->job.text, "Metallic Roughness");
}

}  // namespace text_test
}  // namespace vrell::tk
