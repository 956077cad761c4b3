/*
 * Checks shading from heights and resampling along a direction: emboss, normal map, directional
 * blur and the two warps. Most tests build a context, run the cook function on it and read texels
 * whose expected value can be worked out by hand. Two tests call the kernel itself and compare its
 * pixels with a reference formula written out in the test. Many inputs are ramps along x, whose
 * slope is known and the same in every row.
 */
#include <gtest/gtest.h>

#include <bit>

#include <cmath>
#include <string>
#include <vector>

#include "nodes/atomic/cooks.hpp"
#include "nodes/atomic/directional.hpp"
#include "nodes/atomic/relief.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/parameters.hpp"
#include "nodes/tests/support.hpp"

namespace olv {
namespace atomic_relief_directional_test {

using namespace test;

// h(x, y) = f(x) on a w × h grey image.
template <class F>
Image columns(std::uint32_t w, std::uint32_t h, F f) {
  return Image::from_pixel_fn(w, h, false, [&](std::uint32_t x, std::uint32_t) -> Rgba {
    return {f(x), 0, 0, 0};
  });
}

// ------------------------------------------------------------------ emboss

TEST(EmbossCook, WithoutReliefReturnsTheInput) {
  const Image input = noise(8, 6, true, 3);
  const Image ramp = columns(8, 6, [](std::uint32_t x) { return 0.3f * x; });
  struct Case {
    const char* name;
    ValueMap params;
    std::optional<Image> height;
  };
  // Each case removes the relief in its own way: no gain, no slope, or no height at all. The input
  // must then come back pixel for pixel, not just close to it.
  const Case cases[] = {
      {"intensity 0", {{"intensity", Value::of_float(0)}}, ramp},
      {"flat height", {{"intensity", Value::of_float(30)}}, test::uniform(8, 6, false, {0.7f})},
      {"no height", {{"intensity", Value::of_float(30)}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Image out = cooked(cook_emboss(context_for("emboss", c.params, 8, 6, {input, c.height})));
    EXPECT_TRUE(same_pixels(out, input)) << c.name;
  }
}

TEST(EmbossCook, LightDirectionPicksHighlightOrShadow) {
  // Height falling toward +x, steep enough that e saturates at ±1.
  const Image falling = columns(16, 4, [](std::uint32_t x) { return 1.0f - 0.5f * x; });
  // The input's alpha, 0.25, differs from the alphas of both colours, so the checks below show
  // that emboss shades colour only and keeps the input's alpha.
  const Image input = test::uniform(16, 4, true, {0.5f, 0.5f, 0.5f, 0.25f});
  const ValueMap colours{{"intensity", Value::of_float(32)},
                         {"highlight", Value::of_color({1.0f, 0.9f, 0.8f, 0.0f})},
                         {"shadow", Value::of_color({0.1f, 0.2f, 0.3f, 1.0f})}};
  struct Case {
    float angle;
    Rgba expected;
  };
  // 0 lights from the right: slopes falling toward +x face it.
  for (const Case c : {Case{0.0f, {1.0f, 0.9f, 0.8f, 0.25f}}, Case{0.5f, {0.1f, 0.2f, 0.3f, 0.25f}}}) {
    ValueMap p = colours;
    // Angles are in turns: 0.5 is half a turn, so the same slope faces away from the light and
    // takes the shadow colour.
    p["light_angle"] = Value::of_float(c.angle);
    const Image out = cooked(cook_emboss(context_for("emboss", p, 16, 4, {input, falling})));
    ASSERT_TRUE(out.color());
    // At x = 8 the height is −3, between −2.5 and −3.5. Heights must therefore be used as they
    // are: clamped to 0..1, the ramp would be flat here and the shading lost.
    const Rgba px = out.texel(8, 2, false);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(px[i], c.expected[i]) << c.angle << " ch " << i;
  }
  // Lit from the top (0.25): a horizontal slope gives no shading.
  ValueMap top = colours;
  top["light_angle"] = Value::of_float(0.25f);
  const Image out = cooked(cook_emboss(context_for("emboss", top, 16, 4, {input, falling})));
  EXPECT_NEAR(out.texel(8, 2, false)[0], 0.5f, 1e-5f);
}

TEST(EmbossCook, InputModeDecidesOutputMode) {
  const Image falling = columns(16, 4, [](std::uint32_t x) { return 1.0f - 0.5f * x; });
  const ValueMap p{{"intensity", Value::of_float(32)},
                   {"light_angle", Value::of_float(0)},
                   {"highlight", Value::of_color({0.9f, 0.0f, 0.0f, 1.0f})}};
  const Image none = cooked(cook_emboss(context_for("emboss", p, 16, 4, {std::nullopt, falling})));
  EXPECT_TRUE(none.color());
  EXPECT_FLOAT_EQ(none.texel(8, 1, false)[1], 0.0f);  // the mid-grey stand-in, fully lit
  const Image grey = cooked(cook_emboss(
      context_for("emboss", p, 16, 4, {test::uniform(16, 4, false, {0.2f}), falling})));
  EXPECT_FALSE(grey.color());
  EXPECT_FLOAT_EQ(grey.texel(8, 1, false)[0], 0.9f);  // highlight's red
}

// ------------------------------------------------------------------ normal

TEST(NormalCook, FlatOrZeroIntensityPointsStraightUp) {
  const Image ramp = columns(8, 8, [](std::uint32_t x) { return 0.1f * x; });
  struct Case {
    const char* name;
    ValueMap params;
    std::optional<Image> height;
    float alpha;
  };
  // A straight-up normal is (0, 0, 1), and each component is stored as n × 0.5 + 0.5, which gives
  // 0.5, 0.5 and 1. Alpha is 1 unless the height is asked for, and then it is the height itself,
  // 0.6.
  const Case cases[] = {
      {"flat", {}, test::uniform(8, 8, false, {0.6f}), 1.0f},
      {"flat, height in alpha", {{"height_alpha", Value::of_bool(true)}},
       test::uniform(8, 8, false, {0.6f}), 0.6f},
      {"unconnected", {}, std::nullopt, 1.0f},
      {"intensity 0", {{"intensity", Value::of_float(0)}}, ramp, 1.0f},
  };
  for (const Case& c : cases) {
    const Image out = cooked(cook_normal(context_for("normal", c.params, 8, 8, {c.height})));
    ASSERT_TRUE(out.color());
    const Rgba px = out.texel(3, 5, false);
    EXPECT_FLOAT_EQ(px[0], 0.5f) << c.name;
    EXPECT_FLOAT_EQ(px[1], 0.5f) << c.name;
    EXPECT_FLOAT_EQ(px[2], 1.0f) << c.name;
    EXPECT_FLOAT_EQ(px[3], c.alpha) << c.name;
  }
}

TEST(NormalCook, SlopesTiltAwayFromRisingHeight) {
  // Width 32 and intensity 1: gain 1. Rising toward +x lowers red.
  const Image ramp_x = columns(32, 32, [](std::uint32_t x) { return 0.01f * x; });
  const Image out = cooked(cook_normal(context_for("normal", {}, 32, 32, {ramp_x})));
  const Rgba px = out.texel(10, 10, false);
  // The slope 0.01 gives the normal (−0.01, 0, 1) with length √1.0001; half of −0.01 divided by
  // that length is added to 0.5.
  EXPECT_NEAR(px[0], 0.5f - 0.005f / std::sqrt(1.0001f), 1e-6f);
  EXPECT_FLOAT_EQ(px[1], 0.5f);

  // Rising toward the bottom: green above 0.5 with OpenGL normals, mirrored
  // without; red, blue and alpha stay.
  const Image ramp_y = Image::from_pixel_fn(32, 32, false, [](std::uint32_t, std::uint32_t y) -> Rgba {
    return {0.05f * y, 0, 0, 0};
  });
  const Image gl = cooked(cook_normal(context_for("normal", {}, 32, 32, {ramp_y})));
  const Image dx = cooked(
      cook_normal(context_for("normal", {{"opengl", Value::of_bool(false)}}, 32, 32, {ramp_y})));
  const Rgba a = gl.texel(7, 9, false), b = dx.texel(7, 9, false);
  EXPECT_GT(a[1], 0.5f);
  // Only the sign of the y component differs between the two settings, so green lies equally far
  // from 0.5 on either side and the other channels match exactly.
  EXPECT_FLOAT_EQ(a[1] - 0.5f, 0.5f - b[1]);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[2], b[2]);
  EXPECT_EQ(a[3], b[3]);
}

TEST(NormalCook, TilingSeesTheSeamOfARamp) {
  const Image ramp = columns(8, 4, [](std::uint32_t x) { return x / 7.0f; });
  const ValueMap p{{"intensity", Value::of_float(4)}};
  const Image clamped = cooked(cook_normal(context_for("normal", p, 8, 4, {ramp}, false)));
  const Image tiled = cooked(cook_normal(context_for("normal", p, 8, 4, {ramp}, true)));
  // Without tiling the edge column repeats itself: half the inner slope.
  EXPECT_LT(clamped.texel(0, 1, false)[0], 0.5f);
  EXPECT_LT(clamped.texel(7, 1, false)[0], 0.5f);
  // With tiling the neighbour across the seam is the far end: a steep fall.
  EXPECT_GT(tiled.texel(0, 1, false)[0], 0.65f);
  // Column 0 lies between 1 on its left, taken from column 7, and 1/7 on its right: (1/7 − 1) / 2
  // is −3/7 a pixel, against +1/7 inside. Column 7 sees the same fall, from 6/7 to 0.
  EXPECT_GT(tiled.texel(7, 1, false)[0], 0.65f);
  EXPECT_EQ(tiled.texel(3, 1, false)[0], clamped.texel(3, 1, false)[0]);
}

// Grey heights are read row by row: every pixel, edges and tiny images
// included, must be the per-pixel formula on height_slope, bit for bit.
TEST(NormalCook, RowsGiveThePerPixelSlopes) {
  for_each_lane_width([] {
    // These widths aren't multiples of 4, so rows end in a partial group when four or more pixels
    // are handled at once. A side of 1 leaves a pixel with no neighbour but itself along that
    // axis.
    for (const auto& [w, h] : {std::pair{1u, 1u}, {1u, 5u}, {7u, 1u}, {2u, 3u}, {9u, 6u}, {23u, 4u}, {50u, 3u}})
      for (const bool wrap : {false, true})
        for (const bool alpha : {false, true}) {
          const Image height = test::noise(w, h, false, w * 31 + h);
          const float k = 3.7f;
          // wrap is passed twice, so the tiled runs are also the ones whose green is negated in
          // the formula below.
          const Image out = normal_map_from_height(height, wrap, wrap, alpha, k);
          for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
              const auto [dx, dy] = height_slope(height, x, y, wrap);
              const float nx = k * (-dx);
              const float ny = dy * k;
              // Float addition isn't associative, so the squares are summed first and 1 is added
              // last; another grouping can change the last bit and fail the comparison.
              const float len = std::sqrt((ny * ny + nx * nx) + 1.0f);
              const Rgba want{nx / len * 0.5f + 0.5f, (wrap ? -ny : ny) / len * 0.5f + 0.5f,
                              1.0f / len * 0.5f + 0.5f, alpha ? height.texel(x, y, wrap)[0] : 1.0f};
              const Rgba got = out.texel(x, y, false);
              // Comparing bit patterns also tells 0 from −0, which == treats as equal.
              for (std::size_t c = 0; c < 4; ++c)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[c]), std::bit_cast<std::uint32_t>(want[c]))
                    << w << "x" << h << " wrap " << wrap << " at " << x << "," << y << " channel " << c;
            }
        }
  });
}

