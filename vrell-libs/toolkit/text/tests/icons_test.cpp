#include "vrell-libs/toolkit/text/icons.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "vrell-libs/toolkit/text/tests/drawn_icons.hpp"

namespace vrell::tk::text {
namespace icons_test {

int ink(const CoverageBitmap& b) {
  int n = 0;
  for (auto v : b.coverage) n += v > 127;
  return n;
}

TEST(Icons, CodePointsTheInterfaceNamesAreDrawnDistinctly) {
  // A few that the interface names by meaning.
  for (char32_t c : {0xE08Au, 0xE08Cu, 0xE4E0u, 0xE2E2u, 0xE46Au, 0xE136u, 0xE13Au, 0xE316u, 0xEBE4u, 0xE67Cu})
    EXPECT_TRUE(has_icon(c)) << std::hex << static_cast<std::uint32_t>(c);
  EXPECT_FALSE(has_icon(U'A'));
  EXPECT_FALSE(has_icon(0xE000));
  EXPECT_FALSE(has_icon(kReplacementBox));

  // Every icon paints something inside its em square, and no two paint the
  // same picture.
  std::vector<std::vector<std::uint8_t>> seen;
  for (char32_t c : drawn_icons()) {
    const CoverageBitmap b = rasterize_icon(c, 24.f);
    ASSERT_EQ(b.width, 24);
    ASSERT_EQ(b.height, 24);
    EXPECT_GT(ink(b), 12) << std::hex << static_cast<std::uint32_t>(c);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), b.coverage), 0) << std::hex << static_cast<std::uint32_t>(c);
    seen.push_back(b.coverage);
  }
}

TEST(Icons, PaintedShapesScaleAndMirrorAsDrawn) {
  // Redo is undo mirrored left to right.
  const CoverageBitmap undo = rasterize_icon(0xE08A, 48.f), redo = rasterize_icon(0xE08C, 48.f);
  int differ = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x)
      differ += std::abs(undo.coverage[static_cast<std::size_t>(y * 48 + x)] -
                         redo.coverage[static_cast<std::size_t>(y * 48 + 47 - x)]) > 64;
  EXPECT_LE(differ, 8);
  // The caret down points down: more ink in its upper half.
  const CoverageBitmap caret = rasterize_icon(0xE136, 32.f);
  int top = 0, bottom = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) (y < 17 ? top : bottom) += caret.coverage[static_cast<std::size_t>(y * 32 + x)] > 127;
  EXPECT_GT(top, 2 * bottom);
  EXPECT_GT(bottom, 0);
  // Ink grows with the square of the size (a filled star).
  const int small = ink(rasterize_icon(0xE46A, 24.f)), big = ink(rasterize_icon(0xE46A, 96.f));
  EXPECT_NEAR(static_cast<double>(big) / small, 16.0, 2.0);
  // Placement: the square's top is 0.865 em above the baseline.
  EXPECT_EQ(rasterize_icon(0xE46A, 100.f).top, 87);
  // The replacement box is narrower than an icon and hollow.
  const CoverageBitmap box = rasterize_icon(kReplacementBox, 40.f);
  EXPECT_LT(icon_advance(kReplacementBox), icon_advance(0xE46A));
  EXPECT_EQ(box.coverage[static_cast<std::size_t>(20 * 40 + 13)], 0);  // inside
  EXPECT_GT(box.coverage[static_cast<std::size_t>(20 * 40 + 3)], 127);  // left side
  // Sizes that make no sense give nothing, not a crash.
  EXPECT_EQ(rasterize_icon(0xE46A, 0.f).width, 0);
  EXPECT_EQ(rasterize_icon(0xE46A, NAN).width, 0);
}

}  // namespace icons_test
}  // namespace vrell::tk::text
