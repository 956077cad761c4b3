/*
 * Checks the squared distance transform from single lines up to whole images, and the falloff and
 * spread images made from it. A mask's pixels above 0.5 are the seeds; distance_field turns it
 * into squared distances and, when asked, the index x + W * y of each pixel's nearest seed. The
 * image functions then take that field with a radius in pixels, and the spread also reads the seed
 * indices. Results are held against a brute-force search, the separate line passes, values worked
 * out by hand and runs on different thread counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <tbb/global_control.h>

#include "image/image.hpp"
#include "nodes/ops.hpp"
#include "nodes/tests/ops_reference.hpp"

namespace olv {
namespace ops_distance_test {

using namespace test;

// Height of a sample that is no seed; a seed has height 0.
const float kFar = static_cast<float>(kDistanceFar);

// Gives a grey image that is 1 at the seeds and 0 elsewhere. Repeated seeds change nothing, and an
// empty list gives a mask without seeds.
Image mask_with(std::uint32_t w, std::uint32_t h, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& seeds) {
  return Image::from_pixel_fn(w, h, false, [&](std::uint32_t x, std::uint32_t y) {
    for (auto [sx, sy] : seeds)
      if (sx == x && sy == y) return Rgba{1, 0, 0, 0};
    return Rgba{0, 0, 0, 0};
  });
}

TEST(DistanceLine, EnvelopeAndTies) {
  EXPECT_TRUE(squared_distance_line({}).empty());
  const std::vector<float> f{kFar, 0.f, kFar, kFar, 0.f, kFar};
  // Seeds sit at 1 and 4. Sample 2 is 1 away from the first and 2 from the second, so it gets 1,
  // not 4.
  EXPECT_EQ(squared_distance_line(f), (std::vector<float>{1, 0, 1, 1, 0, 1}));
  // Sample 2 is as near to seed 0 as to seed 4: the lower index wins.
  const DistanceLine tie = squared_distance_line_nearest(std::vector<float>{0.f, kFar, kFar, kFar, 0.f});
  EXPECT_EQ(tie.d, (std::vector<float>{0, 1, 4, 1, 0}));
  EXPECT_EQ(tie.nearest, (std::vector<std::uint32_t>{0, 0, 0, 4, 4}));
  // Non-zero heights take part: d[q] = min (q − p)² + f[p].
  EXPECT_EQ(squared_distance_line(std::vector<float>{5.f, kFar, 0.5f}), (std::vector<float>{4.5f, 1.5f, 0.5f}));
  // Without any seed there is no index to give, so each sample is marked kNoSeed.
  const DistanceLine none = squared_distance_line_nearest(std::vector<float>{kFar, kFar, kFar});
  EXPECT_EQ(none.nearest, (std::vector<std::uint32_t>(3, kNoSeed)));
}

// Squared distances and nearest seeds against a brute-force search.
TEST(DistanceField, MatchesBruteForceOnPlaneAndTorus) {
  std::mt19937 rng(42);
  const std::uint32_t W = 17, H = 11;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seeds;
  // Two seeds may fall on the same pixel, which changes neither the mask nor the minimum below.
  for (int i = 0; i < 6; ++i) seeds.emplace_back(rng() % W, rng() % H);
  const Image mask = mask_with(W, H, seeds);
  for (bool tiling : {false, true}) {
    const DistanceField f = distance_field(mask, tiling, true);
    // Leaving out the seed indices must not change a single distance.
    const DistanceField plain = distance_field(mask, tiling, false);
    EXPECT_EQ(plain.d, f.d);
    EXPECT_TRUE(plain.nearest.empty());
    auto sq = [&](std::int64_t a, std::int64_t b, std::int64_t n) {
      std::int64_t d = std::abs(a - b);
      // On the torus the shorter way round counts: columns 1 and 15 of 17 are 14 apart directly
      // but 3 across the border, so the square is 9.
      if (tiling) d = std::min(d, n - d);
      return d * d;
    };
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x) {
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        for (auto [sx, sy] : seeds) best = std::min(best, sq(x, sx, W) + sq(y, sy, H));
        const std::size_t i = x + std::size_t{W} * y;
        // The squares are whole numbers of at most 16² + 10² = 356, which a float holds exactly,
        // so no tolerance is needed.
        ASSERT_EQ(f.d[i], static_cast<float>(best)) << x << "," << y << " tiling " << tiling;
        const std::size_t n = f.nearest[i];
        ASSERT_NE(n, kNoSeed);
        // Compares the distance to the reported seed, not its index, because several seeds may be
        // equally near and this search does not settle ties.
        ASSERT_EQ(sq(x, n % W, W) + sq(y, n / W, H), best);
      }
  }
}

TEST(DistanceLines, ColumnsThenRowsGiveTheField) {
  // The per-line passes, joined, agree with the whole-image transform, ties
  // included (two seeds equally near the centre row and column).
  const std::uint32_t W = 13, H = 9;
  const Image mask = mask_with(W, H, {{2, 1}, {10, 7}, {6, 1}, {6, 7}, {0, 4}});
  for (bool tiling : {false, true}) {
    SCOPED_TRACE(tiling ? "torus" : "plane");
    std::vector<DistanceLine> cols, tracked;
    for (std::uint32_t x = 0; x < W; ++x) {
      // Columns come first: their squared distances are the heights that the row pass adds its own
      // squares to. A row reads one sample from each column, so all columns must be ready before
      // the first row.
      cols.push_back(distance_column(mask, x, tiling));
      tracked.push_back(distance_column_nearest(mask, x, tiling));
      EXPECT_TRUE(cols.back().nearest.empty());
      EXPECT_EQ(cols.back().d, tracked.back().d);
    }
    const DistanceField whole = distance_field(mask, tiling, true);
    for (std::uint32_t y = 0; y < H; ++y) {
      const DistanceLine row = distance_row(cols, y, tiling);
      const DistanceLine near = distance_row_nearest(tracked, y, tiling);
      EXPECT_TRUE(row.nearest.empty());
      for (std::uint32_t x = 0; x < W; ++x) {
        const std::size_t i = x + std::size_t{W} * y;
        ASSERT_EQ(row.d[x], whole.d[i]) << x << "," << y;
        ASSERT_EQ(near.d[x], whole.d[i]) << x << "," << y;
        // Here the index itself must agree, so both ways have to settle ties alike.
        ASSERT_EQ(near.nearest[x], whole.nearest[i]) << x << "," << y;
      }
    }
  }
  // Column nearest seeds are positions along the repeated line: on the torus
  // the last row of column 0 is nearest to the copy of row 0 below it.
  const Image top = mask_with(3, 5, {{0, 0}});
  // Row 4 of the middle copy is position 5 + 4 = 9 on the repeated line, and the copy of row 0
  // below it is 2 · 5 + 0 = 10, hence the distance of 1.
  EXPECT_EQ(distance_column_nearest(top, 0, true).nearest[4], 10u);
  EXPECT_EQ(distance_column_nearest(top, 0, true).d[4], 1.f);
  EXPECT_EQ(distance_column_nearest(top, 0, false).nearest[4], 0u);
  // Column 1 holds no seed. The one in column 0 can only reach it through the row pass.
  EXPECT_EQ(distance_column_nearest(top, 1, false).nearest[4], kNoSeed);
}

TEST(DistanceField, FalloffAroundOneSeed) {
  // 256 wide with "distance" 10: radius 10 pixels.
  const std::uint32_t x0 = 100, y0 = 12;
  const DistanceField f = distance_field(mask_with(256, 32, {{x0, y0}}), false, false);
  const Image out = distance_falloff_image(f, 10.f);
  EXPECT_EQ(out.texel(x0, y0, false)[0], 1.f);
  // An offset of (3, 4) is 5 pixels, and 1 − 5/10 = 0.5. The offset (6, 8) below is exactly 10 and
  // gives 0.
  EXPECT_EQ(out.texel(x0 + 3, y0 + 4, false)[0], 0.5f);
  EXPECT_EQ(out.texel(x0 - 6, y0 - 8, false)[0], 0.f);
  EXPECT_EQ(out.texel(x0 + 10, y0, false)[0], 0.f);
  EXPECT_GT(out.texel(x0 + 9, y0, false)[0], 0.f);
  // More than 100 pixels away the formula would be far below zero, so this holds the result at 0.
  EXPECT_EQ(out.texel(0, 0, false)[0], 0.f);
}

TEST(DistanceField, TilingWrapsAcrossBorders) {
  const std::uint32_t W = 40;
  const Image mask = mask_with(W, 6, {{0, 3}});
  EXPECT_EQ(distance_field(mask, true, false).d[3 * W + W - 1], 1.f);
  // Without tiling the same pixel is 39 columns from the seed, so 39² = 1521 instead of 1.
  EXPECT_EQ(distance_field(mask, false, false).d[3 * W + W - 1], static_cast<float>((W - 1) * (W - 1)));
  // One pixel away with radius 4 gives 1 − 1/4.
  EXPECT_EQ(distance_falloff_image(distance_field(mask, true, false), 4.f).texel(W - 1, 3, false)[0], 0.75f);
}

TEST(DistanceField, WholeAndEmptyMasks) {
  const Image white = new_filled_image(9, 5, false, {1, 0, 0, 0});
  const Image src = Image::from_pixel_fn(9, 5, true, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{x * 0.1f, y * 0.1f, 0.5f, 0.25f};
  });
  for (bool tiling : {false, true}) {
    // Each pixel is its own seed at distance 0, so even a tiny radius gives 1 everywhere, and the
    // spread returns the source unchanged.
    const Image all = distance_falloff_image(distance_field(white, tiling, false), 0.001f);
    for (float v : all.pixels()) EXPECT_EQ(v, 1.f);
    const Image spread = distance_spread_image(distance_field(white, tiling, true), src, 0.001f, false);
    EXPECT_TRUE(std::equal(spread.pixels().begin(), spread.pixels().end(), src.pixels().begin()));

    const Image black = new_filled_image(9, 5, false, {0.5f, 0, 0, 0});  // 0.5 is not above 0.5
    EXPECT_EQ(distance_field(black, tiling, true).nearest, std::vector<std::uint32_t>(45, kNoSeed));
    // With no seed to measure from, no radius is large enough: falloff and spread are both 0
    // throughout.
    const Image none = distance_falloff_image(distance_field(black, tiling, false), 100.f);
    for (float v : none.pixels()) EXPECT_EQ(v, 0.f);
    const Image outside = distance_spread_image(distance_field(black, tiling, true), src, 100.f, true);
    for (float v : outside.pixels()) EXPECT_EQ(v, 0.f);
  }
}

TEST(DistanceField, SpreadTiesCombineAndCutoff) {
  // Seeds at columns 2 and 6 of one row: column 4 is as near to both and
  // takes the left one; rows 0 and 4 of one column resolve to row 0.
  const Image src = Image::from_pixel_fn(9, 5, true, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{static_cast<float>(x), static_cast<float>(y), 1.f, 0.5f};
  });
  const DistanceField rows = distance_field(mask_with(9, 5, {{2, 1}, {6, 1}}), false, true);
  // Indices are written as row * 9 + column, so this is row 1, column 2.
  EXPECT_EQ(rows.nearest[1 * 9 + 4], 1u * 9 + 2);
  const DistanceField cols = distance_field(mask_with(9, 5, {{3, 0}, {3, 4}}), false, true);
  EXPECT_EQ(cols.nearest[2 * 9 + 3], 0u * 9 + 3);

  // Radius exactly 2 from seed (2, 1): pixel (0, 1) is at 2, not outside.
  const Image combined = distance_spread_image(rows, src, 2.f, true);
  // At the full radius the factor is 1 − 2/2 = 0, which blackens the colour but leaves the seed's
  // alpha of 0.5.
  EXPECT_EQ(combined.texel(0, 1, false), (Rgba{0, 0, 0, 0.5f}));
  // One pixel from the seed the factor is 1 − 1/2, so the source colour (2, 1, 1) becomes (1, 0.5,
  // 0.5). Alpha is not scaled.
  EXPECT_EQ(combined.texel(3, 1, false), (Rgba{1.f, 0.5f, 0.5f, 0.5f}));
  // Without combining, the seed's colour is spread at full strength right up to the radius.
  EXPECT_EQ(distance_spread_image(rows, src, 2.f, false).texel(0, 1, false), (Rgba{2, 1, 1, 0.5f}));
  // Beyond the radius alpha is cleared too, unlike at its edge.
  EXPECT_EQ(combined.texel(0, 4, false), (Rgba{0, 0, 0, 0}));  // √13 > 2
  // A grey source gives a grey result of the seed's value.
  const Image grey = distance_spread_image(rows, src.to_grayscale(), 2.f, false);
  EXPECT_FALSE(grey.color());
  EXPECT_EQ(grey.texel(1, 1, false)[0], src.to_grayscale().texel(2, 1, false)[0]);
}

TEST(DistanceField, IdenticalOnOneAndManyThreads) {
  std::mt19937 rng(3);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seeds;
  for (int i = 0; i < 40; ++i) seeds.emplace_back(rng() % 200, rng() % 150);
  const Image mask = mask_with(200, 150, seeds);
  DistanceField one;
  {
    // The limit lasts as long as this object. The block must end before the second run, because
    // the lowest of several live limits applies and would keep that run on one thread as well.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    one = distance_field(mask, true, true);
  }
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
  const DistanceField many = distance_field(mask, true, true);
  EXPECT_EQ(one.d, many.d);
  // Seed indices are compared too, since a tie settled differently between threads would leave the
  // distances equal.
  EXPECT_EQ(one.nearest, many.nearest);
}

}  // namespace ops_distance_test
}  // namespace olv
