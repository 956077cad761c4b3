// "blur", "sharpen" and "distance" through their catalogue entries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nodes/catalogue.hpp"
#include "nodes/ops.hpp"
#include "nodes/parameters.hpp"
#include "nodes/tests/support.hpp"

namespace olv {
namespace atomic_blur_distance_test {

using namespace test;

ValueMap intensity(float v) { return {{"intensity", Value::of_float(v)}}; }

// The deviation grows with the node width, as intensity × width / 512. The expected images come
// from calling blur_image directly, which pins the scaling without repeating the kernel here.
TEST(BlurCook, DeviationFollowsWidthAndZeroSharesTheInput) {
  const Image in = noise(512, 3, true, 1);
  // Zero and negative intensities must hand on the input's own buffer, not an equal copy. That is
  // possible here because the input already has the node's size.
  EXPECT_TRUE(cooked("blur", context_for("blur", intensity(0.f), 512, 3, {in})).shares_buffer_with(in));
  EXPECT_TRUE(cooked("blur", context_for("blur", intensity(-4.f), 512, 3, {in})).shares_buffer_with(in));
  // W = 512, intensity 2: deviation 2 (the exact kernel); W = 2048: 8 (box passes).
  EXPECT_TRUE(same_pixels(cooked("blur", context_for("blur", intensity(2.f), 512, 3, {in})),
                          blur_image(in, false, 2.f)));
  const Image wide = noise(2048, 2, false, 2);
  EXPECT_TRUE(same_pixels(cooked("blur", context_for("blur", intensity(2.f), 2048, 2, {wide}, true)),
                          blur_image(wide, true, 8.f)));
  // The input is resampled to the node size first.
  const Image out = cooked("blur", context_for("blur", intensity(1.f), 40, 30, {noise(20, 15, true, 3)}));
  EXPECT_EQ(out.width(), 40u);
  EXPECT_TRUE(out.color());
}

TEST(BlurCook, UnconnectedInputsGiveBlackGrey) {
  // The intensity is above zero, so the black result comes from the missing input alone. With no
  // picture to take a size or mode from, the node size and grey are used.
  for (std::string_view node : {"blur", "sharpen"}) {
    const Image out = cooked(node, context_for(node, intensity(3.f), 12, 5));
    EXPECT_EQ(out.width(), 12u);
    EXPECT_EQ(out.height(), 5u);
    EXPECT_FALSE(out.color());
    for (float v : out.pixels()) EXPECT_EQ(v, 0.f) << node;
  }
}

TEST(SharpenCook, UniformUnchangedAndZeroIsACopy) {
  const Image flat = uniform(16, 8, true, {0.2f, 0.4f, 0.6f, 0.3f});
  const Image out = cooked("sharpen", context_for("sharpen", intensity(7.f), 16, 8, {flat}));
  for (std::size_t i = 0; i < out.pixel_count(); ++i) {
    // Green gets a tolerance for rounding in the sharpened colour, while alpha, checked next, must
    // come through exactly.
    EXPECT_NEAR(out.pixel_rgba(i)[1], 0.4f, 1e-5f);
    EXPECT_EQ(out.pixel_rgba(i)[3], 0.3f);
  }
  const Image in = noise(16, 8, false, 4);
  const Image copy = cooked("sharpen", context_for("sharpen", intensity(0.f), 16, 8, {in}));
  // Unlike blur, sharpen at zero returns equal pixels in a buffer of its own.
  EXPECT_FALSE(copy.shares_buffer_with(in));
  EXPECT_TRUE(same_pixels(copy, in));
}

// Builds a grey mask of zeros with one pixel at 1, so distances can be worked out by hand. The
// position must lie inside w × h, or no pixel matches and the mask is empty.
Image single_seed(std::uint32_t w, std::uint32_t h, std::uint32_t x0, std::uint32_t y0) {
  return Image::from_pixel_fn(w, h, false, [=](std::uint32_t x, std::uint32_t y) {
    return Rgba{x == x0 && y == y0 ? 1.f : 0.f, 0, 0, 0};
  });
}

TEST(DistanceCook, FalloffRadiusFollowsWidth) {
  const ValueMap ten{{"distance", Value::of_float(10.f)}};
  const Image at256 = cooked("distance", context_for("distance", ten, 256, 40, {single_seed(256, 40, 50, 10)}));
  EXPECT_FALSE(at256.color());
  EXPECT_EQ(at256.texel(50, 10, false)[0], 1.f);
  // The offset (3, 4) is 5 px long, so the value is 1 − 5/10. Adding the offsets would give 0.3
  // and taking the larger one 0.6, so this pins the straight-line distance.
  EXPECT_EQ(at256.texel(53, 14, false)[0], 0.5f);
  EXPECT_EQ(at256.texel(60, 10, false)[0], 0.f);
  // The offset (6, 8) is 10 px long, just at the radius, where the falloff has reached 0.
  EXPECT_EQ(at256.texel(56, 18, false)[0], 0.f);
  // 512 wide: radius 20, so 10 px out is halfway.
  const Image at512 = cooked("distance", context_for("distance", ten, 512, 40, {single_seed(512, 40, 50, 10)}));
  EXPECT_EQ(at512.texel(60, 10, false)[0], 0.5f);
  // Tiling: column W − 1 is next to a seed in column 0.
  const Image tiled = cooked("distance", context_for("distance", ten, 256, 8, {single_seed(256, 8, 0, 3)}, true));
  // One px across the seam gives 1 − 1/10; the direct way is 255 px, far past the radius.
  EXPECT_EQ(tiled.texel(255, 3, false)[0], 0.9f);
  // Distance 0 (and NaN): only the seeds stay.
  for (float d : {0.f, std::numeric_limits<float>::quiet_NaN()}) {
    const Image seeds = cooked("distance", context_for("distance", {{"distance", Value::of_float(d)}}, 16, 4,
                                                       {single_seed(16, 4, 3, 2)}));
    float total = 0;
    for (float v : seeds.pixels()) total += v;
    EXPECT_EQ(total, 1.f);
  }
}

TEST(DistanceCook, WholeMaskNoMaskAndSource) {
  const Image white = uniform(8, 8, false, {1, 0, 0, 0});
  for (float v : cooked("distance", context_for("distance", {}, 8, 8, {white})).pixels()) EXPECT_EQ(v, 1.f);
  for (float v : cooked("distance", context_for("distance", {}, 8, 8)).pixels()) EXPECT_EQ(v, 0.f);

  const Image src = noise(8, 8, true, 6);
  EXPECT_TRUE(same_pixels(cooked("distance", context_for("distance", {}, 8, 8, {white, src})), src));
  const Image none = cooked("distance", context_for("distance", {}, 8, 8, {std::nullopt, src}));
  // The source's mode decides the output's, even when the missing mask makes every channel zero,
  // alpha included.
  EXPECT_TRUE(none.color());
  for (float v : none.pixels()) EXPECT_EQ(v, 0.f);

  // One seed with "combine": colours darken with distance, alpha stays.
  const Image colour = uniform(256, 4, true, {1.f, 0.5f, 0.25f, 0.75f});
  const ValueMap combine{{"distance", Value::of_float(10.f)}, {"combine", Value::of_bool(true)}};
  const Image spread = cooked("distance", context_for("distance", combine, 256, 4, {single_seed(256, 4, 0, 0), colour}));
  EXPECT_EQ(spread.texel(5, 0, false), (Rgba{0.5f, 0.25f, 0.125f, 0.75f}));
  EXPECT_EQ(spread.texel(10, 0, false), (Rgba{0.f, 0.f, 0.f, 0.75f}));  // exactly at the radius
  // Alpha is cut only past the radius. At 10 px the falloff is already 0 but the pixel keeps its
  // alpha of 0.75; at 11 px it is cleared whole.
  EXPECT_EQ(spread.texel(11, 0, false), (Rgba{0.f, 0.f, 0.f, 0.f}));
}

}  // namespace atomic_blur_distance_test
}  // namespace olv
