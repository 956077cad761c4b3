/*
 * Checks the float image operations against values worked out by hand, or against slower
 * references that go pixel by pixel through the public reads. Images come from two helpers, one
 * placing listed grey values and one drawing repeatable noise, and pass through resampling,
 * conversion or display quantizing before their pixels are compared. Floats are mostly compared
 * exactly, so the order of arithmetic in a reference matters as much as its formula. The last
 * tests turn to the storage: exceptions thrown inside the parallel loop, and freed buffers that
 * later images and the pool check take up again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <vector>

#include <tbb/global_control.h>

#include "image/buffer_pool.hpp"
#include "image/image.hpp"

namespace olv {
namespace image_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// `v` lists the pixels row by row, top first, and must hold w · h values. Both sides must lie in 1
// .. 8192: the index uses the requested `w`, while the loop runs over the clamped size.
Image grey_from(std::uint32_t w, std::uint32_t h, const std::vector<float>& v) {
  return Image::from_pixel_fn(w, h, false, [&](std::uint32_t x, std::uint32_t y) {
    const float p = v[x + std::size_t{w} * y];
    // A grey image stores only the first float, so the three zeros are dropped.
    return Rgba{p, 0, 0, 0};
  });
}

// Deterministic pseudo-random image of the given mode.
Image noise_image(std::uint32_t w, std::uint32_t h, bool color, unsigned seed = 1) {
  // The same seed gives the same pixels on each call, which lets a test build its source twice and
  // compare the results.
  std::mt19937 rng(seed);
  // The range passes both ends of 0 .. 1, so an operation that clamped its values would be
  // noticed.
  std::uniform_real_distribution<float> d(-0.5f, 1.5f);
  // All pixels are drawn here, on one thread, before the loop starts. Rows are filled in parallel,
  // so drawing inside the lambda would race on `rng` and make the values depend on scheduling.
  std::vector<Rgba> px(std::size_t{w} * h);
  for (Rgba& p : px) p = {d(rng), d(rng), d(rng), d(rng)};
  return Image::from_pixel_fn(w, h, color, [&](std::uint32_t x, std::uint32_t y) {
    return px[x + std::size_t{w} * y];
  });
}

// Stricter than comparing floats: 0 and −0 differ, and NaNs with the same bits are equal. The
// shape is compared first because the byte count is taken from `a` alone.
bool bitwise_equal(const Image& a, const Image& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.color() != b.color()) return false;
  return std::memcmp(a.data(), b.data(), a.float_count() * sizeof(float)) == 0;
}

TEST(Image, ConstructorsClampSidesAndFill) {
  struct Case {
    std::uint32_t w, h, ew, eh;
  };
  // Each side is clamped by itself: 10000 × 5 becomes 8192 × 5, and the 5 is kept.
  for (const Case& c : {Case{0, 0, 1, 1}, Case{10000, 5, 8192, 5}, Case{3, 8193, 3, 8192}}) {
    const Image img = new_filled_image(c.w, c.h, false, {0, 0, 0, 0});
    EXPECT_EQ(img.width(), c.ew);
    EXPECT_EQ(img.height(), c.eh);
    EXPECT_EQ(img.float_count(), std::size_t{c.ew} * c.eh);
  }
  const Image grey = new_filled_image(3, 2, false, {0.25f, 0.5f, 0.75f, 1.f});
  for (float v : grey.pixels()) EXPECT_EQ(v, 0.25f);
  const Image col = new_filled_image(3, 2, true, {0.25f, 0.5f, 0.75f, 1.f});
  ASSERT_EQ(col.float_count(), 24u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(col.pixel_rgba(i), (Rgba{0.25f, 0.5f, 0.75f, 1.f}));
  const Image dflt;
  EXPECT_EQ(dflt.width(), 1u);
  EXPECT_EQ(dflt.texel(0, 0, false), (Rgba{0, 0, 0, 1}));
}

TEST(Image, TexelEdgeModesAndOutOfRangeIndex) {
  // Pixel (x, y) holds x + 4y, so each expected value names the pixel that was read.
  const Image img = grey_from(4, 2, {0, 1, 2, 3, 4, 5, 6, 7});
  struct Case {
    std::int64_t x, y;
    bool wrap;
    float want;
  };
  // With wrap, −5 % 4 is −1 and adding 4 gives column 3; without it the column is 0. Column 4 of
  // row 1 wraps to column 0 (value 4) or clamps to column 3 (value 7). The smallest 64-bit integer
  // is a multiple of 4, so it wraps to column 0.
  for (const Case& c : {Case{-1, 0, true, 3}, Case{-1, 0, false, 0}, Case{-5, 0, true, 3},
                        Case{-5, 0, false, 0}, Case{4, 1, true, 4}, Case{4, 1, false, 7},
                        Case{1, -1, true, 5}, Case{1, 9, false, 5},
                        Case{std::numeric_limits<std::int64_t>::min(), 0, true, 0}}) {
    EXPECT_EQ(img.texel(c.x, c.y, c.wrap), (Rgba{c.want, c.want, c.want, 1})) << c.x << "," << c.y;
  }
  // The image has 4 · 2 = 8 pixels, so 8 is the first index outside.
  EXPECT_EQ(img.pixel_rgba(8), (Rgba{0, 0, 0, 1}));
}

TEST(Image, SampleBilinear) {
  // With a single pixel all four taps are equal, their differences are 0, and the result is
  // exactly 0.3 whatever the weights.
  const Image one = new_filled_image(1, 1, false, {0.3f, 0, 0, 0});
  for (float u : {-3.f, 0.f, 0.7f, 1e12f})
    for (bool wrap : {false, true}) EXPECT_EQ(one.sample_bilinear(u, 0.2f, wrap), (Rgba{0.3f, 0.3f, 0.3f, 1}));

  const Image row = grey_from(4, 1, {0.f, 1.f, 2.f, 4.f});
  EXPECT_EQ(row.sample_bilinear(0.125f, 0.5f, false)[0], 0.f);   // centre of pixel 0
  EXPECT_EQ(row.sample_bilinear(0.25f, 0.5f, false)[0], 0.5f);   // halfway 0 .. 1
  EXPECT_EQ(row.sample_bilinear(0.f, 0.5f, false)[0], 0.f);      // left tap clamped
  // Here x = 4 · 0 − 0.5 = −0.5, so the taps are columns −1 and 0 with weight 0.5 each. Column −1
  // wraps to column 3, giving (4 + 0) / 2 = 2.
  EXPECT_EQ(row.sample_bilinear(0.f, 0.5f, true)[0], 2.f);       // mean of pixels 0 and 3
  for (float bad : {kNaN, kInf, -kInf})
    for (bool wrap : {false, true}) {
      EXPECT_EQ(row.sample_bilinear(bad, 0.5f, wrap), (Rgba{0, 0, 0, 1}));
      EXPECT_EQ(row.sample_bilinear(0.5f, bad, wrap), (Rgba{0, 0, 0, 1}));
    }
  // Far-away finite positions stay defined (clamped, then wrapped or clamped).
  EXPECT_EQ(row.sample_bilinear(3e30f, 0.5f, false)[0], 4.f);
  // The position is limited to ±1e9 before it becomes a 64-bit integer; converting a float near
  // −1.2e31 directly would be undefined.
  EXPECT_TRUE(std::isfinite(row.sample_bilinear(-3e30f, 0.5f, true)[0]));
}

TEST(Image, ResampleSharesSameSizeAndEnlargesBilinearly) {
  const Image src = grey_from(2, 1, {0.f, 1.f});
  EXPECT_TRUE(resample_image(src, 2, 1, false).shares_buffer_with(src));
  // Output centre 0 lies at x = 2 · 0.125 − 0.5 = −0.25, between columns −1 and 0 with weight 0.75
  // on column 0. Clamped, both taps read 0; wrapped, column −1 reads 1 and the result is 0.25. The
  // last pixel, at x = 1.25, gives 1 or 0.75 in the same way.
  const Image plain = resample_image(src, 4, 1, false);
  const Image wrapped = resample_image(src, 4, 1, true);
  EXPECT_EQ(std::vector<float>(plain.pixels().begin(), plain.pixels().end()),
            (std::vector<float>{0.f, 0.25f, 0.75f, 1.f}));
  EXPECT_EQ(std::vector<float>(wrapped.pixels().begin(), wrapped.pixels().end()),
            (std::vector<float>{0.25f, 0.25f, 0.75f, 0.75f}));
}

TEST(Image, ResampleExactReductionAveragesBlocks) {
  const Image src = noise_image(12, 6, true, 7);
  struct Case {
    std::uint32_t w, h;
  };
  // Each size divides 12 × 6 exactly: the blocks are 2 × 2, 2 × 1, 12 × 6, again 12 × 6 (0 × 0 is
  // clamped to 1 × 1) and 3 × 3.
  for (const Case& c : {Case{6, 3}, Case{6, 6}, Case{1, 1}, Case{0, 0}, Case{4, 2}}) {
    const Image out = resample_image(src, c.w, c.h, true);
    const std::uint32_t W = out.width(), H = out.height();
    ASSERT_EQ(W, std::max(c.w, 1u));
    const std::uint32_t fx = 12 / W, fy = 6 / H;
    // The reference adds a block row by row, left to right, then multiplies by the reciprocal.
    // Float sums depend on their order, so a resampler that adds differently or divides at the end
    // can fail the exact comparison.
    const float s = 1.f / static_cast<float>(fx * fy);
    for (std::uint32_t Y = 0; Y < H; ++Y)
      for (std::uint32_t X = 0; X < W; ++X) {
        Rgba sum{0, 0, 0, 0};
        for (std::uint32_t r = 0; r < fy; ++r)
          for (std::uint32_t k = 0; k < fx; ++k) {
            // Blocks stay inside the source, since the last column read is 12 − 1, so no edge mode
            // comes into play.
            const Rgba p = src.texel(fx * X + k, fy * Y + r, false);
            for (int ch = 0; ch < 4; ++ch) sum[ch] += p[ch];
          }
        const Rgba got = out.texel(X, Y, false);
        for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(got[ch], s * sum[ch]) << W << "x" << H;
      }
  }
  // A grey 0 × 0 request is the 1 × 1 mean.
  const Image g = grey_from(2, 2, {1.f, 2.f, 3.f, 6.f});
  // (1 + 2 + 3 + 6) / 4 = 3.
  EXPECT_EQ(resample_image(g, 0, 0, false).texel(0, 0, false)[0], 3.f);
}

TEST(Image, ResampleOtherCasesMatchBilinearSampling) {
  struct Case {
    std::uint32_t sw, sh, w, h;
    bool color;
  };
  // None of these is an exact reduction on both sides: 16 to 9 leaves a remainder, 8 to 16
  // enlarges, 15 × 10 to 5 × 15 shrinks one side only, and 7 × 3 to 7 × 5 keeps the width but not
  // the height.
  for (const Case& c : {Case{16, 16, 9, 9, true}, Case{8, 8, 16, 16, false},
                        Case{15, 10, 5, 15, true}, Case{7, 3, 7, 5, false}}) {
    const Image src = noise_image(c.sw, c.sh, c.color, c.sw);
    for (bool wrap : {false, true}) {
      const Image out = resample_image(src, c.w, c.h, wrap);
      ASSERT_EQ(out.color(), c.color);
      // Positions are formed by multiplying with the reciprocal. Dividing by the size can round
      // differently, which would move the sample and break the exact comparison.
      const float iw = 1.f / static_cast<float>(c.w), ih = 1.f / static_cast<float>(c.h);
      for (std::uint32_t Y = 0; Y < c.h; ++Y)
        for (std::uint32_t X = 0; X < c.w; ++X) {
          const Rgba want = src.sample_bilinear((static_cast<float>(X) + 0.5f) * iw,
                                                (static_cast<float>(Y) + 0.5f) * ih, wrap);
          const Rgba got = out.texel(X, Y, false);
          for (unsigned ch = 0; ch < out.channels(); ++ch) ASSERT_EQ(got[ch], want[ch]);
        }
    }
  }
}

TEST(Image, ModeConversions) {
  const Image red = new_filled_image(2, 2, true, {1, 0, 0, 1});
  EXPECT_EQ(red.to_grayscale().texel(1, 1, false)[0], 0.2126f);
  // The three luma weights add up to 1, and an alpha of 0 has no influence on the grey value.
  EXPECT_EQ(new_filled_image(1, 1, true, {1, 1, 1, 0}).to_grayscale().data()[0], 1.f);
  EXPECT_TRUE(red.to_color().shares_buffer_with(red));
  const Image grey = grey_from(2, 1, {0.5f, -2.f});
  EXPECT_TRUE(grey.to_grayscale().shares_buffer_with(grey));
  const Image col = grey.to_color();
  EXPECT_TRUE(col.color());
  EXPECT_EQ(col.texel(1, 0, false), (Rgba{-2.f, -2.f, -2.f, 1.f}));
}

TEST(Image, HeightSlope) {
  const Image ramp = grey_from(4, 1, {0, 1, 2, 3});
  // (2 − 0) · 0.5 = 1 inside the ramp. At column 0 the clamped left neighbour is the pixel itself,
  // (1 − 0) · 0.5 = 0.5; wrapped it is column 3, (1 − 3) · 0.5 = −1. With one row, both vertical
  // neighbours are that row and the slope is 0.
  EXPECT_EQ(height_slope(ramp, 1, 0, false), (std::pair{1.f, 0.f}));
  EXPECT_EQ(height_slope(ramp, 0, 0, false), (std::pair{0.5f, 0.f}));
  EXPECT_EQ(height_slope(ramp, 0, 0, true), (std::pair{-1.f, 0.f}));
  // Colour heights are luma; y grows downward.
  const Image col = Image::from_pixel_fn(1, 3, true, [](std::uint32_t, std::uint32_t y) {
    const float v = static_cast<float>(y);
    return Rgba{v, v, v, 0};
  });
  EXPECT_EQ(height_slope(col, 0, 1, false), (std::pair{0.f, 1.f}));
}

TEST(Image, DisplayBytes) {
  struct Case {
    float v;
    std::uint8_t b;
  };
  // Grey skips the sRGB curve: 0.5 · 255 + 0.5 = 128.
  for (const Case& c : {Case{0.5f, 128}, Case{1.5f, 255}, Case{-0.2f, 0}, Case{kNaN, 0}, Case{kInf, 255}}) {
    const auto bytes = image_to_rgba8(new_filled_image(1, 1, false, {c.v, 0, 0, 0}));
    EXPECT_EQ(bytes, (DisplayBytes{c.b, c.b, c.b, 255})) << c.v;
  }
  // Colour 0.5 goes through the curve to about 0.735 and byte 188, while alpha 0.5 is quantized
  // directly to 128.
  EXPECT_EQ(image_to_rgba8(new_filled_image(2, 1, true, {0.5f, 0.5f, 0.5f, 0.5f})),
            (DisplayBytes{188, 188, 188, 128, 188, 188, 188, 128}));
  EXPECT_EQ(image_to_rgba8(new_filled_image(1, 1, true, {kNaN, 1.f, 0.f, kNaN})),
            (DisplayBytes{0, 255, 0, 0}));
  EXPECT_FLOAT_EQ(linear_to_srgb(kNaN), -0.055f);
  EXPECT_EQ(linear_to_srgb(0.001f), 12.92f * 0.001f);
}

// The display byte of a colour channel is looked up, not computed, and the
// whole-image conversion works on several pixels at once: each of its bytes
// must be the one the curve gives, in every channel lane and for a pixel
// count that leaves a remainder. Sample the floats of 0 .. 1 coarsely and
// add every float between two samples whose bytes differ, which visits
// every place where the byte changes, and the values outside 0 .. 1.
TEST(Image, DisplayBytesOfAnImageAgreeWithThePerValueRules) {
  auto curve_byte = [](float c) { return quantize_byte(linear_to_srgb(c)); };
  std::vector<float> values = {kNaN, -kNaN, kInf, -kInf, 0.f, -0.f, 1e-45f, -1e-45f, 1.f, 2.f, 1e30f, -1e30f,
                               -1e-30f, 0.0031308f,
                               std::bit_cast<float>(0x7f800001u), std::bit_cast<float>(0xffc00000u),
                               std::nextafter(1.f, 0.f), std::nextafter(1.f, 2.f)};
  // Positive floats keep their order when their bits are read as integers, so stepping the integer
  // walks upward from 0. The extra stride in `end` makes the last sample land on or just past 1.
  const std::uint32_t stride = 1021, end = std::bit_cast<std::uint32_t>(1.0f) + stride;
  std::uint8_t prev = curve_byte(0.f);
  for (std::uint32_t bits = stride; bits < end; bits += stride) {
    const float c = std::bit_cast<float>(bits);
    values.push_back(c);
    values.push_back(-c);
    const std::uint8_t b = curve_byte(c);
    // Adds the 1020 floats strictly between the two samples; the samples themselves are already in
    // the list.
    if (b != prev)
      for (std::uint32_t k = bits - stride + 1; k < bits; ++k) values.push_back(std::bit_cast<float>(k));
    prev = b;
  }
  const std::size_t n = values.size();
  // The height is rounded up so that each value is used, and the index modulo n fills the rest of
  // the last row from the start of the list.
  const std::uint32_t w = 509, h = static_cast<std::uint32_t>((n + w - 1) / w);
  const auto value = [&](std::size_t i) { return values[i % n]; };
  const Image colour = Image::from_pixel_fn(w, h, true, [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t i = std::size_t{y} * w + x;
    // Neighbouring pixels overlap by three values, so each value passes through all four channel
    // positions.
    return Rgba{value(i), value(i + 1), value(i + 2), value(i + 3)};
  });
  const Image grey = Image::from_pixel_fn(w, h, false, [&](std::uint32_t x, std::uint32_t y) {
    const float v = value(std::size_t{y} * w + x);
    return Rgba{v, v, v, 1.f};
  });
  const DisplayBytes c = image_to_rgba8(colour), g = image_to_rgba8(grey);
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
    const float* p = colour.data() + 4 * i;
    // Compares bits because a NaN is never equal to itself; this confirms that the special values
    // reached the image unchanged.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(p[1]), std::bit_cast<std::uint32_t>(value(i + 1)));
    const std::uint8_t want[4] = {curve_byte(p[0]), curve_byte(p[1]), curve_byte(p[2]), quantize_byte(p[3])};
    for (int k = 0; k < 4; ++k) ASSERT_EQ(c[4 * i + k], want[k]) << "pixel " << i << " lane " << k;
    const std::uint8_t q = quantize_byte(grey.data()[i]);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(g[4 * i + k], k == 3 ? 255 : q) << "grey pixel " << i;
  }
  DisplayBytes four(c.size());
  image_to_rgba8_range(colour, 0, std::size_t{w} * h, four.data(), DisplayLanes::four);
  EXPECT_TRUE(four == c) << "four and eight lanes differ";
  // Ranges that end off a multiple of the vector width, in both widths.
  for (const DisplayLanes lanes : {DisplayLanes::widest, DisplayLanes::four}) {
    for (const std::size_t count : {1, 6, 11}) {
      // The four bytes past the range are preset to 1, so a vector store running over the end
      // shows up in the byte checked below. The range starts at pixel 3, which is byte 12 of the
      // full conversion.
      DisplayBytes part(4 * count + 4, 1);
      image_to_rgba8_range(colour, 3, count, part.data(), lanes);
      EXPECT_TRUE(std::equal(part.begin(), part.begin() + 4 * count, c.begin() + 12)) << count;
      EXPECT_EQ(part[4 * count], 1) << count;
    }
  }
}

TEST(Image, PixelLoopsAreIdenticalOnOneAndManyThreads) {
  auto run = [] {
    // The results cover bilinear enlarging and reducing, both mode conversions, and block
    // averaging with 2 × 3 blocks (96 × 60 to 48 × 20).
    const Image src = noise_image(97, 61, true, 3);
    return std::vector<Image>{resample_image(src, 300, 200, true), resample_image(src, 33, 20, false),
                              src.to_grayscale(), src.to_grayscale().to_color(),
                              resample_image(noise_image(96, 60, false, 4), 48, 20, false)};
  };
  std::vector<Image> one;
  DisplayBytes bytes_one;
  {
    // The limit holds while this object lives, and the lowest of several live limits applies. The
    // scope must therefore end before the limit of 8 is set.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    one = run();
    bytes_one = image_to_rgba8(one[0]);
  }
  std::vector<Image> many;
  {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
    many = run();
    EXPECT_EQ(image_to_rgba8(many[0]), bytes_one);
  }
  for (std::size_t i = 0; i < one.size(); ++i) EXPECT_TRUE(bitwise_equal(one[i], many[i])) << i;
}

TEST(Image, AllocationFailureInsideTheLoopReachesTheCaller) {
  // A row that fails to allocate must surface as std::bad_alloc for the
  // caller to turn into an error, not end the process.
  EXPECT_THROW(Image::from_pixel_fn(8, 64, false,
                                    [](std::uint32_t, std::uint32_t y) -> Rgba {
                                      // Only one row in the middle throws, so the exception has to
                                      // leave a row task and cross the parallel loop.
                                      if (y == 37) throw std::bad_alloc();
                                      return {0, 0, 0, 0};
                                    }),
               std::bad_alloc);
}

TEST(Image, RecycledBuffersNeverShowThroughOrChangeLiveImages) {
  // `keep` lives through the whole test, so its buffer must never be handed to a later image.
  const Image keep = new_filled_image(16, 16, true, {0.5f, 0.5f, 0.5f, 0.5f});
  {
    const Image dropped = new_filled_image(16, 16, true, {9, 9, 9, 9});
  }
  const Image reused = new_filled_image(16, 16, true, {0.25f, 0, 0, 1});  // may take the freed buffer
  for (std::size_t i = 0; i < keep.pixel_count(); ++i) {
    EXPECT_EQ(keep.pixel_rgba(i), (Rgba{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(reused.pixel_rgba(i), (Rgba{0.25f, 0, 0, 1}));
  }
  {
    const Image dropped = new_filled_image(4, 4, false, {7, 0, 0, 0});
  }
  // Without `zeroed` the contents would be unspecified, and the 7s of the image just dropped could
  // still be there.
  ImageBuffer zeroed(4, 4, false, true);
  for (std::size_t i = 0; i < zeroed.float_count(); ++i) EXPECT_EQ(zeroed.data()[i], 0.f);
}

TEST(Image, PoolReusesBuffersWithinASizeClassAndKeepsTheNewestWhenIdle) {
  // 1000 × 1000 and 999 × 1001 floats share a class: the second takes the
  // buffer the first returned; a size of another class does not.
  const float* first_at = nullptr;
  {
    ImageBuffer first(1000, 1000, false);
    first_at = first.data();
  }
  {
    ImageBuffer second(999, 1001, false);
    EXPECT_EQ(second.data(), first_at);
    ImageBuffer other(500, 500, false);
    EXPECT_NE(other.data(), first_at);
  }
  // Buffers, new or reused, small or large, start on a cache line; those of
  // 4 MiB and more on a 2 MiB page (the huge pages they ask for).
  for (const std::uint32_t side : {3u, 500u, 1000u, 2048u}) {
    ImageBuffer b(side, side, true);
    const auto at = reinterpret_cast<std::uintptr_t>(b.data());
    EXPECT_EQ(at % 64, 0u) << side;
    if (b.float_count() * sizeof(float) >= std::size_t{4} << 20) {
      EXPECT_EQ(at % (std::size_t{2} << 20), 0u) << side;
    }
  }
  // The end of an evaluation keeps the most recently returned buffers.
  const float* last_at = nullptr;
  {
    ImageBuffer last(64, 64, false);
    last_at = last.data();
  }
  trim_image_buffer_pool_idle();
  // Asks for the same size as `last`, so getting the same address back shows that the trim kept
  // that buffer.
  ImageBuffer again(64, 64, false);
  EXPECT_EQ(again.data(), last_at);
}

}  // namespace image_test
}  // namespace olv
