#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <tbb/global_control.h>

#include "core/numeric.hpp"
#include "nodes/atomic/lanes.hpp"
#include "nodes/atomic/lanes_pow.hpp"
#include "nodes/atomic/tone.hpp"
#include "nodes/atomic/tone_kernels.hpp"
#include "nodes/atomic/tone_levels.hpp"
#include "nodes/tests/atomic_tone_powers.hpp"
#include "nodes/tests/support.hpp"

namespace olv {
namespace atomic_tone_test {

using namespace test;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();


TEST(AtomicLevels, DefaultsClampAndEmptyRangeSteps) {
  for_each_lane_width([] {
  const std::vector<float> in = {-0.5f, 0.0f, 0.25f, 0.3f, 0.7f, 1.0f, 1.5f, kNaN, 0.29f};
  const std::vector<float> clamped = {0.0f, 0.0f, 0.25f, 0.3f, 0.7f, 1.0f, 1.0f, 0.0f, 0.29f};
  const Image g = levels_image(grey_image(9, 1, in), LevelsParams{});
  ASSERT_FALSE(g.color());
  for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(g.pixels()[i], clamped[i]) << i;

  // in_low = in_high = 0.3 on the first channel: a step into 0.2 .. 0.6.
  LevelsParams step;
  step.in_low = {0.3f, 0, 0, 0};
  step.in_high = {0.3f, 1, 1, 1};
  step.out_low = {0.2f, 0, 0, 0};
  step.out_high = {0.6f, 1, 1, 1};
  const Image s = levels_image(grey_image(9, 1, in), step);
  const std::vector<float> stepped = {0.2f, 0.2f, 0.2f, 0.6f, 0.6f, 0.6f, 0.6f, 0.2f, 0.2f};
  for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(s.pixels()[i], stepped[i]) << i;

  // The same on a colour image works per channel: only red steps.
  std::vector<Rgba> px;
  for (float v : in) px.push_back({v, v, v, v});
  const Image c = levels_image(color_image(9, 1, px), step);
  ASSERT_TRUE(c.color());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Rgba p = c.pixel_rgba(i);
    EXPECT_EQ(p[0], stepped[i]);
    EXPECT_EQ(p[1], clamped[i]);
    EXPECT_EQ(p[3], clamped[i]);
  }

  // A step on blue next to a midtone power on red (the powered kernels).
  LevelsParams mixed;
  mixed.in_low = {0, 0, 0.3f, 0};
  mixed.in_high = {1, 1, 0.3f, 1};
  mixed.out_low = {0, 0, 0.2f, 0};
  mixed.out_high = {1, 1, 0.6f, 1};
  mixed.in_mid = {0.3f, 0.5f, 0.5f, 0.5f};
  const Image m = levels_image(color_image(9, 1, px), mixed);
  const float e = -0.6931472f / std::log(0.3f);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Rgba p = m.pixel_rgba(i);
    EXPECT_NEAR(p[0], std::pow(clamped[i], e), 1e-6f) << i;
    EXPECT_EQ(p[1], clamped[i]) << i;
    EXPECT_EQ(p[2], stepped[i]) << i;
  }
  });
}

TEST(AtomicLevels, MidtonesAndOutputRangePerChannel) {
  for_each_lane_width([] {
  LevelsParams p;
  p.in_mid = {0.25f, 0.5f, 0.0f, 0.5f};  // 0 is taken as 0.001
  p.out_low = {0, 0, 0, 0.5f};
  p.out_high = {1, 1, 1, 0.25f};         // alpha inverted into 0.25 .. 0.5
  const Image out = levels_image(uniform(5, 1, true, {0.25f, 0.25f, 0.5f, 1.0f}), p);
  const Rgba px = out.pixel_rgba(4);
  EXPECT_NEAR(px[0], 0.5f, 1e-6f);  // 0.25 ^ (ln 0.5 / ln 0.25) = 0.5
  EXPECT_EQ(px[1], 0.25f);
  EXPECT_NEAR(px[2], std::pow(0.5f, -0.6931472f / std::log(0.001f)), 1e-6f);
  EXPECT_EQ(px[3], 0.25f);
  // A grey image uses the first components.
  EXPECT_NEAR(levels_image(uniform(11, 1, false, {0.25f, 0, 0, 0}), p).pixels()[10], 0.5f, 1e-6f);
  });
}