// ------------------------------------------------------- directional blur

TEST(DirectionalBlur, TapsFollowTheLength) {
  struct Case {
    float intensity;
    std::uint32_t width;
    float length;
    std::uint32_t n;
  };
  // The length is intensity × width / 256, with a negative one taken as 0: 10 × 1024 / 256 = 40.
  // The count n stays between 1 and 512, and the lower limit matters because the tap offsets are
  // divided by n.
  const Case cases[] = {
      {10, 1024, 40.0f, 40},   // the default at 1024
      {500, 1024, 2000.0f, 512},  // capped
      {0.6f, 256, 0.6f, 1},
      {-3, 256, 0.0f, 1},
      {64, 1024, 256.0f, 256},
  };
  for (const Case& c : cases) {
    const DirectionalBlurTaps t = directional_blur_taps(c.intensity, c.width);
    EXPECT_FLOAT_EQ(t.length, c.length) << c.intensity;
    EXPECT_EQ(t.n, c.n) << c.intensity;
  }
}

TEST(DirectionalBlur, ShortBlurSharesTheInput) {
  const Image input = noise(64, 8, true, 5);
  for (float intensity : {0.0f, 1.99f, -5.0f}) {  // 64 × 1.99 < 128: L < 0.5
    const Image out = cooked(cook_directional_blur(
        context_for("directional_blur", {{"intensity", Value::of_float(intensity)}}, 64, 8, {input})));
    // The tap count can't tell this case apart, as n is 1 for the lengths 0 and 0.6 alike; it is
    // the length that decides.
    EXPECT_TRUE(out.shares_buffer_with(input)) << intensity;
  }
}

