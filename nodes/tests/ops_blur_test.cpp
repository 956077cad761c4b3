#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <tbb/global_control.h>

#include "image/image.hpp"
#include "nodes/ops.hpp"
#include "nodes/tests/ops_reference.hpp"

namespace olv {
namespace ops_blur_test {

using namespace test;

Image noise(std::uint32_t w, std::uint32_t h, bool color, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.f, 2.f);
  std::vector<Rgba> px(std::size_t{w} * h);
  for (Rgba& p : px) p = {d(rng), d(rng), d(rng), d(rng)};
  return Image::from_pixel_fn(w, h, color, [&](std::uint32_t x, std::uint32_t y) { return px[x + std::size_t{w} * y]; });
}

bool same_bits(const Image& a, const Image& b) {
  return a.width() == b.width() && a.height() == b.height() && a.color() == b.color() &&
         std::memcmp(a.data(), b.data(), a.float_count() * sizeof(float)) == 0;
}

// The six separate box passes of a blur of deviation sigma (3 or more).
Image box_passes(Image img, float sigma, bool wrap) {
  const std::array<std::int64_t, 3> radii = box_blur_radii(sigma);
  const std::array<std::int64_t, 3> phases = box_blur_phases(radii);
  for (std::size_t k = 0; k < 3; ++k)
    img = box_blur_pass(box_blur_pass(img, radii[k], true, wrap), radii[k], false, wrap, phases[k]);
  return img;
}

// Blurs of deviation 3 (the box passes) made by a static object, before main
// runs: the blur's kernels must be usable by then, whatever order the
// program's static initialisers run in.
struct BlursBeforeMain {
  Image grey = blur_image(noise(67, 41, false, 9), false, 3.f);
  Image color = blur_image(noise(67, 41, true, 9), true, 5.f);
};
const BlursBeforeMain blurs_before_main;

TEST(Blur, RunsBeforeMain) {
  EXPECT_TRUE(same_bits(blurs_before_main.grey, blur_image(noise(67, 41, false, 9), false, 3.f)));
  EXPECT_TRUE(same_bits(blurs_before_main.color, blur_image(noise(67, 41, true, 9), true, 5.f)));
}

TEST(Blur, BoxRadiiAndExactKernels) {
  struct Radii {
    float sigma;
    std::array<std::int64_t, 3> radii;
  };
  for (const Radii& c : {Radii{3, {2, 2, 3}}, Radii{4, {3, 3, 4}}, Radii{8, {7, 7, 8}}, Radii{10, {9, 9, 10}},
                         Radii{64, {63, 63, 64}}})
    EXPECT_EQ(box_blur_radii(c.sigma), c.radii) << c.sigma;

  struct Kernel {
    float sigma;
    std::size_t size;
  };
  for (const Kernel& c : {Kernel{0.5f, 5}, Kernel{1.f, 7}, Kernel{2.f, 13}, Kernel{2.99f, 19}}) {
    const std::vector<float> k = gaussian_kernel(c.sigma);
    ASSERT_EQ(k.size(), c.size) << c.sigma;
    float sum = 0;
    for (float w : k) sum += w;
    EXPECT_NEAR(sum, 1.f, 1e-6f);
    for (std::size_t i = 0; i < k.size(); ++i) EXPECT_EQ(k[i], k[k.size() - 1 - i]);
    EXPECT_GT(k[k.size() / 2], k[k.size() / 2 - 1]);
  }
}

TEST(Blur, NoBlurReturnsTheSameBuffer) {
  const Image img = noise(8, 5, true, 1);
  for (float sigma : {0.f, 0.05f, -3.f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()})
    EXPECT_TRUE(blur_image(img, false, sigma).shares_buffer_with(img)) << sigma;
  EXPECT_TRUE(box_blur_pass(img, 0, true, true).shares_buffer_with(img));
  EXPECT_FALSE(blur_image(img, false, 0.06f).shares_buffer_with(img));
}

TEST(Blur, UniformImagesStayUniform) {
  for (bool color : {false, true})
    for (bool wrap : {false, true})
      for (auto [sigma, tol] : {std::pair{0.7f, 1e-6f}, {2.f, 1e-6f}, {3.f, 1e-6f}, {8.f, 1e-6f},
                                // windows of ~60 samples on a 37-pixel side: a few more roundings
                                {30.f, 2e-6f}}) {
        const Image img = new_filled_image(37, 23, color, {0.3f, 0.6f, 0.9f, 0.5f});
        const Image out = blur_image(img, wrap, sigma);
        ASSERT_EQ(out.color(), color);
        ASSERT_EQ(out.width(), 37u);
        for (std::size_t i = 0; i < out.pixel_count(); ++i) {
          const Rgba p = out.pixel_rgba(i);
          EXPECT_NEAR(p[0], 0.3f, tol);
          if (color) {
            EXPECT_NEAR(p[2], 0.9f, tol);
            EXPECT_NEAR(p[3], 0.5f, tol);
          }
        }
      }
}

// The fast passes must give, bit for bit, what the plain per-line formulas give.
TEST(Blur, PassesMatchTheirLineFormulas) {
  struct Case {
    std::uint32_t w, h;
    bool color;
    std::int64_t r;
  };
  // The tall ones cross several fresh starts of the column sums.
  for (const Case& c : {Case{19, 11, false, 2}, Case{19, 11, true, 3}, Case{300, 7, false, 40},
                        Case{5, 3, true, 9}, Case{1, 1, false, 4}, Case{23, 70, true, 3}, Case{9, 90, false, 12}}) {
    const Image img = noise(c.w, c.h, c.color, c.w * 31 + c.h);
    const float scale = 1.f / static_cast<float>(2 * c.r + 1);
    for (bool wrap : {false, true}) {
      const Image rows = box_blur_pass(img, c.r, true, wrap);
      for (std::uint32_t y = 0; y < c.h; ++y) {
        const std::vector<float> line = box_blur_line(img, y, c.r, true, wrap, scale);
        ASSERT_EQ(std::memcmp(line.data(), rows.row(y), line.size() * sizeof(float)), 0) << y;
      }
      const unsigned ch = img.channels();
      for (const std::int64_t phase : {0, 5}) {
        const Image cols = box_blur_pass(img, c.r, false, wrap, phase);
        for (std::uint32_t x = 0; x < c.w; ++x) {
          const std::vector<float> line = box_blur_line(img, x, c.r, false, wrap, scale, phase);
          for (std::uint32_t y = 0; y < c.h; ++y)
            for (unsigned k = 0; k < ch; ++k)
              ASSERT_EQ(line[y * ch + k], cols.data()[(x + std::size_t{c.w} * y) * ch + k])
                  << x << "," << y << " phase " << phase;
        }
      }
      // Gaussian passes: Σ kernel[l] · texel, accumulated from 0 in order of l.
      const std::vector<float> kernel = gaussian_kernel(1.3f);
      const auto kr = static_cast<std::int64_t>(kernel.size() / 2);
      for (bool horizontal : {true, false}) {
        const Image out = gaussian_blur_pass(img, kernel, kr, horizontal, wrap);
        for (std::uint32_t y = 0; y < c.h; ++y)
          for (std::uint32_t x = 0; x < c.w; ++x) {
            Rgba acc{0, 0, 0, 0};
            for (std::int64_t l = 0; l <= 2 * kr; ++l) {
              const Rgba p = horizontal ? img.texel(x + l - kr, y, wrap) : img.texel(x, y + l - kr, wrap);
              for (int k = 0; k < 4; ++k) acc[k] += kernel[static_cast<std::size_t>(l)] * p[k];
            }
            const Rgba got = out.texel(x, y, false);
            for (unsigned k = 0; k < ch; ++k) ASSERT_EQ(got[k], acc[k]);
          }
      }
    }
  }
}

TEST(Blur, LargeDeviationsAreSixBoxPasses) {
  for (bool color : {false, true}) {
    const Image img = noise(41, 29, color, 21);
    for (float sigma : {3.f, 7.5f, 40.f}) {
      EXPECT_TRUE(same_bits(blur_image(img, true, sigma), box_passes(img, sigma, true))) << sigma;
    }
  }
}

// The blur streams rows through a ring between its row and column passes
// (through all six box passes per band for radii up to 15) and runs the
// exact kernel in tiles; it must give, bit for bit, what the separate
// whole-image passes give. The images are tall enough for many bands and
// turns of the ring, wide enough for several strips, and their rows end in a
// part of a column block; the narrow grey one gets bands taller than the
// shortest, the wide grey one runs the row pass's interior eight pixels a
// step; 290 rows are no multiple of the column sums' period, so the
// wrapped bands start fresh sums on both sides of the seam; in the smallest
// the windows reach past both ends at once.
TEST(Blur, StreamedPassesMatchSeparatePasses) {
  struct Case {
    std::uint32_t w, h;
    bool color;
  };
  for (const Case& c : {Case{37, 400, true}, Case{45, 290, false}, Case{300, 150, true}, Case{203, 130, false}, Case{3, 200, false},
                        Case{16, 1200, false}, Case{7, 5, true}, Case{1, 9, false}}) {
    const Image img = noise(c.w, c.h, c.color, c.w + c.h);
    for (bool wrap : {false, true})
      for (float sigma : {0.8f, 2.5f, 3.f, 8.f, 13.f, 45.f}) {
        Image expected = img;
        // The blur takes no deviation beyond the larger side.
        const float limited = std::min(sigma, static_cast<float>(std::max(c.w, c.h)));
        if (limited >= 3.f) {
          expected = box_passes(img, limited, wrap);
        } else {
          const std::vector<float> kernel = gaussian_kernel(limited);
          const auto r = static_cast<std::int64_t>(kernel.size() / 2);
          expected = gaussian_blur_pass(gaussian_blur_pass(img, kernel, r, true, wrap), kernel, r, false, wrap);
        }
        EXPECT_TRUE(same_bits(blur_image(img, wrap, sigma), expected))
            << c.w << "x" << c.h << " wrap " << wrap << " sigma " << sigma;
      }
  }
}

TEST(Blur, EdgeModes) {
  // A white column at x = 0 of a black 32 × 4 image.
  const Image img = Image::from_pixel_fn(32, 4, false, [](std::uint32_t x, std::uint32_t) {
    return Rgba{x == 0 ? 1.f : 0.f, 0, 0, 0};
  });
  for (float sigma : {1.5f, 4.f}) {
    const Image wrapped = blur_image(img, true, sigma);
    const Image hard = blur_image(img, false, sigma);
    EXPECT_GT(wrapped.texel(31, 2, false)[0], 0.f) << sigma;
    // The running sums of the box passes carry their rounding along the line.
    EXPECT_NEAR(hard.texel(31, 2, false)[0], 0.f, sigma < 3 ? 0.f : 1e-6f) << sigma;
    // Without wrap the edge column repeats beyond the border and weighs more.
    EXPECT_GT(hard.texel(0, 2, false)[0], wrapped.texel(0, 2, false)[0]) << sigma;
    EXPECT_EQ(wrapped.texel(1, 0, false)[0], wrapped.texel(31, 0, false)[0]);
  }
  // A deviation beyond the larger side counts as that side.
  const Image n = noise(12, 7, true, 5);
  EXPECT_TRUE(same_bits(blur_image(n, true, 500.f), blur_image(n, true, 12.f)));
}

TEST(Sharpen, UniformUnchangedAlphaKept) {
  const Image flat = new_filled_image(9, 6, true, {0.2f, 0.4f, 0.6f, 0.7f});
  for (float k : {0.f, 1.f, 25.f, -3.f}) {
    const Image out = sharpen_image(flat, false, k);
    for (std::size_t i = 0; i < out.pixel_count(); ++i) {
      const Rgba p = out.pixel_rgba(i);
      EXPECT_NEAR(p[0], 0.2f, 1e-5f);
      EXPECT_NEAR(p[2], 0.6f, 1e-5f);
      EXPECT_EQ(p[3], 0.7f);
    }
  }
  const Image n = noise(10, 8, true, 9);
  EXPECT_TRUE(same_bits(sharpen_image(n, true, 0.f), n));
  const Image g = noise(10, 8, false, 9);
  const Image sg = sharpen_image(g, false, 2.f);
  const Image b = blur_image(g, false, 1.f);
  EXPECT_EQ(sg.data()[17], 2.f * (g.data()[17] - b.data()[17]) + g.data()[17]);
}

// The bands of the box passes follow the threads: on one thread the whole
// image is one band; with more runners than threads the first to start
// takes over the rows of the others, so bands start and stop at many
// multiples of 16 or 32 rows, the last radius' period (the last chunk of 257
// and 1100 rows is partial).
TEST(Blur, IdenticalOnOneAndManyThreads) {
  const Image img = noise(300, 257, true, 11);
  const Image grey = noise(513, 130, false, 12);
  const Image tall = noise(24, 1100, true, 13);
  auto run = [&](std::size_t threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    return std::vector<Image>{blur_image(img, true, 2.f),  blur_image(img, false, 9.f),
                              blur_image(grey, true, 17.f), sharpen_image(grey, false, 1.5f),
                              blur_image(tall, true, 9.f),  blur_image(tall, false, 4.f)};
  };
  const std::vector<Image> one = run(1);
  EXPECT_TRUE(same_bits(one[4], box_passes(tall, 9.f, true)));
  // Every result is kept, so that none is written into the buffer of an
  // equal one: rows a band missed would keep their bits.
  std::vector<std::vector<Image>> kept;
  for (std::size_t threads : {2, 8}) {
    const std::vector<Image>& many = kept.emplace_back(run(threads));
    for (std::size_t i = 0; i < one.size(); ++i) EXPECT_TRUE(same_bits(one[i], many[i])) << threads << " " << i;
  }
  struct Runners {
    std::size_t runners, threads;
  };
  for (const Runners& c : {Runners{3, 1}, Runners{7, 1}, Runners{5, 4}}) {
    blur_runners.store(c.runners);
    const std::vector<Image>& shared = kept.emplace_back(run(c.threads));
    blur_runners.store(0);
    for (std::size_t i = 0; i < one.size(); ++i)
      EXPECT_TRUE(same_bits(one[i], shared[i])) << c.runners << " runners, " << c.threads << " threads, " << i;
  }
}

}  // namespace ops_blur_test
}  // namespace olv