// An input range of +0 .. 1 takes the ramp without its subtraction and
// division; the pixels are those of the formula, bit for bit, for every kind
// of value (signed zeros, subnormals, values outside 0 .. 1, infinities,
// NaN). A low end of -0 is not that range: it turns -0 into +0, which an
// output range starting at -0 shows.
TEST(AtomicLevels, UnitInputRangeKeepsTheFormulasBits) {
  std::vector<float> in = {0.0f, -0.0f, 0x1p-149f, 0x1p-126f, 1e-30f, 0.25f, 0.5f, 0.99999994f, 1.0f,
                           1.0000001f, 2.0f, -1e-30f, -1.0f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), kNaN};
  for (int i = 0; in.size() < 67; ++i) in.push_back(static_cast<float>(i) / 50.0f - 0.1f);
  const std::uint32_t n = static_cast<std::uint32_t>(in.size());
  std::vector<Rgba> px;
  for (std::size_t i = 0; i < n; ++i) px.push_back({in[i], in[(i + 1) % n], in[(i + 2) % n], in[(i + 3) % n]});
  const Image grey = grey_image(n, 1, in), colour = color_image(n, 1, px);
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for_each_lane_width([&] {
    for (const float low : {0.0f, -0.0f}) {
      for (const float out_low : {0.0f, -0.0f}) {
        LevelsParams p;
        p.in_low = {low, low, low, low};
        p.out_low = {out_low, out_low, out_low, out_low};
        const Image g = levels_image(grey, p), c = levels_image(colour, p);
        for (std::uint32_t i = 0; i < n; ++i) {
          const auto want = [&](float v) {
            const float r = (v - low) / 1.0f;
            const float t = r >= 0.0f ? (1.0f < r ? 1.0f : r) : 0.0f;
            return bits(t * (1.0f - out_low) + out_low);
          };
          ASSERT_EQ(bits(g.pixels()[i]), want(in[i])) << "v " << in[i] << " low " << low << " out " << out_low;
          for (std::size_t ch = 0; ch < 4; ++ch)
            ASSERT_EQ(bits(c.pixel_rgba(i)[ch]), want(px[i][ch])) << "v " << px[i][ch] << " channel " << ch;
        }
      }
    }
    // With midtone powers: the same bits from both ramps (they differ only at
    // -0, which the default output range makes +0 either way).
    LevelsParams unit, general;
    unit.in_mid = general.in_mid = {0.3f, 0.5f, 0.7f, 0.45f};
    general.in_low = {-0.0f, -0.0f, -0.0f, -0.0f};
    EXPECT_TRUE(test::same_pixels(levels_image(grey, unit), levels_image(grey, general)));
    EXPECT_TRUE(test::same_pixels(levels_image(colour, unit), levels_image(colour, general)));
  });
}

// Colour kernels take each channel with its own settings: every channel of a
// colour cook has the bits of a grey cook of that channel's values with that
// channel's settings, for channels of every kind side by side (a ramp, a
// unit range, an empty range, a low end of -0, an inverted range; with and
// without a power) and inputs at the edges (±0, subnormals, ±inf, NaN).
TEST(AtomicLevels, ColourChannelsAreGreyCooksOfTheirOwn) {
  struct Channel {
    float low, high, mid, out_low, out_high;
  };
  static constexpr Channel kinds[] = {
      {0.1f, 0.9f, 0.3f, 0.0f, 1.0f},   {0.0f, 1.0f, 0.7f, 0.0f, 1.0f},  {0.5f, 0.5f, 0.4f, 0.2f, 0.8f},
      {0.0f, 1.0f, 0.5f, -0.0f, 1.0f},  {0.8f, 0.2f, 0.5f, 1.0f, 0.0f},  {-0.0f, 1.0f, 0.6f, 0.0f, 1.0f},
      {0.25f, 0.75f, 0.5f, -0.0f, 1.0f}, {-0.0f, 1.0f, 0.5f, -0.0f, 1.0f}};
  constexpr std::size_t kinds_n = std::size(kinds);
  std::vector<float> in = {0.0f, -0.0f, 0x1p-149f, -0x1p-149f, 0x1p-126f, 0.1f, 0.2f, 0.25f, 0.5f, 0.75f, 0.8f,
                           0.9f, 1.0f, 1.5f, -0.5f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), kNaN};
  for (int i = 0; in.size() < 67; ++i) in.push_back(static_cast<float>(i) / 45.0f - 0.1f);
  const std::uint32_t n = static_cast<std::uint32_t>(in.size());
  std::vector<Rgba> px;
  for (std::uint32_t i = 0; i < n; ++i) px.push_back({in[i], in[(i + 5) % n], in[(i + 11) % n], in[(i + 23) % n]});
  const Image colour = color_image(n, 1, px);
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for_each_lane_width([&] {
    for (std::size_t first = 0; first < kinds_n; ++first) {
      for (const std::size_t stride : {1u, 2u, 3u}) {
        LevelsParams p;
        Channel pick[4];
        for (std::size_t c = 0; c < 4; ++c) {
          pick[c] = kinds[(first + stride * c) % kinds_n];
          p.in_low[c] = pick[c].low;
          p.in_high[c] = pick[c].high;
          p.in_mid[c] = pick[c].mid;
          p.out_low[c] = pick[c].out_low;
          p.out_high[c] = pick[c].out_high;
        }
        const Image got = levels_image(colour, p);
        for (std::size_t c = 0; c < 4; ++c) {
          std::vector<float> values(n);
          for (std::uint32_t i = 0; i < n; ++i) values[i] = px[i][c];
          LevelsParams g;
          g.in_low = Rgba{pick[c].low, 0, 0, 0};
          g.in_high = Rgba{pick[c].high, 1, 1, 1};
          g.in_mid = Rgba{pick[c].mid, 0.5f, 0.5f, 0.5f};
          g.out_low = Rgba{pick[c].out_low, 0, 0, 0};
          g.out_high = Rgba{pick[c].out_high, 1, 1, 1};
          const Image want = levels_image(grey_image(n, 1, values), g);
          for (std::uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(bits(got.pixel_rgba(i)[c]), bits(want.pixels()[i]))
                << "v " << values[i] << " channel " << c << " kinds from " << first << " by " << stride;
        }
      }
    }
  });
}

