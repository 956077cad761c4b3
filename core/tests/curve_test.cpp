/*
 * Checks curve evaluation through the control points of its cubic segments, then gradient sampling
 * between colour keys. Expected numbers are worked out by hand from slopes and midpoints, and the
 * degenerate inputs (no points, one point, equal positions, NaN) have fixed results of their own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/curve.hpp"

namespace olv {
namespace curve_test {

// Builds a curve without explicit handles, so its inner control points come from the computed
// slopes.
Curve points(std::initializer_list<std::pair<float, float>> xy) {
  Curve c;
  for (auto [x, y] : xy) c.points.push_back({x, y, std::nullopt, std::nullopt});
  return c;
}

TEST(Curve, IdentityFollowsX) {
  const Curve c = Curve::default_identity();
  const auto ctl = *c.segment_controls(0);
  EXPECT_FLOAT_EQ(ctl[1][0], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(ctl[1][1], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(ctl[2][0], 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(ctl[2][1], 2.0f / 3.0f);
  for (int i = 0; i <= 1000; ++i) {
    const float x = static_cast<float>(i) / 1000.0f;
    ASSERT_NEAR(c.evaluate(x), x, 1e-6f) << x;
  }
  // Two points make one segment, so index 1 yields an empty optional.
  EXPECT_FALSE(c.segment_controls(1));
}

TEST(Curve, EndsAndDegenerateCurves) {
  EXPECT_EQ(Curve{}.evaluate(0.37f), 0.37f);
  const Curve one = points({{0.3f, 0.7f}});
  for (float x : {-1.0f, 0.3f, 2.0f}) EXPECT_EQ(one.evaluate(x), 0.7f);
  const Curve c = points({{0.2f, 0.1f}, {0.8f, 0.9f}});
  EXPECT_EQ(c.evaluate(0.2f), 0.1f);
  EXPECT_EQ(c.evaluate(-5.0f), 0.1f);
  EXPECT_EQ(c.evaluate(5.0f), 0.9f);
  // NaN takes the last point's value, as an x beyond the end does.
  EXPECT_EQ(c.evaluate(std::nanf("")), 0.9f);
  // Equal x: the zero-width segment is never chosen and causes no division by 0.
  const Curve step = points({{0, 0}, {0.5f, 0.2f}, {0.5f, 0.8f}, {1, 1}});
  EXPECT_TRUE(std::isfinite((*step.segment_controls(1))[1][1]));
  // At the shared x the earlier point wins; just past it the curve continues from the later one.
  EXPECT_EQ(step.evaluate(0.5f), 0.2f);
  EXPECT_NEAR(step.evaluate(0.5001f), 0.8f, 1e-3f);
}

TEST(Curve, SlopeLimiting) {
  // A peak arrives and leaves flat.
  const Curve peak = points({{0, 0}, {0.5f, 1}, {1, 0}});
  EXPECT_FLOAT_EQ((*peak.segment_controls(0))[2][1], 1.0f);
  EXPECT_FLOAT_EQ((*peak.segment_controls(1))[1][1], 1.0f);
  // a² + b² = 1.01: slopes kept (m0 = 10, m1 = 1, dx = 0.1).
  const auto kept = *points({{0, 0}, {0.1f, 1}, {1, 1}}).segment_controls(0);
  // The slope at a middle point spans both neighbours: (1 - 0) / (1 - 0) = 1. Against the
  // segment's own slope of 10 that gives a = 1 and b = 0.1.
  EXPECT_NEAR(kept[1][1], 0.1f * 10.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(kept[2][1], 1.0f - 0.1f / 3.0f, 1e-6f);
  // a² + b² = 2501: both slopes scaled by 3 / √2501.
  const auto scaled = *points({{0, 0}, {0.5f, 0.1f}, {1, 10}}).segment_controls(0);
  // The segment's own slope is 0.1 / 0.5 = 0.2 and the slopes at its ends are 0.2 and 10, so a = 1
  // and b = 50.
  const float f = 3.0f / std::sqrt(2501.0f);
  EXPECT_NEAR(scaled[1][1], 0.5f * (0.2f * f) / 3.0f, 1e-6f);
  EXPECT_NEAR(scaled[2][1], 0.1f - 0.5f * (10.0f * f) / 3.0f, 1e-5f);
}

TEST(Curve, ExplicitHandlesReplaceControlPoints) {
  Curve c = points({{0, 0}, {1, 1}});
  c.points[0].right = Float2{0.2f, 0.8f};
  c.points[1].left = Float2{0.9f, 0.95f};
  const auto ctl = *c.segment_controls(0);
  EXPECT_EQ(ctl[1], (Float2{0.2f, 0.8f}));
  EXPECT_EQ(ctl[2], (Float2{0.9f, 0.95f}));
  // Without the handles this curve is the identity and would give 0.2.
  EXPECT_GT(c.evaluate(0.2f), 0.4f);  // pulled up towards the handle
}

TEST(Gradient, Sampling) {
  const Gradient g = Gradient::default_black_white();
  EXPECT_EQ(g.sample(0.5f), (Float4{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(g.sample(-1.0f), (Float4{0, 0, 0, 1}));
  EXPECT_EQ(g.sample(2.0f), (Float4{1, 1, 1, 1}));
  EXPECT_EQ(Gradient{}.sample(0.25f), (Float4{0.25f, 0.25f, 0.25f, 1}));

  Gradient skewed = g;
  skewed.keys[0].midpoint = 0.25f;
  // The midpoint is where the blend reaches one half. The exponent is log 0.5 / log 0.25 = 0.5, so
  // position 0.25 gives 0.5 and position 0.5 gives √0.5.
  EXPECT_NEAR(skewed.sample(0.25f)[0], 0.5f, 1e-6f);
  EXPECT_NEAR(skewed.sample(0.5f)[0], std::sqrt(0.5f), 1e-6f);
  EXPECT_EQ(skewed.sample(0.5f)[3], 1.0f);

  // Midpoints outside (0.001, 0.999) are clamped, never a log of 0 or 1.
  for (float m : {0.0f, 1.0f, std::nanf("")}) {
    Gradient e = g;
    e.keys[0].midpoint = m;
    EXPECT_TRUE(std::isfinite(e.sample(0.5f)[0])) << m;
  }

  // Coincident keys: up to p the earlier colour, after p the next segment.
  Gradient hard;
  hard.keys = {{0, {0, 0, 0, 1}, 0.5f}, {0.5f, {1, 0, 0, 1}, 0.5f}, {0.5f, {0, 1, 0, 1}, 0.5f},
               {1, {0, 0, 1, 1}, 0.5f}};
  EXPECT_EQ(hard.sample(0.5f), (Float4{1, 0, 0, 1}));
  // 0.51 lies 0.02 of the way from green to blue, so green is still about 0.98.
  EXPECT_GT(hard.sample(0.51f)[1], 0.9f);
  const Gradient one{{{0.3f, {0.1f, 0.2f, 0.3f, 0.4f}, 0.5f}}};
  EXPECT_EQ(one.sample(0.9f), (Float4{0.1f, 0.2f, 0.3f, 0.4f}));
}

}  // namespace curve_test
}  // namespace olv
