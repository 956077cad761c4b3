#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "nodes/atomic/blend.hpp"
#include "nodes/tests/support.hpp"

namespace olv {
namespace atomic_blend_test {

using namespace test;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct ModeCase {
  int mode;
  float x, y, want;  // foreground channel, background channel, clamped f(x, y)
};

// f(x, y) of every mode, the edges of each included. With opacity 1 and no
// mask the output is y + (f - y), i.e. f within rounding.
const ModeCase kModeCases[] = {
    {0, 0.3f, 0.8f, 0.3f},     {0, 1.7f, 0.2f, 1.0f},      // copy, clamped
    {1, 0.3f, 0.5f, 0.8f},     {1, 0.7f, 0.6f, 1.0f},      // add
    {2, 0.3f, 0.8f, 0.5f},     {2, 0.8f, 0.3f, 0.0f},      // subtract y - x
    {3, 0.5f, 0.5f, 0.25f},                                // multiply
    {4, 0.75f, 0.25f, 0.75f},  {4, 0.25f, 0.25f, 0.0f},    // add sub
    {5, 0.2f, 0.6f, 0.6f},     {5, kNaN, 0.4f, 0.4f},      // max, NaN operand
    {6, 0.2f, 0.6f, 0.2f},                                 // min
    {7, 0.3f, 0.8f, 0.3f},                                 // switch
    {8, 0.5f, 0.25f, 0.5f},    {8, 0.0f, 0.5f, 1.0f},      // divide y / x
    {8, 0.0f, 0.0f, 0.0f},     {8, 0.0000005f, 0.25f, 1.0f},
    {9, 0.5f, 0.25f, 0.25f},   {9, 0.25f, 0.75f, 0.625f},  // overlay tests y
    {10, 0.5f, 0.5f, 0.75f},                               // screen
    {11, 1.0f, 0.25f, 0.5f},   {11, 0.5f, 0.3f, 0.3f},     // soft light
    {11, 0.25f, 0.5f, 0.375f}, {11, 1.0f, 0.64f, 0.8f},
    {12, 0.2f, 0.7f, 0.5f},    {12, 0.7f, 0.2f, 0.5f},     // difference
    {13, 1.0f, 0.0f, 0.0f},    {13, 1.0f, 0.5f, 1.0f},     // color dodge
    {13, 0.5f, 0.25f, 0.5f},   {13, 0.5f, 0.75f, 1.0f},
    {14, 0.0f, 1.0f, 1.0f},    {14, 0.0f, 0.5f, 0.0f},     // color burn
    {14, 0.5f, 0.75f, 0.5f},
    {15, 0.25f, 0.75f, 0.375f}, {15, 0.75f, 0.5f, 0.75f},  // hard light tests x
    {20, 0.3f, 0.8f, 0.3f},    {-1, 0.3f, 0.8f, 0.3f},     // unknown modes copy
};

TEST(AtomicBlend, ModeFunctionsOnGreyAndColourLayouts) {
  for_each_lane_width([] {
  for (const ModeCase& c : kModeCases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " x " + std::to_string(c.x) + " y " +
                 std::to_string(c.y));
    const BlendParams p{c.mode, 1.0f, false};
    // Grey: 19 pixels wide, so whole vectors and a tail run at either width.
    const Image g = blend_images(uniform(19, 2, false, {c.x, 0, 0, 0}),
                                 uniform(19, 2, false, {c.y, 0, 0, 0}), std::nullopt, p, 19, 2, false);
    ASSERT_FALSE(g.color());
    for (float v : g.pixels()) EXPECT_NEAR(v, c.want, 1e-6f);
    // Colour, and grey foreground over colour background.
    const Image bg = uniform(3, 1, true, {c.y, c.y, c.y, 1});
    for (const Image& fg : {uniform(3, 1, true, {c.x, c.x, c.x, 1}), uniform(3, 1, false, {c.x, 0, 0, 0})}) {
      const Image out = blend_images(fg, bg, std::nullopt, p, 3, 1, false);
      ASSERT_TRUE(out.color());
      for (std::size_t i = 0; i < 3; ++i) {
        const Rgba px = out.pixel_rgba(i);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(px[ch], c.want, 1e-6f);
        EXPECT_EQ(px[3], 1.0f);
      }
    }
  }
  });
}

TEST(AtomicBlend, MissingInputs) {
  for (int mode = 0; mode < 16; ++mode) {
    const Image out = blend_images(std::nullopt, std::nullopt, std::nullopt, {mode, 1.0f, true}, 5, 3, false);
    EXPECT_FALSE(out.color());
    EXPECT_EQ(out.width(), 5u);
    EXPECT_EQ(out.height(), 3u);
    for (float v : out.pixels()) EXPECT_EQ(v, 0.0f) << "mode " << mode;
  }
  // Only a colour background, copy with source alpha: the transparent black
  // foreground leaves the colours but still pulls alpha to 0.
  const Rgba b{0.2f, 0.4f, 0.6f, 0.8f};
  const Image only_bg = blend_images(std::nullopt, uniform(2, 2, true, b), std::nullopt, {0, 1.0f, true}, 2, 2, false);
  ASSERT_TRUE(only_bg.color());
  EXPECT_EQ(only_bg.pixel_rgba(0), (Rgba{0.2f, 0.4f, 0.6f, 0.0f}));
  // Only a foreground, copy without source alpha: colours clamped, alpha
  // taken over unclamped from the opaque black substitute.
  const Image only_fg = blend_images(uniform(2, 2, true, {1.5f, 0.5f, -0.5f, 1.5f}), std::nullopt,
                                     std::nullopt, {0, 1.0f, false}, 2, 2, false);
  EXPECT_EQ(only_fg.pixel_rgba(3), (Rgba{1.0f, 0.5f, 0.0f, 1.5f}));
}

TEST(AtomicBlend, WeightsAndAlpha) {
  for_each_lane_width([] {
  const Image fg = noise(9, 5, true, 1), bg = noise(9, 5, true, 2);
  // Opacity 0 gives the background exactly, alpha included, in every mode.
  for (int mode = 0; mode < 17; ++mode) {
    const Image out = blend_images(fg, bg, std::nullopt, {mode, 0.0f, true}, 9, 5, false);
    EXPECT_TRUE(same_pixels(out, bg)) << "mode " << mode;
  }
  // Source alpha scales the colour weight; copy moves alpha by mask × opacity only.
  const Image half = uniform(1, 1, true, {1, 1, 1, 0.5f});
  const Image black = uniform(1, 1, true, {0, 0, 0, 1});
  EXPECT_EQ(blend_images(half, black, std::nullopt, {0, 1.0f, true}, 1, 1, false).pixel_rgba(0),
            (Rgba{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(blend_images(half, black, std::nullopt, {0, 1.0f, false}, 1, 1, false).pixel_rgba(0),
            (Rgba{1.0f, 1.0f, 1.0f, 0.5f}));
  // Other modes keep the background's alpha; mode 20 copies colours only.
  EXPECT_EQ(blend_images(half, black, std::nullopt, {1, 1.0f, false}, 1, 1, false).pixel_rgba(0)[3], 1.0f);
  EXPECT_EQ(blend_images(half, black, std::nullopt, {20, 1.0f, false}, 1, 1, false).pixel_rgba(0),
            (Rgba{1.0f, 1.0f, 1.0f, 1.0f}));
  // A colour mask is reduced to its luma: pure red weighs 0.2126.
  const Image red_mask = uniform(1, 1, true, {1, 0, 0, 1});
  const Rgba masked = blend_images(half, black, red_mask, {0, 1.0f, false}, 1, 1, false).pixel_rgba(0);
  EXPECT_FLOAT_EQ(masked[0], luma(1, 0, 0));
  EXPECT_FLOAT_EQ(masked[3], 1.0f + luma(1, 0, 0) * (0.5f - 1.0f));
  // A grey mask image per pixel, on the grey path: weight 0, 0.5, 1.
  const Image mask = grey_image(3, 1, {0.0f, 0.5f, 1.0f});
  const Image grey = blend_images(uniform(3, 1, false, {1, 0, 0, 0}), uniform(3, 1, false, {0.2f, 0, 0, 0}),
                                  mask, {0, 1.0f, true}, 3, 1, false);
  EXPECT_EQ(grey.pixel_rgba(0)[0], 0.2f);
  EXPECT_FLOAT_EQ(grey.pixel_rgba(1)[0], 0.6f);
  EXPECT_EQ(grey.pixel_rgba(2)[0], 1.0f);
  });
}

TEST(AtomicBlend, InputsAreResampledToTheNodeSize) {
  const Image fg = uniform(4, 4, false, {0.25f, 0, 0, 0});
  const Image bg = uniform(16, 8, true, {0.5f, 0.5f, 0.5f, 1});
  const Image out = blend_images(fg, bg, std::nullopt, {1, 1.0f, true}, 8, 8, true);
  EXPECT_EQ(out.width(), 8u);
  EXPECT_EQ(out.height(), 8u);
  ASSERT_TRUE(out.color());
  EXPECT_EQ(out.pixel_rgba(63), (Rgba{0.75f, 0.75f, 0.75f, 1.0f}));
}

}  // namespace atomic_blend_test
}  // namespace olv