// The midtone power: within one unit in the last place of the exactly
// rounded t^e (and of std::pow), from 0 to 1 and down to results that
// underflow, on grey and colour images at both vector widths.
TEST(AtomicLevels, MidtonePowerIsFaithful) {
  std::vector<float> ts;
  for (int i = 0; i <= 2000; ++i) ts.push_back(static_cast<float>(i) / 2000.0f);
  for (float t : {1e-30f, 1e-20f, 3e-8f, 0.99999994f, 0.5f, 0.25f}) ts.push_back(t);
  const std::uint32_t n = static_cast<std::uint32_t>(ts.size());
  for_each_lane_width([&] {
    for (float mid : {0.001f, 0.1f, 0.3f, 0.45f, 0.7f, 0.999f}) {
      LevelsParams p;
      p.in_mid = {mid, mid, mid, mid};
      const Image out = levels_image(grey_image(n, 1, ts), p);
      const float e = -0.6931472f / std::log(mid);
      for (std::uint32_t i = 0; i < n; ++i) {
        const float want = static_cast<float>(std::pow(static_cast<long double>(ts[i]), static_cast<long double>(e)));
        EXPECT_LE(ulps(out.pixels()[i], want), 1) << "t " << ts[i] << " mid " << mid;
        EXPECT_LE(ulps(out.pixels()[i], std::pow(ts[i], e)), 1) << "t " << ts[i] << " mid " << mid;
      }
    }
    // Colour: each channel with its own midtone (powers below and above
    // 4 take their ways side by side), each the same bits as a grey image
    // with that midtone.
    LevelsParams p;
    p.in_mid = {0.2f, 0.5f, 0.95f, 0.35f};
    std::vector<Rgba> px;
    for (float t : ts) px.push_back({t, t, t, t});
    const Image out = levels_image(color_image(n, 1, px), p);
    for (std::size_t c = 0; c < 4; ++c) {
      LevelsParams one;
      one.in_mid = {p.in_mid[c], 0.5f, 0.5f, 0.5f};
      const Image grey = levels_image(grey_image(n, 1, ts), one);
      const float e = -0.6931472f / std::log(p.in_mid[c]);
      for (std::uint32_t i = 0; i < n; ++i) {
        const float want = static_cast<float>(std::pow(static_cast<long double>(ts[i]), static_cast<long double>(e)));
        EXPECT_LE(ulps(out.pixel_rgba(i)[c], want), 1) << "t " << ts[i] << " channel " << c;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out.pixel_rgba(i)[c]), std::bit_cast<std::uint32_t>(grey.pixels()[i]))
            << "t " << ts[i] << " channel " << c;
      }
    }
  });
}

// The power over a wide sample of the unit interval (every binade down to
// the subnormals) and of midtones, against glibc's powf, in grey and colour
// images; and the same bits for a value wherever it sits: in any lane, at
// either vector width, with any thread count.
TEST(AtomicLevels, MidtonePowerAgreesWithPowfAndWithItself) {
  std::vector<float> ts;
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  for (int i = 0; i < 1 << 17; ++i) {
    // Bit patterns of [0, 1): uniform over the binades, then over [0, 1).
    const std::uint32_t bits = next() % 0x3f800000u;
    float t;
    std::memcpy(&t, &bits, 4);
    ts.push_back(i % 2 == 0 ? t : static_cast<float>(next() >> 8) * 0x1p-24f);
  }
  for (float t : {0.0f, 1.0f, 0x1p-149f, 0x1p-126f, 0.99999994f}) ts.push_back(t);
  // Rows of 509 pixels: each ends in a tail past the vectors.
  constexpr std::uint32_t w = 509;
  while (ts.size() % w != 0) ts.push_back(0.5f);
  const std::uint32_t n = static_cast<std::uint32_t>(ts.size());
  std::vector<Rgba> px;
  for (std::size_t i = 0; i < ts.size(); ++i) px.push_back({ts[i], ts[(i + 1) % n], ts[(i + 2) % n], ts[i]});
  const Image grey_in = grey_image(w, n / w, ts), colour_in = color_image(w, n / w, px);
  std::vector<std::vector<float>> first_grey, first_colour;  // by midtone, from the first width
  for_each_lane_width([&] {
    static constexpr float mids[] = {0.001f, 0.01f, 0.2f, 0.49f, 0.51f, 0.9f, 0.999f};
    for (const float& mid : mids) {
      LevelsParams p;
      p.in_mid = {mid, mid, 0.5f, mid};
      const float e = -0.6931472f / std::log(mid);
      const Image grey = levels_image(grey_in, p);
      const Image colour = levels_image(colour_in, p);
      // One channel with a power only (its kernels take more pixels a step).
      LevelsParams green_only;
      green_only.in_mid = {0.5f, mid, 0.5f, 0.5f};
      const Image green = levels_image(colour_in, green_only);
      for (std::uint32_t i = 0; i < n; ++i) {
        ASSERT_LE(ulps(grey.pixels()[i], std::pow(ts[i], e)), 1) << "t " << ts[i] << " mid " << mid;
        // Red and alpha see the same value: the same bits; blue is neutral.
        const Rgba c = colour.pixel_rgba(i);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(c[0]), std::bit_cast<std::uint32_t>(grey.pixels()[i]));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(c[3]), std::bit_cast<std::uint32_t>(grey.pixels()[i]));
        ASSERT_EQ(c[2], ts[(i + 2) % n]);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(c[1]),
                  std::bit_cast<std::uint32_t>(grey.pixels()[(i + 1) % n]));
        // Green alone has the power: the same bits as grey, the rest kept.
        const Rgba gc = green.pixel_rgba(i);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(gc[1]), std::bit_cast<std::uint32_t>(grey.pixels()[(i + 1) % n]));
        ASSERT_TRUE(gc[0] == ts[i] && gc[2] == ts[(i + 2) % n] && gc[3] == ts[i]);
      }
      std::vector<float> g(grey.pixels().begin(), grey.pixels().end());
      std::vector<float> c(colour.pixels().begin(), colour.pixels().end());
      c.insert(c.end(), green.pixels().begin(), green.pixels().end());
      const std::size_t at = static_cast<std::size_t>(&mid - mids);
      if (first_grey.size() == at) {
        first_grey.push_back(std::move(g));
        first_colour.push_back(std::move(c));
      } else {
        EXPECT_TRUE(g == first_grey[at] && c == first_colour[at]) << "the vector widths differ, mid " << mid;
      }
    }
  });
  // Rows spread over threads: the same image from one thread and from all.
  const Image big = test::noise(301, 97, true, 5);
  LevelsParams p;
  p.in_mid = {0.3f, 0.6f, 0.45f, 0.7f};
  Image one, many;
  {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    one = levels_image(big, p);
  }
  many = levels_image(big, p);
  EXPECT_TRUE(test::same_pixels(one, many));
}

