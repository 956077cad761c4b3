/*
 * Checks the table and channel lookups by calling the image functions directly, so their arguments
 * are visible here instead of coming from a node's defaults. A gradient map works in two steps:
 * the keys are turned into a table of samples, then each grey input picks its nearest entry. The
 * dynamic gradient reads an image instead and interpolates between its texels, while the shuffle
 * picks single channels by number from two optional inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nodes/atomic/lookup.hpp"
#include "nodes/tests/support.hpp"

namespace olv {
namespace atomic_lookup_test {

using namespace test;

TEST(AtomicGradientMap, SnapsToTheNearestOf513Samples) {
  const GradientSamples ramp = gradient_samples(Gradient::default_black_white());
  // 0.3 × 512 is 153.6, so it reads entry 154, about 0.30078. The values 1.5 and −2 are out of
  // range and end on the last and first entry.
  const std::vector<float> in = {0.0f, 0.3f, 0.5f, 1.0f / 1024.0f, 0.9999f, 1.5f, -2.0f};
  const Image col = gradient_map_image(grey_image(7, 1, in), ramp, true);
  const Image grey = gradient_map_image(grey_image(7, 1, in), ramp, false);
  ASSERT_TRUE(col.color());
  ASSERT_FALSE(grey.color());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const float v = std::fmin(std::fmax(in[i], 0.0f), 1.0f);
    const float want = std::round(v * 512.0f) / 512.0f;
    const Rgba p = col.pixel_rgba(i);
    EXPECT_NEAR(p[0], want, 1e-6f) << i;
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[3], 1.0f);
    EXPECT_NEAR(grey.pixels()[i], want, 1e-6f) << i;
  }
  // Halves round away from zero: 1/1024 lies half-way to entry 1.
  EXPECT_EQ(col.pixel_rgba(3), ramp[1]);

  // One key: its colour everywhere.
  Gradient one;
  // Inputs before, at and after the key's position 0.4 must give the same colour, alpha included.
  one.keys.push_back({0.4f, {0.1f, 0.2f, 0.3f, 0.4f}, 0.5f});
  const Image single = gradient_map_image(grey_image(3, 1, {0.0f, 0.4f, 1.0f}), gradient_samples(one), true);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(single.pixel_rgba(i), (Rgba{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST(AtomicGradientDynamic, DefaultStripAndOrientation) {
  const Image strip = default_gradient_strip();
  EXPECT_EQ(strip.width(), 256u);
  EXPECT_EQ(strip.height(), 1u);
  const std::vector<float> in = {0.0f, 0.001f, 0.5f, 0.75f, 0.999f, 1.0f};
  const Image h = gradient_dynamic_image(grey_image(6, 1, in), strip, 0.5f, false);
  ASSERT_FALSE(h.color());
  // The limits are the centres of the strip's end texels, 0.5/256 and 255.5/256. Past them the end
  // texel's value holds, so 0 and 0.001 both read about 0.00195.
  for (std::size_t i = 0; i < in.size(); ++i)
    EXPECT_NEAR(h.pixels()[i], std::fmin(std::fmax(in[i], 0.001953125f), 0.998046875f), 1e-6f);
  // Vertical: the position runs along the strip, the input down it.
  const Image v = gradient_dynamic_image(grey_image(6, 1, in), strip, 0.3f, true);
  for (float x : v.pixels()) EXPECT_NEAR(x, 0.3f, 1e-6f);
  // A small colour gradient image is sampled directly, whatever the output size.
  const Image two = color_image(2, 1, {{1, 0, 0, 1}, {0, 0, 1, 1}});
  const Image out = gradient_dynamic_image(grey_image(3, 1, {0.0f, 0.5f, 1.0f}), two, 0.5f, false);
  ASSERT_TRUE(out.color());
  EXPECT_EQ(out.pixel_rgba(0), (Rgba{1, 0, 0, 1}));
  // With two texels the centres lie at 0.25 and 0.75, so 0.5 is an even mix.
  EXPECT_EQ(out.pixel_rgba(1), (Rgba{0.5f, 0, 0.5f, 1}));
  EXPECT_EQ(out.pixel_rgba(2), (Rgba{0, 0, 1, 1}));
}

TEST(AtomicChannelsShuffle, Sources) {
  const Image a = color_image(2, 1, {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}});
  const Image g = grey_image(2, 1, {0.25f, 0.75f});
  struct Case {
    std::array<std::int32_t, 4> src;
    Rgba want0, want1;
  };
  // Numbers 0 to 3 take a channel of input 1, 4 to 7 one of input 2, 8 is zero and 9 is one; 12
  // and −1 fall outside and give zero. A grey input gives its value for colour and 1 for alpha, as
  // 6 and 7 show.
  const Case cases[] = {
      {{0, 1, 2, 3}, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}},
      {{9, 8, 8, 9}, {1, 0, 0, 1}, {1, 0, 0, 1}},
      {{3, 4, 7, 0}, {0.4f, 0.25f, 1.0f, 0.1f}, {0.8f, 0.75f, 1.0f, 0.5f}},  // grey input 2
      {{12, -1, 6, 2}, {0, 0, 0.25f, 0.3f}, {0, 0, 0.75f, 0.7f}},
  };
  for (const Case& c : cases) {
    const Image out = channels_shuffle_image(&a, &g, c.src, 2, 1);
    ASSERT_TRUE(out.color());
    EXPECT_EQ(out.pixel_rgba(0), c.want0);
    EXPECT_EQ(out.pixel_rgba(1), c.want1);
  }
  // An input of another size is brought to the output size, never read past.
  const Image small = uniform(1, 1, true, {0.5f, 0.25f, 0.125f, 1.0f});
  const Image big = channels_shuffle_image(&small, &g, {0, 1, 2, 4}, 2, 1);
  EXPECT_EQ(big.pixel_rgba(1), (Rgba{0.5f, 0.25f, 0.125f, 0.75f}));
  // Missing inputs are opaque black.
  const Image none = channels_shuffle_image(nullptr, nullptr, {3, 7, 0, 5}, 3, 2);
  EXPECT_EQ(none.width(), 3u);
  EXPECT_EQ(none.pixel_rgba(5), (Rgba{1, 1, 0, 0}));
}

}  // namespace atomic_lookup_test
}  // namespace olv