TEST(DirectionalBlur, SamplesLikeTheGenericBilinearRead) {
  // The blur reads through an inlined sampler; it must give the bits the
  // image's own sampler gives, at the borders too.
  for (bool color : {false, true})
    for (bool wrap : {false, true}) {
      const Image input = noise(23, 17, color, 7);
      const float intensity = 60.0f, angle = 0.13f;
      const DirectionalBlurTaps taps = directional_blur_taps(intensity, 23);
      const float th = angle * 6.2831855f;
      const Image expected = Image::from_pixel_fn(23, 17, color, [&](std::uint32_t x, std::uint32_t y) {
        const float cu = (x + 0.5f) / 23.0f, cv = (y + 0.5f) / 17.0f;
        Rgba sum{0, 0, 0, 0};
        const int n = static_cast<int>(taps.n);
        for (int k = -n; k <= n; ++k) {
          // k / n runs from −1 to 1, so the 2n + 1 taps spread over the whole length centred on
          // the pixel, with half of it on either side.
          const float t = (static_cast<float>(k) / static_cast<float>(n)) * taps.length * 0.5f;
          // The offset is in pixels, and each axis divides it by its own side. Rows count
          // downward, so the sine is subtracted to make positive angles point up.
          const Rgba s = input.sample_bilinear(cu + std::cos(th) * t / 23.0f,
                                               cv - std::sin(th) * t / 17.0f, wrap);
          for (int i = 0; i < 4; ++i) sum[i] += s[i];
        }
        for (float& v : sum) v /= static_cast<float>(2 * n + 1);
        return sum;
      });
      EXPECT_TRUE(same_pixels(directional_blur(input, intensity, angle, wrap), expected))
          << color << wrap;
    }
}