// The power itself over its whole domain: t over the unit interval (bit
// patterns at a fixed stride, so every binade down to the subnormals, and
// the last 4096 floats below 1) and e from 1e-6 to 1000, within one unit in
// the last place of the exactly rounded value. glibc's double pow is within
// about half a unit of a double's last place, so rounded to float it is the
// exactly rounded value (but where t^e lies next to the middle between two
// floats, which then passes either way). A group of vectors gives the same
// bits as each of its vectors alone, and the eight- and sixteen-lane builds
// the same bits as the four-lane one.
TEST(AtomicLevels, MidtonePowerIsFaithfulOverItsDomain) {
  using lanes::v4f;
  std::vector<float> ts;
  for (std::uint32_t b = 0; b < 0x3f800000u; b += 4099) ts.push_back(std::bit_cast<float>(b));
  for (std::uint32_t b = 0x3f800000u - 4096; b <= 0x3f800000u; ++b) ts.push_back(std::bit_cast<float>(b));
  while (ts.size() % 48 != 0) ts.push_back(0.75f);
  // With the smallest and the largest exponent the node makes (midtones 0.001
  // and 0.999).
  std::vector<float> es = {1e-6f, 0.1f, 0.5f, 1.0f, 2.0f, 999.99994f, 1000.0f, -0.6931472f / std::log(0.001f),
                           -0.6931472f / std::log(0.999f)};
  for (int i = 0; i < 24; ++i) es.push_back(0.001f * std::pow(1e6f, static_cast<float>(i) / 24.0f) * 1.01f);
  std::vector<float> out(ts.size());
  lanes::PowTable table;
  for (float e : es) {
    lanes::make_pow_table(e, table);
    ASSERT_TRUE(pow_narrow(ts, table, out)) << "a vector alone differs from its group, e " << e;
    const std::size_t bad = first_unfaithful(ts, e, out);
    ASSERT_EQ(bad, ts.size()) << "t " << ts[bad] << " e " << e << " got " << out[bad];
#if defined(__x86_64__)
    // Three vectors of each width at a time, against the four-lane bits.
    const auto same_as_narrow = [&](void (*pow)(const float*, const lanes::PowTable&, float*), std::size_t step) {
      float got[48];
      for (std::size_t i = 0; i < ts.size(); i += step) {
        pow(&ts[i], table, got);
        ASSERT_EQ(0, std::memcmp(got, &out[i], step * sizeof(float))) << "t " << ts[i] << " e " << e;
      }
    };
    if (lanes::wide_lanes()) same_as_narrow(pow_wide, 24);
    if (lanes::widest_lanes()) same_as_narrow(pow_widest, 48);
#endif
  }
  // Where a relative error is multiplied the most: results among the
  // smallest normal ones (about 2^-120 and 2^-60), from exponents up to 240
  // (the most squarings), for t on both sides of points of every binade
  // (√½ 2^-k, where t's buckets are far from 1) and of the buckets' edges
  // (where |r| is largest). An error of a few parts in 10^10 already shows
  // here as two units in the last place.
  std::vector<float> edges;
  for (int k = 0; k < 24; ++k) edges.push_back(std::ldexp(0.70710678f, -k));
  for (int j = 1; j < 32; ++j) edges.push_back(std::ldexp(1.0f + static_cast<float>(j) / 32.0f, -2 - j % 7));
  for (const float edge : edges) {
    std::vector<float> near;
    for (int d = -2048; d < 2048; ++d)
      near.push_back(std::bit_cast<float>(std::bit_cast<std::uint32_t>(edge) + static_cast<std::uint32_t>(d)));
    for (const float y : {120.0f, 60.0f}) {
      const float e = y / -std::log2(edge);
      lanes::make_pow_table(e, table);
      for (std::size_t i = 0; i < near.size(); i += 4) {
        const v4f got = lanes::pow_unit(lanes::load<v4f>(&near[i]), table);
        for (std::size_t j = 0; j < 4; ++j) {
          const float want = static_cast<float>(std::pow(static_cast<double>(near[i + j]), static_cast<double>(e)));
          ASSERT_LE(ulps(got[j], want), 1) << "t " << near[i + j] << " e " << e << " got " << got[j];
        }
      }
    }
  }
}

