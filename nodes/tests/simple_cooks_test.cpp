/*
 * Checks the simplest cooks by exact pixel values: uniform fill, graph input defaults and
 * passthrough. Each test builds a context with context_for, calls the cook function directly,
 * unwraps the single output with cooked and mostly compares it through expect_uniform. Context
 * sizes are kept tiny, 3 by 2 unless a test passes its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nodes/atomic/cooks.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/parameters.hpp"
#include "nodes/tests/support.hpp"

namespace olv {
namespace simple_cooks_test {

using namespace test;

// Compares floats exactly, so expected values must be computed as the cook computes them.
// ASSERT_EQ leaves this helper at the first wrong channel, while the calling test goes on.
void expect_uniform(const Image& img, bool color, Rgba expected) {
  EXPECT_EQ(img.color(), color);
  for (std::uint32_t y = 0; y < img.height(); ++y)
    for (std::uint32_t x = 0; x < img.width(); ++x) {
      const Rgba p = img.texel(x, y, false);
      for (int i = 0; i < 4; ++i) ASSERT_EQ(p[i], expected[i]) << x << "," << y << " ch " << i;
    }
}

TEST(UniformCook, ColourOrGreyByColourMode) {
  const Image def = cooked(cook_uniform(context_for("uniform", {})));
  EXPECT_EQ(def.width(), 3u);
  EXPECT_EQ(def.height(), 2u);
  expect_uniform(def, true, {0.5f, 0.5f, 0.5f, 1.0f});

  // The brackets fix the order of the additions: float sums depend on it, and the comparison is
  // exact.
  const float half_grey = (0.5f * 0.2126f + 0.5f * 0.7152f) + 0.5f * 0.0722f;
  ValueMap grey{{"color_mode", Value::of_bool(false)}};
  expect_uniform(cooked(cook_uniform(context_for("uniform", grey))), false,
                 {half_grey, half_grey, half_grey, 1.0f});

  ValueMap red{{"color", Value::of_color({1.0f, 0.0f, 0.0f, 1.0f})},
               {"color_mode", Value::of_bool(false)}};
  expect_uniform(cooked(cook_uniform(context_for("uniform", red))), false,
                 {0.2126f, 0.2126f, 0.2126f, 1.0f});

  // A NaN switch counts as set (stored straight into the context: resolution
  // would drop a float where the definition has a bool).
  CookContext nan_mode = context_for("uniform", {});
  nan_mode.parameters.insert_or_assign("color_mode",
                                       Value::of_float(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(cooked(cook_uniform(nan_mode)).color());

  // A requested size of 0 by 0 gives a single pixel, not an empty image.
  const Image tiny = cooked(cook_uniform(context_for("uniform", {}, 0, 0)));
  EXPECT_EQ(tiny.width(), 1u);
  EXPECT_EQ(tiny.height(), 1u);
}

TEST(GraphInputCooks, FillWithTheDefault) {
  // Red differs from green and blue to show that the grey input takes the red channel, 0.2; a
  // luminance would give about 0.75.
  ValueMap stored{{"default", Value::of_color({0.2f, 0.9f, 0.9f, 1.0f})}};
  expect_uniform(cooked(cook_input_grayscale(context_for("input_grayscale", stored))), false,
                 {0.2f, 0.2f, 0.2f, 1.0f});
  expect_uniform(cooked(cook_input_grayscale(context_for("input_grayscale", {}))), false,
                 {0.5f, 0.5f, 0.5f, 1.0f});
  expect_uniform(cooked(cook_input_color(context_for("input_color", stored))), true,
                 {0.2f, 0.9f, 0.9f, 1.0f});
}

TEST(PassthroughCook, SharesSameSizeInputAndFillsBlackWithout) {
  CookContext ctx = context_for("output", {}, 4, 4);
  expect_uniform(cooked(cook_passthrough(ctx)), false, {0.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_EQ(cooked(cook_passthrough(ctx)).width(), 4u);

  const Image colour = new_filled_image(4, 4, true, {0.1f, 0.2f, 0.3f, 0.4f});
  ctx.inputs.push_back(colour);
  EXPECT_TRUE(cooked(cook_passthrough(ctx)).shares_buffer_with(colour));

  // The input stays 4 by 4 while the context asks for 2 by 2, so the cook must resize. A uniform
  // image keeps its exact values, alpha included.
  ctx.width = 2;
  ctx.height = 2;
  const Image smaller = cooked(cook_passthrough(ctx));
  EXPECT_EQ(smaller.width(), 2u);
  expect_uniform(smaller, true, {0.1f, 0.2f, 0.3f, 0.4f});
}

}  // namespace simple_cooks_test
}  // namespace olv
