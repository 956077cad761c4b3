#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <set>
#include <string>

#include "nodes/atomic/text_layout.hpp"
#include "nodes/raster/capsule_raster.hpp"
#include "nodes/raster/stroke_font.hpp"

namespace olv {
namespace stroke_text_test {

TEST(StrokeFont, TableCoversTheCharacterSetOnTheGlyphGrid) {
  const auto& table = kStrokeFontTable;
  std::set<char32_t> seen;
  for (const StrokeFontEntry& e : table) {
    EXPECT_TRUE(seen.insert(e.character).second) << "duplicate " << std::uint32_t(e.character);
    const StrokeGlyph g = parse_stroke_glyph(e.strokes);
    for (const GlyphPoint& p : g.points) {
      EXPECT_TRUE(p.x >= 0 && p.x <= 4 && p.y >= 0 && p.y <= 8)
          << "glyph " << std::uint32_t(e.character) << " point " << p.x << "," << p.y;
    }
  }
  for (char32_t c = 'A'; c <= 'Z'; ++c) EXPECT_TRUE(seen.count(c));
  for (char32_t c = 'a'; c <= 'z'; ++c) EXPECT_TRUE(seen.count(c));
  for (char32_t c = '0'; c <= '9'; ++c) EXPECT_TRUE(seen.count(c));
  for (char32_t c : std::u32string(U".,!?:;-+=*/\\()[]<>'\"_#% ")) EXPECT_TRUE(seen.count(c));
  EXPECT_EQ(seen.size(), 86u);
}

TEST(StrokeFont, ParsesStrokesDotsAndIgnoresStrayCharacters) {
  struct Case {
    const char* text;
    std::vector<std::vector<std::pair<int, int>>> strokes;
  };
  const Case cases[] = {
      {"", {}},
      {"26", {{{2, 6}}}},                                   // a dot
      {"4006 01 45", {{{4, 0}, {0, 6}}, {{0, 1}}, {{4, 5}}}},  // percent sign
      {"  12  345", {{{1, 2}}, {{3, 4}}}},                  // empty runs, unpaired tail
      {"1", {}},                                            // a lone digit is no point
      {"!2", {{{0, 2}}}},                                   // codes below '0' count as 0
  };
  for (const Case& c : cases) {
    const StrokeGlyph g = parse_stroke_glyph(c.text);
    std::vector<std::vector<std::pair<int, int>>> got;
    std::uint32_t begin = 0;
    for (std::uint32_t end : g.stroke_ends) {
      got.emplace_back();
      for (std::uint32_t k = begin; k < end; ++k) got.back().push_back({g.points[k].x, g.points[k].y});
      begin = end;
    }
    EXPECT_EQ(got, c.strokes) << c.text;
  }
}

TEST(StrokeFont, UnknownCharactersUseTheQuestionMark) {
  const StrokeGlyph& question = stroke_glyph(U'?');
  for (char32_t c : {U'\u00E9', U'\t', U'\r', U'\uFFFD', U'~'})
    EXPECT_EQ(&stroke_glyph(c), &question) << std::uint32_t(c);
  EXPECT_TRUE(stroke_glyph(U' ').points.empty());
  EXPECT_NE(&stroke_glyph(U'A'), &question);
}

TEST(TextLines, BreaksCapsAndDecodes) {
  EXPECT_EQ(split_text_lines(""), std::vector<std::u32string>{U""});
  EXPECT_EQ(split_text_lines("A\\nB"), (std::vector<std::u32string>{U"A", U"B"}));
  EXPECT_EQ(split_text_lines("A\nB\n"), (std::vector<std::u32string>{U"A", U"B", U""}));
  EXPECT_EQ(split_text_lines("\\\\n"), (std::vector<std::u32string>{U"\\", U""}));
  EXPECT_EQ(split_text_lines("caf\xC3\xA9\r"), std::vector<std::u32string>{U"caf\u00E9\r"});
  EXPECT_EQ(split_text_lines("a\xFF"), std::vector<std::u32string>{U"a\uFFFD"});

  std::string long_text(kTextMaxCharacters - 1, 'x');
  long_text += "\\nyz";  // the break is character 10000, y and z are dropped
  const auto lines = split_text_lines(long_text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), kTextMaxCharacters - 1);
  EXPECT_TRUE(lines[1].empty());
}

TextLayoutParams identity(float fontsize, std::int32_t alignment = 1) {
  TextLayoutParams p;
  p.fontsize = fontsize;
  p.matrix = {1, 0, 0, 1};
  p.alignment = alignment;
  return p;
}

TEST(TextLayout, PlacesGlyphsOnTheAnchor) {
  // 256 high, font size 0.09: 2.88 pixels per unit. "L" is the polyline
  // (0,0)-(0,6)-(4,6): two segments.
  const std::vector<std::u32string> lines{U"L"};
  struct Case {
    std::int32_t alignment;
    float left;  // x of glyph column 0, in units from the anchor
  };
  for (const Case c : {Case{0, 0.0f}, Case{1, -2.0f}, Case{2, -4.0f}, Case{7, -4.0f}}) {
    const auto segs = layout_text(lines, identity(0.09f, c.alignment), 256, 256);
    ASSERT_EQ(segs.size(), 2u);
    const float unit = 0.09f * 256.0f * 0.125f;
    EXPECT_FLOAT_EQ(segs[0].ax, 128.0f + c.left * unit) << c.alignment;
    EXPECT_FLOAT_EQ(segs[0].ay, 128.0f - 3.0f * unit);
    EXPECT_FLOAT_EQ(segs[1].by, 128.0f + 3.0f * unit);
    EXPECT_FLOAT_EQ(segs[1].bx, 128.0f + (c.left + 4.0f) * unit);
  }
  EXPECT_FLOAT_EQ(text_stroke_radius(0.09f, 256), 1.008f);
  EXPECT_EQ(segment_grid_cells(256, 256, 1.008f), 31u);
}

TEST(TextLayout, LinesStackAndTrailingBreakMovesBlockUp) {
  const float unit = 0.1f * 100.0f * 0.125f;
  const auto one = layout_text(split_text_lines("-"), identity(0.1f), 100, 100);
  const auto two = layout_text(split_text_lines("-\\n-"), identity(0.1f), 100, 100);
  const auto trailing = layout_text(split_text_lines("-\n"), identity(0.1f), 100, 100);
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(two.size(), 2u);
  ASSERT_EQ(trailing.size(), 1u);
  // A hyphen sits on row 3 of the glyph grid; a one-line block spans rows 0..6.
  EXPECT_FLOAT_EQ(one[0].ay, 50.0f);
  EXPECT_FLOAT_EQ(two[0].ay, 50.0f - 5.0f * unit);
  EXPECT_FLOAT_EQ(two[1].ay, 50.0f + 5.0f * unit);
  EXPECT_FLOAT_EQ(trailing[0].ay, 50.0f - 5.0f * unit);
  // The space advances without drawing.
  const auto spaced = layout_text(split_text_lines("- -"), identity(0.1f, 0), 100, 100);
  ASSERT_EQ(spaced.size(), 2u);
  EXPECT_FLOAT_EQ(spaced[1].ax - spaced[0].ax, 12.0f * unit);
}

TEST(TextLayout, MatrixWidensGlyphsButNotStrokes) {
  TextLayoutParams p = identity(0.1f, 0);
  p.matrix = {2, 0, 0, 1};
  const auto segs = layout_text({U"-"}, p, 80, 80);
  ASSERT_EQ(segs.size(), 1u);
  const float unit = 0.1f * 80.0f * 0.125f;
  EXPECT_FLOAT_EQ(segs[0].bx - segs[0].ax, 2.0f * 2.0f * unit);
  EXPECT_FLOAT_EQ(text_stroke_radius(0.1f, 80), 0.1f * 0.7f * 80.0f * 0.0625f);
}

CapsuleRaster raster_of(std::vector<StrokeSegment> segments, std::uint32_t width,
                        std::uint32_t height, float radius, bool tiling) {
  std::expected<CapsuleRaster, std::string> r =
      CapsuleRaster::build(std::move(segments), width, height, radius, tiling);
  EXPECT_TRUE(r.has_value()) << r.error();
  return std::move(*r);
}

// Coverage of a pixel from every segment, without the grid: what the grid's
// shortlists must reproduce exactly.
float coverage_of_all(const std::vector<StrokeSegment>& segs, std::uint32_t x, std::uint32_t y,
                      float w, float h, float r, bool tiling) {
  const float px = static_cast<float>(x) + 0.5f;
  const float py = static_cast<float>(y) + 0.5f;
  float c = 0.0f;
  for (const StrokeSegment& s : segs) {
    float dx = px - s.ax;
    float dy = py - s.ay;
    if (tiling) {
      dx = dx - std::round(dx / w) * w;
      dy = dy - std::round(dy / h) * h;
    }
    const float qx = s.bx - s.ax;
    const float qy = s.by - s.ay;
    const float t = std::clamp((dx * qx + dy * qy) / std::max(qx * qx + qy * qy, 1e-12f), 0.0f, 1.0f);
    const float d = std::sqrt((dx - t * qx) * (dx - t * qx) + (dy - t * qy) * (dy - t * qy));
    c = std::max(c, std::clamp(r - d + 0.5f, 0.0f, 1.0f));
  }
  return c;
}

TEST(CapsuleRaster, GridKeepsEverySegmentThatReachesAPixel) {
  // Long strokes at every angle, far outside the image and many periods
  // away, on sizes whose cells are not whole pixels: the grid enters a
  // segment only along its path, yet no pixel loses coverage.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> near(-80.0f, 160.0f), far(-3e5f, 3e5f);
  for (const bool tiling : {false, true}) {
    for (const auto& [w, h, r] : {std::tuple{97u, 61u, 0.7f}, std::tuple{64u, 64u, 2.5f},
                                 std::tuple{130u, 33u, 0.0f}}) {
      std::vector<StrokeSegment> segs;
      for (int i = 0; i < 60; ++i) {
        const float ax = i % 3 == 0 ? far(rng) : near(rng);
        const float ay = i % 3 == 0 ? far(rng) : near(rng);
        segs.push_back({ax, ay, ax + near(rng) * (i % 4 == 0 ? 50.0f : 1.0f), ay + near(rng), 1});
      }
      segs.push_back({10, 10, 10, 10, 1});
      const CapsuleRaster raster = raster_of(segs, w, h, r, tiling);
      std::size_t boxed = 0;  // entries had every segment filled its whole grown box
      for (const StrokeSegment& s : segs) {
        const float cw = raster.grid().cell_width, ch = raster.grid().cell_height;
        const double cols = std::floor((std::max(s.ax, s.bx) + 1 + r) / cw) -
                            std::floor((std::min(s.ax, s.bx) - 1 - r) / cw) + 1;
        const double rows = std::floor((std::max(s.ay, s.by) + 1 + r) / ch) -
                            std::floor((std::min(s.ay, s.by) - 1 - r) / ch) + 1;
        const double n = raster.grid().n;
        boxed += static_cast<std::size_t>(std::min(cols, n) * std::min(rows, n));
      }
      if (tiling) {
        EXPECT_LT(raster.grid().indices.size() * 2, boxed);
      }
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
          ASSERT_EQ(raster.coverage(x, y),
                    coverage_of_all(segs, x, y, float(w), float(h), r, tiling))
              << x << "," << y << (tiling ? " tiled" : "");
    }
  }
}

TEST(CapsuleRaster, GridEntriesAreBounded) {
  // A stroke that crosses the whole torus in every cell row and column.
  const std::vector<StrokeSegment> one{{0, 0, 1e5f, 3e4f, 1}};
  EXPECT_EQ(segment_grid_entry_limit(1024, 1024, 0.9f), kSegmentGridEntryLimit);
  // Large cells lower the limit, so the segment tests stay bounded too.
  EXPECT_EQ(segment_grid_entry_limit(8192, 8192, 7.0f), kSegmentTestLimit / (64 * 64));
  std::vector<StrokeSegment> many(3000, one.front());
  const auto over = CapsuleRaster::build(many, 8192, 8192, 7.0f, true);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(),
            "text strokes need more than 262144 grid entries at this size (the limit); shorten "
            "the text or reduce its size or matrix");
  EXPECT_TRUE(CapsuleRaster::build(one, 8192, 8192, 7.0f, true).has_value());
}