TEST(AtomicCurve, TableLookupInterpolatesAndClamps) {
  // The identity curve's samples reproduce values inside 0..1 and clamp
  // outside; alpha passes through.
  const CurveSamples identity = curve_samples(Curve::default_identity());
  ASSERT_EQ(identity.size(), 1025u);
  for (std::size_t i = 0; i < identity.size(); i += 64) EXPECT_NEAR(identity[i], i / 1024.0f, 1e-5f);

  CurveSamples sq;
  for (std::size_t i = 0; i < sq.size(); ++i) sq[i] = float(i) * float(i) / (1024.0f * 1024.0f);
  const Image c = curve_image(color_image(2, 1, {{2.0f, -1.0f, 0.5f, 7.0f}, {kNaN, 0.25f + 0.5f / 1024, 1.0f, -3.0f}}), sq);
  EXPECT_EQ(c.pixel_rgba(0), (Rgba{sq[1024], sq[0], sq[512], 7.0f}));
  const Rgba p1 = c.pixel_rgba(1);
  EXPECT_EQ(p1[0], sq[0]);
  EXPECT_FLOAT_EQ(p1[1], (sq[256] + sq[257]) / 2);
  EXPECT_EQ(p1[2], sq[1024]);
  EXPECT_EQ(p1[3], -3.0f);
  // Grey: four values per vector and a tail, with the same lookups.
  const Image g = curve_image(grey_image(6, 1, {0.5f, 2.0f, -1.0f, kNaN, 0.25f + 0.5f / 1024, 0.5f}), sq);
  const float want[] = {sq[512], sq[1024], sq[0], sq[0], (sq[256] + sq[257]) / 2, sq[512]};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(g.pixels()[i], want[i]) << i;
}

// Every value, whatever its lane, gives the bits of the plain interpolation
// between the two samples around it, on a curve with steep and infinite
// samples: values on and between the sample positions, outside 0..1 and
// NaN, in colour pixels and in grey rows with a tail past the vectors.
TEST(AtomicCurve, LookupsMatchThePlainInterpolation) {
  CurveSamples samples;
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = std::sin(static_cast<float>(i) * 0.37f) * static_cast<float>(i % 7) + 1e-3f * static_cast<float>(i);
  samples[700] = std::numeric_limits<float>::infinity();
  auto plain = [&](float v) {
    const float p = fclamp_num(v, 0.0f, 1.0f) * 1024.0f;
    const std::size_t i = static_cast<std::size_t>(p);
    const float a = samples[i], b = samples[std::min<std::size_t>(i + 1, 1024)];
    return a + (b - a) * (p - static_cast<float>(i));
  };
  std::vector<float> vs = {kNaN, -1.0f, -0.0f, 0.0f, 1.0f, 1.5f, std::numeric_limits<float>::infinity(),
                           0.99999994f, 699.5f / 1024, 700.0f / 1024, 701.0f / 1024};
  std::uint32_t state = 7;
  while (vs.size() < 4 * 1021) {
    state = state * 1664525u + 1013904223u;
    const float u = static_cast<float>(state >> 8) * 0x1p-24f;
    vs.push_back(vs.size() % 3 == 0 ? std::round(u * 1024.0f) / 1024.0f : u * 1.2f - 0.1f);
  }
  auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
  for_each_lane_width([&] {
    std::vector<Rgba> px;
    for (std::size_t i = 0; i + 3 < vs.size(); i += 4) px.push_back({vs[i], vs[i + 1], vs[i + 2], vs[i + 3]});
    const Image c = curve_image(color_image(static_cast<std::uint32_t>(px.size()), 1, px), samples);
    for (std::size_t i = 0; i < px.size(); ++i) {
      const Rgba got = c.pixel_rgba(static_cast<std::uint32_t>(i));
      for (std::size_t k = 0; k < 3; ++k) ASSERT_TRUE(same(got[k], plain(px[i][k]))) << px[i][k];
      ASSERT_TRUE(same(got[3], px[i][3]));
    }
    const Image g = curve_image(grey_image(1021, 4, vs), samples);
    for (std::size_t i = 0; i < vs.size(); ++i) ASSERT_TRUE(same(g.pixels()[i], plain(vs[i]))) << vs[i];
  });
}