TEST(DirectionalBlur, SmearsAlongTheAngle) {
  // A one-pixel vertical line at column 20 of 64: L = 64 × 40 / 256 = 10.
  const Image line = columns(64, 8, [](std::uint32_t x) { return x == 20 ? 1.0f : 0.0f; });
  auto blur = [&](float angle, bool tiling, const Image& in) {
    return cooked(cook_directional_blur(context_for(
        "directional_blur", {{"intensity", Value::of_float(40)}, {"angle", Value::of_float(angle)}},
        64, 8, {in}, tiling)));
  };
  const Image h = blur(0.0f, false, line);
  float total = 0.0f;
  std::uint32_t lit = 0;
  for (std::uint32_t x = 0; x < 64; ++x) {
    total += h.texel(x, 3, false)[0];
    lit += h.texel(x, 3, false)[0] > 0.0f;
  }
  EXPECT_NEAR(total, 1.0f, 1e-5f);
  // The taps reach 5 px either way, which lights columns 15 to 25, 11 in all; the range leaves
  // room for rounding at the ends.
  EXPECT_GE(lit, 10u);
  EXPECT_LE(lit, 12u);
  // Half a turn takes the same samples in the other order.
  const Image back = blur(0.5f, false, line);
  // The taps lie symmetrically about the pixel, so only the order of summing differs, hence the
  // tolerance.
  for (std::uint32_t x = 0; x < 64; ++x)
    EXPECT_NEAR(back.texel(x, 3, false)[0], h.texel(x, 3, false)[0], 1e-6f) << x;
  // Vertically, a vertical line stays where it is.
  const Image v = blur(0.25f, false, line);
  EXPECT_NEAR(v.texel(20, 3, false)[0], 1.0f, 1e-5f);
  EXPECT_NEAR(v.texel(21, 3, false)[0], 0.0f, 1e-5f);
  // At the left border the spread wraps to the right edge only with tiling.
  const Image edge = columns(64, 8, [](std::uint32_t x) { return x == 0 ? 1.0f : 0.0f; });
  EXPECT_GT(blur(0.0f, true, edge).texel(63, 3, false)[0], 0.0f);
  EXPECT_EQ(blur(0.0f, false, edge).texel(63, 3, false)[0], 0.0f);
}