TEST(CapsuleRaster, DotIsRoundWithSoftEdge) {
  // r = 3 around (10, 10): full inside, a half-pixel ramp at the rim.
  const CapsuleRaster raster = raster_of({{10, 10, 10, 10, 1}}, 20, 20, 3.0f, false);
  EXPECT_FLOAT_EQ(raster.coverage(9, 9), 1.0f);   // centre (9.5, 9.5)
  EXPECT_FLOAT_EQ(raster.coverage(0, 0), 0.0f);
  // (12.5, 10.5) lies sqrt(6.5) away: 3 - 2.5495 + 0.5 clamps to 0.95.
  EXPECT_NEAR(raster.coverage(12, 10), 3.0f - std::sqrt(6.5f) + 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(raster.coverage(10, 14), 0.0f);  // 4.03 away
}

TEST(CapsuleRaster, ZeroRadiusPointCoversAtMostHalf) {
  const CapsuleRaster raster = raster_of({{8, 8, 8, 8, 1}}, 16, 16, 0.0f, false);
  EXPECT_FLOAT_EQ(raster.coverage(7, 7), 0.0f);  // 0.5 - sqrt(0.5) clamps to 0
  const CapsuleRaster centred = raster_of({{8.5f, 8.5f, 8.5f, 8.5f, 1}}, 16, 16, 0.0f, false);
  EXPECT_FLOAT_EQ(centred.coverage(8, 8), 0.5f);
  EXPECT_FLOAT_EQ(centred.coverage(9, 8), 0.0f);
}

TEST(CapsuleRaster, LongStrokeStartingFarLeftIsDrawn) {
  // A segment from far outside the left edge across the whole image: its
  // grown box starts many grid widths to the left of the image.
  const CapsuleRaster raster = raster_of({{-5000, 32, 5000, 32, 1}}, 64, 64, 1.0f, false);
  for (std::uint32_t x = 0; x < 64; ++x) {
    EXPECT_NEAR(raster.coverage(x, 32), 1.0f, 1e-4f) << x;
    EXPECT_FLOAT_EQ(raster.coverage(x, 40), 0.0f) << x;
  }
  // The same from above.
  const CapsuleRaster vertical = raster_of({{20, -9000, 20, 9000, 1}}, 64, 64, 1.0f, false);
  for (std::uint32_t y = 0; y < 64; ++y) EXPECT_NEAR(vertical.coverage(20, y), 1.0f, 1e-4f) << y;
}

TEST(CapsuleRaster, LongTextStrokeWithLargeMatrixIsDrawn) {
  // A hyphen scaled ten times wide: it starts 48 pixels left of a 64-pixel
  // image, more than the grid's width in cells.
  TextLayoutParams p = identity(1.0f);
  p.matrix = {10, 0, 0, 1};
  const float r = text_stroke_radius(1.0f, 64);
  const CapsuleRaster raster = raster_of(layout_text({U"-"}, p, 64, 64), 64, 64, r, false);
  ASSERT_EQ(raster.segments().size(), 1u);
  EXPECT_LT(raster.segments()[0].ax, -40.0f);
  for (std::uint32_t x = 0; x < 64; ++x) EXPECT_FLOAT_EQ(raster.coverage(x, 32), 1.0f) << x;
}

TEST(CapsuleRaster, TilingWrapsStrokesAcrossBorders) {
  // A horizontal stroke that leaves the right edge at row 5.
  const std::vector<StrokeSegment> segs{{28, 5.5f, 40, 5.5f, 1}};
  const CapsuleRaster tiled = raster_of(segs, 32, 32, 1.0f, true);
  const CapsuleRaster clamped = raster_of(segs, 32, 32, 1.0f, false);
  EXPECT_FLOAT_EQ(tiled.coverage(30, 5), 1.0f);
  EXPECT_FLOAT_EQ(tiled.coverage(3, 5), 1.0f);   // continues at the left edge
  EXPECT_FLOAT_EQ(tiled.coverage(12, 5), 0.0f);
  EXPECT_FLOAT_EQ(clamped.coverage(3, 5), 0.0f);
  // Tiling also reaches strokes placed a whole period away.
  const CapsuleRaster shifted = raster_of({{28 + 64, 5.5f - 32, 40 + 64, 5.5f - 32, 1}}, 32, 32, 1.0f, true);
  EXPECT_FLOAT_EQ(shifted.coverage(3, 5), 1.0f);
}

TEST(CapsuleRaster, NonFiniteSegmentsAreSkipped) {
  const float inf = std::numeric_limits<float>::infinity();
  const CapsuleRaster raster = raster_of({{inf, 0, 1, 1, 1}, {NAN, NAN, 0, 0, 1}, {4.5f, 4.5f, 4.5f, 4.5f, 1}},
                       8, 8, 1.0f, true);
  EXPECT_FLOAT_EQ(raster.coverage(4, 4), 1.0f);
  EXPECT_FLOAT_EQ(raster.coverage(0, 0), 0.0f);
}

}  // namespace stroke_text_test
}  // namespace olv