TEST(AtomicHsl, NeutralSettingsReproduceTheInput) {
  // 11 pixels: the four-pixel blocks and the tail; greys, primaries, mixes.
  const std::vector<Rgba> px = {
      {0.2f, 0.4f, 0.6f, 1.0f}, {1, 0, 0, 0.5f},   {0, 1, 0, 1},        {0, 0, 1, 1},
      {0.5f, 0.5f, 0.5f, 0.3f}, {0.9f, 0.1f, 0.5f, 1}, {0.3f, 0.3f, 0.1f, 1}, {0.05f, 0.7f, 0.7f, 1},
      {0, 0, 0, 1},             {1, 1, 1, 1},      {0.8f, 0.6f, 0.61f, 0.2f}};
  const Image in = color_image(11, 1, px);
  const Image out = hsl_image(in, HslParams{});
  for (std::size_t i = 0; i < px.size(); ++i) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(out.pixel_rgba(i)[c], px[i][c], 1e-6f) << i << " " << c;
  }
}

TEST(AtomicHsl, Adjustments) {
  struct Case {
    HslParams p;
    Rgba in, want;
  };
  const Case cases[] = {
      {{1.0f, 0.5f, 0.5f}, {1, 0, 0, 1}, {0, 1, 1, 1}},              // half a turn: red to cyan
      {{0.5f, 0.0f, 0.5f}, {0.9f, 0.1f, 0.5f, 0.4f}, {0.5f, 0.5f, 0.5f, 0.4f}},  // grey of L
      {{0.5f, 1.0f, 0.5f}, {0.5f, 0.5f, 0.5f, 1}, {1, 0, 0, 1}},     // grey gains the hue 0: red
      {{0.5f, 0.5f, 0.0f}, {0.2f, 0.4f, 0.6f, 1}, {0, 0, 0, 1}},     // lightness 0: black
      {{0.5f, 0.5f, 1.0f}, {0.2f, 0.4f, 0.6f, 1}, {1, 1, 1, 1}},     // lightness 1: white
      {{0.5f, 0.5f, 0.25f}, {0.4f, 0.4f, 0.4f, 1}, {0.2f, 0.2f, 0.2f, 1}},
  };
  for (const Case& c : cases) {
    const Rgba got = hsl_image(uniform(5, 1, true, c.in), c.p).pixel_rgba(4);
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(got[ch], c.want[ch], 1e-6f) << ch;
  }
  // A grey input gives a colour result.
  EXPECT_TRUE(hsl_image(uniform(2, 2, false, {0.5f, 0, 0, 0}), HslParams{}).color());
}

// Straightforward per-pixel HSL, branch by branch, to hold the four-pixel
// kernel to (its blocks, its tail and both sides of every choice).
Rgba hsl_reference(Rgba c, const HslParams& prm) {
  const float R = c[0], G = c[1], B = c[2];
  const float mx = fmax_num(fmax_num(R, G), B), mn = fmin_num(fmin_num(R, G), B);
  const float d = mx - mn, L = (mx + mn) / 2.0f;
  float S = 0.0f, H = 0.0f;
  if (!(std::fabs(d) < 1e-7f)) {
    S = L > 0.5f ? d / (2.0f - mx - mn) : d / (mx + mn);
    float h6;
    if (R == mx) h6 = (G - B) / d + (G < B ? 6.0f : 0.0f);
    else if (G == mx) h6 = (B - R) / d + 2.0f;
    else h6 = (R - G) / d + 4.0f;
    H = h6 / 6.0f;
  }
  const float ps = prm.saturation, pl = prm.lightness;
  const float S2 = fclamp_num(ps <= 0.5f ? 2.0f * ps * S : S + 2.0f * (ps - 0.5f) * (1.0f - S), 0.0f, 1.0f);
  const float L2 = fclamp_num(pl <= 0.5f ? 2.0f * pl * L : L + 2.0f * (pl - 0.5f) * (1.0f - L), 0.0f, 1.0f);
  if (S2 <= 0.0f) return {L2, L2, L2, c[3]};
  const float q = L2 < 0.5f ? (S2 + 1.0f) * L2 : L2 + S2 - L2 * S2;
  const float p0 = 2.0f * L2 - q;
  const float h = H + (prm.hue - 0.5f);
  auto chan = [&](float t) {
    t = std::fmod(t, 1.0f);
    if (t < 0.0f) t += 1.0f;
    if (t < 1.0f / 6.0f) return p0 + (q - p0) * 6.0f * t;
    if (t < 0.5f) return q;
    if (t < 2.0f / 3.0f) return p0 + (q - p0) * (2.0f / 3.0f - t) * 6.0f;
    return p0;
  };
  return {chan(h + 0.33333334f), chan(h), chan(h - 0.33333334f), c[3]};
}

