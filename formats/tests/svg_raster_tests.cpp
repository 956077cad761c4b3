#include "formats/codecs/svg_raster.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <tbb/global_control.h>

namespace olv {
namespace svg_raster_tests {

float srgb(int byte) {
  const float v = static_cast<float>(byte) / 255.0f;
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

TEST(SvgRaster, UnpremultipliesRoundingHalfUpAndDecodesColour) {
  struct Case {
    std::uint8_t px[4];
    int colour;  // expected byte after un-premultiplying, every channel
    float r_exact;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, 0, 0.0f},
      {{255, 255, 255, 255}, 255, 1.0f},
      {{0, 0, 0, 255}, 0, 0.0f},
      {{10, 10, 10, 255}, 10, 10.0f / 255.0f / 12.92f},  // linear branch
      {{11, 11, 11, 255}, 11, -1},                        // power branch
      {{64, 64, 64, 128}, 128, 0.2158605f},               // 127.5 rounds up
      {{127, 127, 127, 254}, 128, -1},
      {{1, 1, 1, 2}, 128, -1},
  };
  std::vector<std::uint8_t> raster;
  for (const Case& c : cases) raster.insert(raster.end(), c.px, c.px + 4);
  // One more pixel in the image than in the raster: it reads transparent black.
  const Image img = svg_raster_to_image(static_cast<std::uint32_t>(cases.size() + 1), 1, raster);
  ASSERT_TRUE(img.color());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const float* p = img.data() + 4 * i;
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(p[ch], srgb(cases[i].colour));
    if (cases[i].r_exact >= 0) {
      EXPECT_NEAR(p[0], cases[i].r_exact, 1e-7f);
    }
    EXPECT_EQ(p[3], static_cast<float>(cases[i].px[3]) / 255.0f);
  }
  EXPECT_NEAR(img.data()[4 * 3], 0.0030353f, 1e-7f);
  EXPECT_NEAR(img.data()[4 * 4], 0.0033465f, 1e-7f);
  EXPECT_NEAR(img.data()[4 * 5 + 3], 0.5019608f, 1e-7f);
  const float* last = img.data() + 4 * cases.size();
  EXPECT_EQ(last[0], 0.0f);
  EXPECT_EQ(last[3], 0.0f);

  // A colour byte above its alpha is clamped to 255.
  const std::vector<std::uint8_t> over = {200, 0, 0, 100};
  EXPECT_EQ(svg_raster_to_image(1, 1, over).data()[0], 1.0f);
}

// Rows are converted in parallel; each pixel depends on its own bytes only, so
// one thread and all threads give the same floats. Full 8192-pixel rows.
TEST(SvgRaster, SameFloatsOnOneThreadAndOnAll) {
  const std::uint32_t w = 8192, h = 96;
  std::vector<std::uint8_t> raster(std::size_t{w} * h * 4);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < raster.size(); i += 4) {
    seed = seed * 1664525u + 1013904223u;
    const std::uint8_t a = static_cast<std::uint8_t>(seed >> 24);
    for (int c = 0; c < 3; ++c) raster[i + c] = static_cast<std::uint8_t>(((seed >> (8 * c)) & 0xff) % (a + 1u));
    raster[i + 3] = a;
  }
  const Image all = svg_raster_to_image(w, h, raster);
  Image one = [&] {
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    return svg_raster_to_image(w, h, raster);
  }();
  ASSERT_EQ(all.width(), one.width());
  EXPECT_EQ(std::memcmp(all.data(), one.data(), std::size_t{w} * h * 4 * sizeof(float)), 0);
}

}  // namespace svg_raster_tests
}  // namespace olv
