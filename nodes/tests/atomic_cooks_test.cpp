// The point-wise cooks through their catalogue entries: parameters resolved
// from the definitions' defaults, inputs taken from the cook context.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "nodes/catalogue.hpp"
#include "nodes/parameters.hpp"
#include "nodes/tests/support.hpp"

namespace olv {
namespace atomic_cooks_test {

using namespace test;

TEST(AtomicCooks, BlendReadsModeOpacityAlphaAndMask) {
  // Nothing connected: a grey image of zeros at the node size.
  const Image none = cooked("blend", context_for("blend", {}, 6, 3));
  EXPECT_EQ(none.width(), 6u);
  EXPECT_EQ(none.height(), 3u);
  EXPECT_FALSE(none.color());
  for (float v : none.pixels()) EXPECT_EQ(v, 0.0f);

  const Image fg = uniform(4, 4, true, {0.5f, 0.5f, 0.5f, 0.5f});
  const Image bg = uniform(4, 4, true, {0.5f, 0.25f, 1.0f, 1.0f});
  // Defaults: copy with source alpha, opacity 1.
  EXPECT_EQ(cooked("blend", context_for("blend", {}, 4, 4, {fg, bg})).pixel_rgba(0),
            (Rgba{0.5f, 0.375f, 0.75f, 0.5f}));
  // Multiply at opacity 0.5 without source alpha, under a half mask.
  const ValueMap multiply{{"mode", Value::of_enum(3)}, {"opacity", Value::of_float(0.5f)},
                          {"alpha", Value::of_bool(false)}};
  const Image mask = uniform(4, 4, false, {0.5f, 0, 0, 0});
  EXPECT_EQ(cooked("blend", context_for("blend", multiply, 4, 4, {fg, bg, mask})).pixel_rgba(5),
            (Rgba{0.4375f, 0.21875f, 0.875f, 1.0f}));
  // Opacity 0 leaves the background.
  EXPECT_TRUE(same_pixels(
      cooked("blend", context_for("blend", {{"opacity", Value::of_float(0.0f)}}, 4, 4, {fg, bg})), bg));
}

TEST(AtomicCooks, TonalNodesWithDefaults) {
  const Image in = noise(5, 3, true, 7);
  // Levels with its defaults clamps to 0..1.
  const Image lv = cooked("levels", context_for("levels", {}, 5, 3, {in}));
  for (std::size_t i = 0; i < in.float_count(); ++i)
    EXPECT_EQ(lv.pixels()[i], std::fmin(std::fmax(in.pixels()[i], 0.0f), 1.0f));
  // A step at 0.3 from stored float4 parameters.
  const ValueMap step{{"in_low", Value::of_float4({0.3f, 0.3f, 0.3f, 0.3f})},
                      {"in_high", Value::of_float4({0.3f, 0.3f, 0.3f, 0.3f})}};
  const Image st = cooked("levels", context_for("levels", step, 3, 1, {grey_image(3, 1, {0.1f, 0.3f, 0.9f})}));
  EXPECT_EQ(std::vector<float>(st.pixels().begin(), st.pixels().end()), (std::vector<float>{0, 1, 1}));
  // The default curve is the identity within the table's precision.
  const Image cv = cooked("curve", context_for("curve", {}, 5, 3, {in}));
  for (std::size_t i = 0; i < in.float_count(); ++i) {
    const float want = i % 4 == 3 ? in.pixels()[i] : std::fmin(std::fmax(in.pixels()[i], 0.0f), 1.0f);
    EXPECT_NEAR(cv.pixels()[i], want, 1e-5f) << i;
  }
  // HSL at 0.5 / 0.5 / 0.5 returns the input; without input, mid grey.
  const Image unit = noise(5, 3, true, 8);
  const Image levelled = cooked("levels", context_for("levels", {}, 5, 3, {unit}));
  const Image hsl = cooked("hsl", context_for("hsl", {}, 5, 3, {levelled}));
  for (std::size_t i = 0; i < hsl.float_count(); ++i) EXPECT_NEAR(hsl.pixels()[i], levelled.pixels()[i], 1e-6f);
  EXPECT_EQ(cooked("hsl", context_for("hsl", {}, 2, 2)).pixel_rgba(3), (Rgba{0.5f, 0.5f, 0.5f, 1.0f}));
  // Grayscale conversion: default weights on white; nothing connected gives 0.
  const Image white = uniform(2, 2, true, {1, 1, 1, 1});
  const Image gc = cooked("grayscale_conversion", context_for("grayscale_conversion", {}, 2, 2, {white}));
  EXPECT_FALSE(gc.color());
  EXPECT_FLOAT_EQ(gc.pixels()[0], 0.999f);
  EXPECT_EQ(cooked("grayscale_conversion", context_for("grayscale_conversion", {}, 2, 2)).pixels()[0], 0.0f);
}

TEST(AtomicCooks, GradientsAndShuffle) {
  std::vector<float> ramp;
  for (int i = 0; i < 64; ++i) ramp.push_back(i / 63.0f);
  const Image in = grey_image(8, 8, ramp);
  // The default gradient snaps v to round(v · 512) / 512, in colour by default.
  const Image gm = cooked("gradient_map", context_for("gradient_map", {}, 8, 8, {in}));
  ASSERT_TRUE(gm.color());
  for (std::size_t i = 0; i < ramp.size(); ++i) {
    const float want = std::round(ramp[i] * 512.0f) / 512.0f;
    EXPECT_NEAR(gm.pixel_rgba(i)[1], want, 1e-6f);
    EXPECT_EQ(gm.pixel_rgba(i)[3], 1.0f);
  }
  const Image gm_grey = cooked("gradient_map", context_for("gradient_map", {{"color_mode", Value::of_bool(false)}}, 8, 8, {in}));
  EXPECT_FALSE(gm_grey.color());
  EXPECT_EQ(cooked("gradient_map", context_for("gradient_map", {}, 2, 2)).pixel_rgba(0), (Rgba{0, 0, 0, 1}));

  // Dynamic gradient: the gradient input keeps its own size and mode.
  const Image strip = color_image(2, 1, {{1, 0, 0, 1}, {0, 0, 1, 1}});
  const Image dyn = cooked("gradient_dynamic", context_for("gradient_dynamic", {}, 8, 8, {in, strip}));
  ASSERT_TRUE(dyn.color());
  EXPECT_EQ(dyn.width(), 8u);
  EXPECT_EQ(dyn.pixel_rgba(63), (Rgba{0, 0, 1, 1}));
  const Image dyn_default = cooked("gradient_dynamic", context_for("gradient_dynamic", {}, 8, 8, {in}));
  EXPECT_FALSE(dyn_default.color());
  EXPECT_NEAR(dyn_default.pixels()[0], 0.001953125f, 1e-7f);

  // Shuffle: white, black, black, white is opaque red whatever the inputs.
  const ValueMap red{{"red", Value::of_enum(9)}, {"green", Value::of_enum(8)},
                     {"blue", Value::of_enum(8)}, {"alpha", Value::of_enum(9)}};
  const Image sh = cooked("channels_shuffle", context_for("channels_shuffle", red, 3, 2, {in, in}));
  EXPECT_TRUE(sh.color());
  EXPECT_EQ(sh.width(), 3u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(sh.pixel_rgba(i), (Rgba{1, 0, 0, 1}));
  // Defaults return input 1 as colour.
  const Image col = noise(3, 2, true, 9);
  EXPECT_TRUE(same_pixels(cooked("channels_shuffle", context_for("channels_shuffle", {}, 3, 2, {col})), col));
}

TEST(AtomicCooks, Transformation) {
  const Image in = noise(8, 8, true, 10);
  EXPECT_TRUE(same_pixels(cooked("transformation", context_for("transformation", {}, 8, 8, {in})), in));
  // A zero matrix, stored or missing altogether, is singular.
  CookContext zero = context_for("transformation", {{"matrix", Value::of_float4({0, 0, 0, 0})}}, 8, 8, {in});
  ASSERT_FALSE(cook("transformation", zero).has_value());
  EXPECT_EQ(cook("transformation", zero).error(), "transform matrix is singular");
  CookContext missing = context_for("transformation", {}, 8, 8, {in});
  missing.parameters.erase("matrix");
  EXPECT_EQ(cook("transformation", missing).error(), "transform matrix is singular");
  // Offset by half the width: wraps with tiling, matte colour without.
  const ValueMap shift{{"offset", Value::of_float2({0.5f, 0.0f})},
                       {"matte", Value::of_color({0.1f, 0.2f, 0.3f, 0.4f})}};
  const Image tiled = cooked("transformation", context_for("transformation", shift, 8, 8, {in}, true));
  const Image plain = cooked("transformation", context_for("transformation", shift, 8, 8, {in}, false));
  EXPECT_EQ(tiled.texel(1, 2, false), in.texel(5, 2, false));
  EXPECT_EQ(plain.texel(1, 2, false), (Rgba{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(plain.texel(5, 2, false), in.texel(1, 2, false));
  // Nothing connected: a grey image of zeros.
  const Image empty = cooked("transformation", context_for("transformation", {}, 4, 4));
  EXPECT_FALSE(empty.color());
  for (float v : empty.pixels()) EXPECT_EQ(v, 0.0f);
}

}  // namespace atomic_cooks_test
}  // namespace olv