// The same bits as the formula, on noise and on pixels whose hue lands on
// whole turns, on -0, NaN and infinite channels, and with hue shifts so
// large that every hue is a whole number.
TEST(AtomicHsl, MatchesThePerPixelFormula) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const std::initializer_list<Rgba> special = {{1.0f, 0.0f, 0.0f, 1.0f},   {0.5f, 0.5f, 0.0f, 0.5f},
                                               {0.0f, 0.75f, 0.25f, kNaN},  {-0.0f, -0.0f, 0.5f, -0.0f},
                                               {kNaN, 0.2f, 0.6f, 1.0f},    {0.3f, kNaN, kNaN, 1.0f},
                                               {inf, 0.1f, 0.2f, 1.0f},     {0.4f, -inf, 0.9f, 1.0f},
                                               {1.5f, -0.5f, 0.25f, 2.0f},  {0.125f, 0.25f, 0.0f, 0.0f}};
  // Wider than the kernels' runs of pixels, the special pixels in the first
  // run and in the tail past the last.
  std::vector<Rgba> px(special);
  const Image noisy = noise(40, 2, true, 11);
  for (std::size_t i = 0; i < noisy.pixel_count(); ++i) px.push_back(noisy.pixel_rgba(i));
  px.insert(px.end(), special);
  const Image in = color_image(static_cast<std::uint32_t>(px.size()), 1, px);
  const HslParams settings[] = {{0.5f, 0.5f, 0.5f},   {0.1f, 0.2f, 0.9f},  {0.93f, 0.8f, 0.3f},
                                {-3.0f, 1.0f, 0.0f},  {12.5f, 0.0f, 0.7f}, {0.5f + 1.0f / 3.0f, 1.0f, 0.6f},
                                {1e30f, 0.6f, 0.4f},  {-1e30f, 0.9f, 0.5f}, {inf, 0.7f, 0.5f}};
  for_each_lane_width([&] {
    for (const HslParams& p : settings) {
      const Image out = hsl_image(in, p);
      for (std::size_t i = 0; i < in.pixel_count(); ++i) {
        const Rgba want = hsl_reference(in.pixel_rgba(i), p);
        const Rgba got = out.pixel_rgba(i);
        for (int c = 0; c < 4; ++c)
          EXPECT_EQ(std::bit_cast<std::uint32_t>(got[c]), std::bit_cast<std::uint32_t>(want[c]))
              << "pixel " << i << " channel " << c << " hue " << p.hue;
      }
    }
  });
}

// Curve, HSL and levels results past lanes::kStreamedBytes are written with
// streaming stores; the row kernels are held here to the same bits both
// ways, on a row with a tail past the vectors, at every width. (Forced
// inline, as the kernels: they take on the target of each width's caller.)
const tone_detail::CurveTable& stream_curve() {
  static const tone_detail::CurveTable t = [] {
    CurveSamples sq;
    for (std::size_t i = 0; i < sq.size(); ++i) sq[i] = float(i) * float(i) / (1024.0f * 1024.0f);
    return tone_detail::curve_table(sq);
  }();
  return t;
}
constexpr tone_detail::HslConstants kStreamHsl{0.27f, 0.7f, 0.4f};
template <class V>
OLV_LANES_INLINE void curve_colour_row(const float* in, float* out, std::size_t n, bool streamed) {
  tone_detail::curve_row_color<V>(in, out, n, stream_curve(), streamed);
}
template <class V>
OLV_LANES_INLINE void curve_grey_row(const float* in, float* out, std::size_t n, bool streamed) {
  tone_detail::curve_row_grey<V>(in, out, n, stream_curve(), streamed);
}
template <class V>
OLV_LANES_INLINE void hsl_colour_row(const float* in, float* out, std::size_t n, bool streamed) {
  tone_detail::hsl_row<false, true, V>(in, out, n, kStreamHsl, streamed);
}
// Levels with midtone powers on red and green (colour) or on grey, and
// without any, through each width's kernel.
const tone_detail::LevelsLanes<lanes::v4f>& stream_levels() {
  static const tone_detail::LevelsLanes<lanes::v4f> k = [] {
    tone_detail::LevelsLanes<lanes::v4f> l{};
    l.lo = lanes::splat<lanes::v4f>(0.1f);
    l.hi = lanes::splat<lanes::v4f>(0.9f);
    l.range = l.hi - l.lo;
    static lanes::PowTable red, green;
    lanes::make_pow_table(1.3f, red);
    lanes::make_pow_table(0.7f, green);
    l.pow = {&red, &green, nullptr, nullptr};
    l.out_low = lanes::splat<lanes::v4f>(0.05f);
    l.out_span = lanes::splat<lanes::v4f>(0.9f);
    return l;
  }();
  return k;
}
template <tone_detail::LevelsRow (*Pick)(unsigned, bool, tone_detail::Ramp), unsigned Pows, bool Color>
void levels_row(const float* in, float* out, std::size_t n, bool streamed) {
  Pick(Pows, Color, tone_detail::Ramp::general)(in, out, n, stream_levels(), streamed);
}
#if defined(__x86_64__)
[[gnu::target("avx2")]] void curve_colour_row8(const float* in, float* out, std::size_t n, bool s) {
  curve_colour_row<lanes::v8f>(in, out, n, s);
}
[[gnu::target("avx2")]] void curve_grey_row8(const float* in, float* out, std::size_t n, bool s) {
  curve_grey_row<lanes::v8f>(in, out, n, s);
}
[[gnu::target("avx2")]] void hsl_colour_row8(const float* in, float* out, std::size_t n, bool s) {
  hsl_colour_row<lanes::v8f>(in, out, n, s);
}
[[gnu::target(OLV_LANES_WIDEST_TARGET)]] void curve_colour_row16(const float* in, float* out, std::size_t n, bool s) {
  curve_colour_row<lanes::v16f>(in, out, n, s);
}
[[gnu::target(OLV_LANES_WIDEST_TARGET)]] void curve_grey_row16(const float* in, float* out, std::size_t n, bool s) {
  curve_grey_row<lanes::v16f>(in, out, n, s);
}
[[gnu::target(OLV_LANES_WIDEST_TARGET)]] void hsl_colour_row16(const float* in, float* out, std::size_t n, bool s) {
  hsl_colour_row<lanes::v16f>(in, out, n, s);
}
#endif

