/*
 * Checks transform_image on small images, comparing pixels exactly. Expected values follow from
 * one mapping: an output pixel centre is taken relative to the image middle, the offset is
 * subtracted, the inverse matrix applied and the input read there. The cases go from refused
 * matrices through whole-pixel moves and scaling to a general matrix, recomputed here and compared
 * with the image's own sampler.
 */
#include <gtest/gtest.h>

#include <vector>

#include "nodes/atomic/transform.hpp"
#include "nodes/tests/support.hpp"

namespace olv {
namespace atomic_transform_test {

using namespace test;

// The matrix is given row by row and maps input to output. Offsets are fractions of the image
// size, so 0.5 on 8 pixels moves by 4. The matte keeps its default.
TransformParams with(std::array<float, 4> m, float ox = 0, float oy = 0, bool nearest = false) {
  TransformParams p;
  p.matrix = m;
  p.offset_x = ox;
  p.offset_y = oy;
  p.nearest = nearest;
  return p;
}

TEST(AtomicTransform, SingularMatrices) {
  const Image in = noise(4, 4, false, 3);
  // The determinants are 0, 0, 9e-9 and 1e60; the last overflows a float to infinity and is
  // refused like a flat matrix.
  for (auto m : {std::array<float, 4>{0, 0, 0, 0}, std::array<float, 4>{1, 2, 2, 4},
                 std::array<float, 4>{9e-9f, 0, 0, 1}, std::array<float, 4>{1e30f, 0, 0, 1e30f}}) {
    const auto r = transform_image(in, with(m), false);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "transform matrix is singular");
  }
  EXPECT_TRUE(transform_image(in, with({1e-8f, 0, 0, 1}), false).has_value());
}

TEST(AtomicTransform, IdentityMirrorAndQuarterTurn) {
  // With 8 pixels the step 1/8 is exact in binary, so identity sampling lands on pixel centres and
  // even blending must return the input unchanged.
  const Image in = noise(8, 8, true, 4);
  for (bool nearest : {false, true})
    for (bool tiling : {false, true}) {
      const auto r = transform_image(in, with({1, 0, 0, 1}, 0, 0, nearest), tiling);
      ASSERT_TRUE(r.has_value());
      EXPECT_TRUE(same_pixels(*r, in)) << nearest << tiling;
    }
  const Image mirrored = *transform_image(in, with({-1, 0, 0, 1}, 0, 0, true), false);
  // The determinant is 1 and the inverse gives source x = -v, source y = u, hence column 7 - y and
  // row x below.
  const Image turned = *transform_image(in, with({0, 1, -1, 0}, 0, 0, true), false);
  for (std::int64_t y = 0; y < 8; ++y)
    for (std::int64_t x = 0; x < 8; ++x) {
      EXPECT_EQ(mirrored.texel(x, y, false), in.texel(7 - x, y, false));
      EXPECT_EQ(turned.texel(x, y, false), in.texel(7 - y, x, false));
    }
}

TEST(AtomicTransform, OffsetWrapsWithTilingAndShowsMatteWithout) {
  const Image in = noise(8, 4, true, 5);
  TransformParams p = with({1, 0, 0, 1}, 0.5f, 0);
  p.matte = {0.1f, 0.2f, 0.3f, 0.4f};
  const Image tiled = *transform_image(in, p, true);
  const Image matte = *transform_image(in, p, false);
  for (std::int64_t y = 0; y < 4; ++y)
    for (std::int64_t x = 0; x < 8; ++x) {
      // Columns 0 to 3 ask for -4 to -1, which wrap to 4 to 7.
      EXPECT_EQ(tiled.texel(x, y, false), in.texel(x - 4, y, true));
      EXPECT_EQ(matte.texel(x, y, false), x < 4 ? p.matte : in.texel(x - 4, y, false));
    }
  // A grey input stays grey and shows the matte's red.
  const Image grey = *transform_image(noise(4, 4, false, 6), p, false);
  EXPECT_FALSE(grey.color());
  EXPECT_EQ(grey.pixels()[0], 0.1f);
}

TEST(AtomicTransform, ScalingAndNearestPicksWholePixels) {
  // Each value equals its column, so results show where they were read. At half size the sources
  // are -0.25, 0.25, 0.75 and 1.25 of the width: the outer two miss, the inner two hit columns 1
  // and 3.
  const Image in = grey_image(4, 1, {0.0f, 1.0f, 2.0f, 3.0f});
  // Half size in the middle, matte around it without tiling.
  const Image small = *transform_image(in, with({0.5f, 0, 0, 0.5f}, 0, 0, true), false);
  EXPECT_EQ(std::vector<float>(small.pixels().begin(), small.pixels().end()),
            (std::vector<float>{0.0f, 1.0f, 3.0f, 0.0f}));
  // Twice the size: the central half enlarged; nearest never blends.
  const Image big = *transform_image(in, with({2, 0, 0, 2}, 0, 0, true), true);
  EXPECT_EQ(std::vector<float>(big.pixels().begin(), big.pixels().end()),
            (std::vector<float>{1.0f, 1.0f, 2.0f, 2.0f}));
  // Column 0 reads at 0.3125 of the width, 1.25 pixels in, which is 0.75 past the first pixel
  // centre.
  const Image smooth = *transform_image(in, with({2, 0, 0, 2}), false);
  EXPECT_EQ(std::vector<float>(smooth.pixels().begin(), smooth.pixels().end()),
            (std::vector<float>{0.75f, 1.25f, 1.75f, 2.25f}));
}

}  // namespace atomic_transform_test
}  // namespace olv

namespace olv {
namespace atomic_transform_test {

// The direct bilinear reads agree with the image's own sampler everywhere,
// edges and wrap-around included, for colour and grey inputs.
TEST(AtomicTransform, BilinearMatchesTheImageSampler) {
  const TransformParams p = with({0.83f, -0.61f, 0.47f, 1.19f}, 0.137f, -0.29f);
  for (bool color : {true, false})
    for (bool tiling : {true, false}) {
      const Image in = test::noise(9, 7, color, 12);
      const Image out = *transform_image(in, p, tiling);
      const float det = 0.83f * 1.19f - (-0.61f) * 0.47f;
      for (std::uint32_t y = 0; y < 7; ++y)
        for (std::uint32_t x = 0; x < 9; ++x) {
          // Keep this order of operations: the comparison below is exact, and multiplying by 1.0f
          // / 9 can round differently from dividing by 9.
          const float u = ((float(x) + 0.5f) * (1.0f / 9) - 0.5f) - 0.137f;
          const float v = ((float(y) + 0.5f) * (1.0f / 7) - 0.5f) + 0.29f;
          const float sx = (1.19f * u - (-0.61f) * v) / det + 0.5f;
          const float sy = (0.83f * v - 0.47f * u) / det + 0.5f;
          // The range is half-open: a source at exactly 1 already belongs to the next tile.
          const bool inside = sx >= 0 && sx < 1 && sy >= 0 && sy < 1;
          const Rgba want = tiling || inside ? in.sample_bilinear(sx, sy, tiling) : Rgba{0, 0, 0, 0};
          const Rgba got = out.texel(x, y, false);
          for (int c = 0; c < (color ? 4 : 1); ++c) EXPECT_EQ(got[c], want[c]) << x << "," << y;
        }
    }
}

}  // namespace atomic_transform_test
}  // namespace olv