// ------------------------------------------------------------------- warps

TEST(Warp, FlatOrMissingMapLeavesTheInput) {
  const Image input = noise(16, 12, true, 11);
  const Image out_none = cooked(cook_warp(context_for("warp", {}, 16, 12, {input})));
  const Image out_flat = cooked(cook_warp(
      context_for("warp", {{"intensity", Value::of_float(9)}}, 16, 12,
                  {input, test::uniform(16, 12, false, {0.4f})})));
  // A missing map must mean no displacement, even at an intensity of 40.
  const Image out_dw = cooked(cook_directional_warp(context_for(
      "directional_warp", {{"intensity", Value::of_float(40)}}, 16, 12, {input})));
  for (const Image* out : {&out_none, &out_flat, &out_dw})
    for (std::uint32_t y = 0; y < 12; ++y)
      for (std::uint32_t x = 0; x < 16; ++x)
        for (int i = 0; i < 4; ++i)
          ASSERT_NEAR(out->texel(x, y, false)[i], input.texel(x, y, false)[i], 1e-5f);
}

TEST(Warp, RampMapMovesThePictureLeft) {
  // Map x / W has slope 1/W per pixel: intensity 3 samples 3 pixels right.
  const std::uint32_t w = 32;
  // Squares give each column its own value, so a wrong offset shows. They also explain the last
  // check: 1.5 px lies halfway between 1 and 4, and the linear read gives 2.5, which is 1.5² +
  // 0.25.
  const Image input = columns(w, 4, [](std::uint32_t x) { return static_cast<float>(x * x); });
  const Image map = columns(w, 4, [&](std::uint32_t x) { return static_cast<float>(x) / w; });
  const Image out = cooked(
      cook_warp(context_for("warp", {{"intensity", Value::of_float(3)}}, w, 4, {input, map})));
  // Column 0 has a halved slope and is checked on its own. The loop ends at column 27, so the
  // sample three columns on stays clear of the right border.
  for (std::uint32_t x = 1; x + 4 < w; ++x)
    EXPECT_NEAR(out.texel(x, 2, false)[0], static_cast<float>((x + 3) * (x + 3)), 1e-2f) << x;
  // The clamped neighbour halves the slope in the first column.
  EXPECT_NEAR(out.texel(0, 2, false)[0], 1.5f * 1.5f + 0.25f, 1e-3f);
}

TEST(DirectionalWarp, WholeWidthDisplacement) {
  // Intensity 256 with a map of 1 moves samples by one image width.
  const Image input = noise(16, 8, true, 13);
  const Image ones = test::uniform(16, 8, false, {1.0f});
  const ValueMap p{{"intensity", Value::of_float(256)}};
  const Image tiled =
      cooked(cook_directional_warp(context_for("directional_warp", p, 16, 8, {input, ones}, true)));
  const Image clamped =
      cooked(cook_directional_warp(context_for("directional_warp", p, 16, 8, {input, ones}, false)));
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 16; ++x)
      for (int i = 0; i < 4; ++i) {
        ASSERT_NEAR(tiled.texel(x, y, false)[i], input.texel(x, y, false)[i], 1e-5f);
        // Samples land at column x + 16, past the right edge, so each row is filled with its
        // column 15. With tiling the same step comes back to x.
        ASSERT_EQ(clamped.texel(x, y, false)[i], input.texel(15, y, false)[i]);
      }
  // A quarter turn moves samples up: the picture moves down.
  const Image up = cooked(cook_directional_warp(context_for(
      "directional_warp", {{"intensity", Value::of_float(32)}, {"angle", Value::of_float(0.25f)}},
      16, 8, {input, ones})));  // 8 × 32 / 256 = one pixel
  // On this axis the step follows the height; with the width it would be two pixels, and row 5
  // would show row 3.
  for (std::uint32_t x = 0; x < 16; ++x)
    EXPECT_NEAR(up.texel(x, 5, false)[0], input.texel(x, 4, false)[0], 1e-5f);
}

}  // namespace atomic_relief_directional_test
}  // namespace olv