TEST(AtomicTone, StreamedRowsMatchStoredRows) {
  using Row = void (*)(const float*, float*, std::size_t, bool);
  struct Kernel {
    const char* name;
    bool color;
    Row run;
  };
  std::vector<Kernel> kernels = {{"curve colour 4", true, curve_colour_row<lanes::v4f>},
                                 {"curve grey 4", false, curve_grey_row<lanes::v4f>},
                                 {"hsl 4", true, hsl_colour_row<lanes::v4f>}};
  using tone_detail::levels_row_narrow, tone_detail::levels_row_wide, tone_detail::levels_row_widest;
  for (const Kernel& k : {Kernel{"levels powers 4", true, levels_row<levels_row_narrow, 3, true>},
                          Kernel{"levels 4", true, levels_row<levels_row_narrow, 0, true>},
                          Kernel{"levels grey power 4", false, levels_row<levels_row_narrow, 1, false>}})
    kernels.push_back(k);
#if defined(__x86_64__)
  if (lanes::wide_lanes()) {
    kernels.push_back({"curve colour 8", true, curve_colour_row8});
    kernels.push_back({"curve grey 8", false, curve_grey_row8});
    kernels.push_back({"hsl 8", true, hsl_colour_row8});
    kernels.push_back({"levels powers 8", true, levels_row<levels_row_wide, 3, true>});
    kernels.push_back({"levels 8", true, levels_row<levels_row_wide, 0, true>});
    kernels.push_back({"levels grey power 8", false, levels_row<levels_row_wide, 1, false>});
  }
  if (lanes::widest_lanes()) {
    kernels.push_back({"curve colour 16", true, curve_colour_row16});
    kernels.push_back({"curve grey 16", false, curve_grey_row16});
    kernels.push_back({"hsl 16", true, hsl_colour_row16});
    kernels.push_back({"levels powers 16", true, levels_row<levels_row_widest, 3, true>});
    kernels.push_back({"levels 16", true, levels_row<levels_row_widest, 0, true>});
    kernels.push_back({"levels grey power 16", false, levels_row<levels_row_widest, 1, false>});
  }
#endif
  constexpr std::uint32_t w = 509;
  for (const Kernel& kernel : kernels) {
    const Image src = noise(w, 1, kernel.color, 21);
    // One float more than the row: nothing may be written past it.
    const std::size_t n = src.pixels().size();
    std::vector<float> stored(n + 1, -1.0f);
    kernel.run(src.pixels().data(), stored.data(), w, false);
    // Streamed into a row that starts a cache line and into one that starts
    // 16 bytes into one (whole lines, or their parts, are streamed).
    std::vector<float> buffer(n + 1 + 16 + 4);
    float* const line = reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(buffer.data()) + 63) / 64 * 64);
    for (float* const streamed : {line, line + 4}) {
      std::fill(streamed, streamed + n + 1, -2.0f);
      kernel.run(src.pixels().data(), streamed, w, true);
      EXPECT_EQ(0, std::memcmp(stored.data(), streamed, n * sizeof(float))) << kernel.name;
      EXPECT_EQ(streamed[n], -2.0f) << kernel.name;
    }
  }
}

TEST(AtomicGrayscaleConversion, WeightsAndFlatten) {
  GrayscaleParams p;
  EXPECT_FLOAT_EQ(grayscale_conversion_image(uniform(2, 1, true, {1, 1, 1, 1}), p).pixels()[1], 0.999f);
  p.flatten_alpha = true;
  p.matte = 0.75f;
  const Image flat = grayscale_conversion_image(color_image(2, 1, {{0.3f, 0.9f, 0.1f, 0}, {1, 1, 1, 0.5f}}), p);
  ASSERT_FALSE(flat.color());
  EXPECT_EQ(flat.pixels()[0], 0.75f);
  EXPECT_FLOAT_EQ(flat.pixels()[1], 0.999f * 0.5f + 0.5f * 0.75f);
  // A grey pixel reads as (v, v, v, 1): the alpha weight adds a constant.
  GrayscaleParams q{0.5f, 0.25f, 0.25f, 0.5f, false, 0.0f};
  EXPECT_EQ(grayscale_conversion_image(grey_image(1, 1, {0.5f}), q).pixels()[0], 1.0f);
}

}  // namespace atomic_tone_test
}  // namespace olv
