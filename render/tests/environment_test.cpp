/*
 * Checks the procedural environment from map generation to lookup. Small hand-filled maps give
 * results that can be worked out on paper, for halving, prefiltering, irradiance and sampling; the
 * presets are checked through their ids, sizes and sharing. The tests share no fixture, and each
 * builds its own maps, though shared_environment_lighting keeps its named results across calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "render/environment.hpp"
#include "core/numeric.hpp"

namespace olv {
namespace environment_test {


// Y is up and azimuth turns from +X towards +Z: (0, 0) gives (1, 0, 0) and (90, 0) gives (0, 0,
// 1), up to rounding.
Vec3 from_angles(float azimuth_deg, float elevation_deg) {
  const float az = azimuth_deg * kPi / 180.0f, el = elevation_deg * kPi / 180.0f;
  return {std::cos(el) * std::cos(az), std::sin(el), std::cos(el) * std::sin(az)};
}

TEST(EnvironmentMap, SizeIsClampedAndHalved) {
  struct Case {
    std::uint32_t asked, width, height;
  };
  // Widths are held to 16..4096 and the height is half the width, rounded down: 257 gives 128.
  for (const Case c : {Case{0, 16, 8}, Case{15, 16, 8}, Case{5000, 4096, 2048}, Case{257, 257, 128}}) {
    const EnvironmentMap m = generate_environment_map("Sunset", c.asked);
    EXPECT_EQ(m.width, c.width) << c.asked;
    EXPECT_EQ(m.height, c.height) << c.asked;
    EXPECT_EQ(m.pixels.size(), std::size_t{c.width} * c.height * 3);
  }
}

TEST(EnvironmentMap, KeyPanelOfStudioSoft) {
  // Inside the key panel only the panel adds to the sky gradient; beyond
  // 1.2 half-widths it adds nothing. In a 720 x 360 map column c lies at
  // azimuth (c + 0.5) / 2 degrees, row r at elevation 90 - (r + 0.5) / 2.
  const EnvironmentMap m = generate_environment_map("Studio Soft", 720);
  ASSERT_EQ(m.height, 360u);
  const auto red = [&](std::uint32_t c, std::uint32_t r) { return m.pixels[(std::size_t{r} * m.width + c) * 3]; };
  // The sky's red runs from 0.32 at the horizon to 0.5 overhead, weighted by the sine of the
  // elevation to the power 0.6. Elevations must not be negative, or pow gives NaN.
  const auto base_red = [](float azimuth, float elevation) {
    const float t = std::pow(from_angles(azimuth, elevation).y, 0.6f);
    return 0.5f * t + 0.32f * (1.0f - t);
  };
  // Column 79 is azimuth 39.75 and row 109 is elevation 35.25, inside the panel, which adds 5.5.
  EXPECT_NEAR(red(79, 109), base_red(39.75f, 35.25f) + 5.5f, 1e-4f);
  // The limit is 73.6 degrees, so column 147 at 73.75 lies just beyond it.
  static_assert(73.75f > 40 + 1.2f * 28);
  EXPECT_NEAR(red(147, 109), base_red(73.75f, 35.25f), 1e-4f);
  // An unknown name falls back to this same preset.
  EXPECT_EQ(generate_environment_map("anything", 720).pixels, m.pixels);
}

TEST(EnvironmentMap, DownsampleWrapsColumnsAndClampsRows) {
  EnvironmentMap m;
  m.width = 3;
  m.height = 1;
  m.pixels = {1, 0, 0, 2, 0, 0, 4, 0, 0};
  const EnvironmentMap d = downsample_environment_map(m);
  ASSERT_EQ(d.width, 1u);
  ASSERT_EQ(d.height, 1u);
  // The one target pixel averages columns 0 and 1 of row 0, read twice because there is no row 1:
  // 6 / 4 = 1.5. The 4 in the third column has no part in it.
  EXPECT_EQ(d.pixels[0], (1.0f + 2.0f + 1.0f + 2.0f) * 0.25f);
}

TEST(EnvironmentLighting, PrefilterLevelsAndClampedChain) {
  EnvironmentMap hot;
  hot.width = 64;
  hot.height = 32;
  hot.pixels.assign(64 * 32 * 3, 0.0f);
  hot.pixels[3 * (10 * 64 + 20)] = 500.0f;

  // The number of levels is held to 1..8: 0 gives one level and 12 gives eight.
  EXPECT_EQ(prefilter_specular(hot, 0).size(), 1u);
  EXPECT_EQ(prefilter_specular(hot, 12).size(), 8u);

  const std::vector<EnvironmentMap> levels = prefilter_specular(hot, 6);
  ASSERT_EQ(levels.size(), 6u);
  EXPECT_EQ(levels[0].pixels, hot.pixels);
  // Each level halves the one before until 4 x 2, which then repeats.
  const std::uint32_t widths[] = {64, 32, 16, 8, 4, 4}, heights[] = {32, 16, 8, 4, 2, 2};
  for (std::size_t k = 0; k < levels.size(); ++k) {
    EXPECT_EQ(levels[k].width, widths[k]);
    EXPECT_EQ(levels[k].height, heights[k]);
  }
  float peak = 0;
  for (std::size_t i = 0; i < levels[1].pixels.size(); i += 3) peak = std::max(peak, levels[1].pixels[i]);
  EXPECT_GT(peak, 0.0f);
  // Level 0 keeps the 500 unchanged, but the filtered level must stay within 64, so one very
  // bright pixel cannot dominate it.
  EXPECT_LE(peak, 64.0f);
}

TEST(EnvironmentLighting, IdsSelectPresetsAndAreKept) {
  const auto studio = build_environment_lighting("studio");
  EXPECT_EQ(studio->id, "studio");
  ASSERT_EQ(studio->specular_levels.size(), 6u);
  EXPECT_EQ(studio->specular_levels[0].width, 256u);
  EXPECT_EQ(studio->specular_levels[5].width, 8u);
  // Ids are case-sensitive: "Night" gets the studio lighting, while "night" below has its own. The
  // id is kept as asked even when the fallback is used.
  for (const char* id : {"", "Night", "whatever"}) {
    const auto other = build_environment_lighting(id);
    EXPECT_EQ(other->id, id);
    EXPECT_EQ(other->irradiance, studio->irradiance) << id;
    EXPECT_EQ(other->specular_levels[2].pixels, studio->specular_levels[2].pixels) << id;
  }
  EXPECT_NE(build_environment_lighting("night")->irradiance, studio->irradiance);
}

// The named ids are built once and shared, also by callers that ask at the
// same moment; any other id is built afresh. Either way the lighting is the
// one build_environment_lighting gives.
TEST(EnvironmentLighting, NamedIdsAreBuiltOnceAndShared) {
  std::vector<std::shared_ptr<const EnvironmentLighting>> got(4);
  {
    // The inner block ends by joining the threads, so got is complete before it is read. Each
    // thread writes its own element of a vector that does not grow, which needs no lock.
    std::vector<std::jthread> callers;
    for (auto& g : got) callers.emplace_back([&g] { g = shared_environment_lighting("sunset"); });
  }
  for (const auto& g : got) EXPECT_EQ(g, got[0]);
  EXPECT_EQ(shared_environment_lighting("sunset"), got[0]);
  const auto built = build_environment_lighting("sunset");
  EXPECT_EQ(got[0]->id, "sunset");
  EXPECT_EQ(got[0]->irradiance, built->irradiance);
  EXPECT_EQ(got[0]->specular_levels[3].pixels, built->specular_levels[3].pixels);
  EXPECT_NE(shared_environment_lighting("studio"), got[0]);
  const auto other = shared_environment_lighting("whatever");
  EXPECT_EQ(other->id, "whatever");
  // other is still held here, so a fresh build cannot land at the same address and compare equal
  // by chance.
  EXPECT_NE(shared_environment_lighting("whatever"), other);
}

TEST(EnvironmentLighting, IrradianceOfUniformSkyIsItsRadiance) {
  EnvironmentMap grey;
  grey.width = 256;
  grey.height = 128;
  grey.pixels.assign(256 * 128 * 3, 0.7f);
  EnvironmentLighting l;
  l.irradiance = compute_irradiance(grey);
  for (Vec3 n : {Vec3{0, 1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, -1}}) {
    const Vec3 e = evaluate_irradiance(l, n);
    // The stored irradiance already includes the division by pi: a sky of 0.7 gives 0.7, not about
    // 2.2.
    EXPECT_NEAR(e.x, 0.7f, 2e-3f);
    EXPECT_NEAR(e.z, 0.7f, 2e-3f);
  }
}

TEST(EnvironmentLighting, IrradianceNeverNegative) {
  // A single hot spot makes the nine-term fit ring below zero opposite it.
  EnvironmentMap spot;
  spot.width = 64;
  spot.height = 32;
  spot.pixels.assign(64 * 32 * 3, 0.0f);
  for (int c = 0; c < 3; ++c) spot.pixels[3 * (2 * 64 + 5) + c] = 1000.0f;
  EnvironmentLighting l;
  l.irradiance = compute_irradiance(spot);
  bool ringing = false;
  for (int i = 0; i < 200; ++i) {
    const Vec3 n = normalize_or(Vec3{std::sin(i * 1.7f), std::cos(i * 0.31f), std::sin(i * 0.77f + 1)}, {0, 1, 0});
    const Vec3 e = evaluate_irradiance(l, n);
    EXPECT_GE(e.x, 0.0f);
    EXPECT_GE(e.y, 0.0f);
    EXPECT_GE(e.z, 0.0f);
    ringing |= e.x == 0.0f;
  }
  // At least one direction must reach the clamp at exactly 0; otherwise the checks above could
  // pass without testing it.
  EXPECT_TRUE(ringing);
}

TEST(EnvironmentSampling, PolesClampAndSeamWraps) {
  EnvironmentMap m;
  m.width = 4;
  m.height = 2;
  m.pixels.assign(4 * 2 * 3, 0.0f);
  // The first row holds 1, 2, 3, 4 in red and the second stays 0, so a result below 1 would reveal
  // a blend with the lower row.
  for (int c = 0; c < 4; ++c) m.pixels[3 * c] = static_cast<float>(c + 1);  // first row
  // Straight up reads the first row only, blended across columns.
  const Vec3 up = sample_environment(m, {0, 1, 0});
  EXPECT_GE(up.x, 1.0f);
  EXPECT_LE(up.x, 4.0f);
  EXPECT_EQ(up.y, 0.0f);
  // Either side of azimuth 0 (the seam) blends the last and the first column.
  const Vec3 a = sample_environment(m, normalize_or({1, 0.9f, 0.0001f}, {}));
  const Vec3 b = sample_environment(m, normalize_or({1, 0.9f, -0.0001f}, {}));
  EXPECT_NEAR(a.x, b.x, 1e-3f);
  // Strictly between 1 and 4 means that both columns took part; one column alone could not exceed
  // 1 and stay below 4 on both sides of the seam.
  EXPECT_GT(a.x, 1.0f);
  EXPECT_LT(a.x, 4.0f);
}

TEST(EnvironmentSampling, SpecularRoughnessIsClamped) {
  std::vector<EnvironmentMap> levels(3);
  for (std::size_t k = 0; k < 3; ++k) {
    levels[k].width = 2;
    levels[k].height = 1;
    levels[k].pixels.assign(6, static_cast<float>(k * 10 + 1));
  }
  EXPECT_EQ(sample_specular(levels, {0, 1, 0}, -1.0f).x, 1.0f);
  EXPECT_EQ(sample_specular(levels, {0, 1, 0}, 2.0f).x, 21.0f);
  // Roughness spans the chain: 0.25 x (3 - 1) = 0.5, halfway between the levels holding 1 and 11,
  // hence 6.
  EXPECT_EQ(sample_specular(levels, {0, 1, 0}, 0.25f).x, 6.0f);
  // An empty chain gives black instead of reading a level.
  EXPECT_EQ(sample_specular({}, {0, 1, 0}, 0.5f), Vec3{});
}

}  // namespace environment_test
}  // namespace olv
