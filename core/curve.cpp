/*
 * Evaluates piecewise cubic curves and colour gradients at a position. Both scan their points in
 * order for the first one at or past the input, so these must be sorted by position, and both hold
 * the end values outside the range. A curve segment is turned into four Bezier control points,
 * solved for the parameter that gives x, then read for y.
 */
#include "core/curve.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"

namespace olv {
namespace {

constexpr float kEpsilon = 1e-6f;

// u³·C0 + 3·u²·t·C1 + 3·u·t²·C2 + t³·C3, summed in that order.
inline float bezier(float c0, float c1, float c2, float c3, float t) {
  const float u = 1.0f - t;
  return u * u * u * c0 + 3.0f * u * u * t * c1 + 3.0f * u * t * t * c2 + t * t * t * c3;
}

}  // namespace

std::optional<std::array<Float2, 4>> Curve::segment_controls(std::size_t i) const {
  const std::size_t n = points.size();
  // The first test also covers the largest index, for which i + 1 would wrap to 0.
  if (i >= n || i + 1 >= n) return std::nullopt;
  const CurvePoint& a = points[i];
  const CurvePoint& b = points[i + 1];
  const float x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
  // The floor keeps the slope finite when two points share an x.
  const float dx = fmax_num(x1 - x0, kEpsilon);
  const float d = (y1 - y0) / dx;

  // Start slope: from the point before the segment (or its own start) to its end.
  const std::size_t j = i == 0 ? 0 : i - 1;
  float h = x1 - points[j].x;
  float m0 = std::fabs(h) > kEpsilon ? (y1 - points[j].y) / h : 0.0f;
  // End slope: from the segment's start to the point after it (or its own end).
  const std::size_t k = std::min(i + 2, n - 1);
  h = points[k].x - x0;
  float m1 = std::fabs(h) > kEpsilon ? (points[k].y - y0) / h : 0.0f;

  // Keep the segment monotone where the data is.
  if (d == 0.0f) {
    m0 = 0.0f;
    m1 = 0.0f;
  } else {
    if (m0 * d < 0.0f) m0 = 0.0f;
    if (m1 * d < 0.0f) m1 = 0.0f;
    const float ra = m0 / d, rb = m1 / d;
    const float s = ra * ra + rb * rb;
    // Limits the slope ratios to a circle of radius 3, which keeps the cubic from overshooting.
    // Ratios 4 and 3 give s = 25 and f = 0.6, so they become 2.4 and 1.8.
    if (s > 9.0f) {
      const float f = 3.0f / std::sqrt(s);
      m0 *= f;
      m1 *= f;
    }
  }

  std::array<Float2, 4> c;
  c[0] = {x0, y0};
  c[3] = {x1, y1};
  // A stored handle is used as an absolute position and bypasses the slope limiting.
  c[1] = a.right ? *a.right : Float2{x0 + dx / 3.0f, y0 + dx * m0 / 3.0f};
  c[2] = b.left ? *b.left : Float2{x1 - dx / 3.0f, y1 - dx * m1 / 3.0f};
  return c;
}

float Curve::evaluate(float x) const {
  const std::size_t n = points.size();
  // A curve without points returns its input unchanged.
  if (n == 0) return x;
  if (points[0].x >= x) return points[0].y;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!(points[i + 1].x >= x)) continue;
    const std::array<Float2, 4> c = *segment_controls(i);
    float lo = 0.0f, hi = 1.0f;
    // Bisection relies on x rising with t along the segment; 24 halvings narrow t to about 6e-8.
    for (int step = 0; step < 24; ++step) {
      const float t = (lo + hi) * 0.5f;
      if (bezier(c[0][0], c[1][0], c[2][0], c[3][0], t) < x)
        lo = t;
      else
        hi = t;
    }
    const float t = (lo + hi) * 0.5f;
    return bezier(c[0][1], c[1][1], c[2][1], c[3][1], t);
  }
  return points[n - 1].y;
}

// Both slopes come out as 1, which puts the inner controls on the diagonal, so y follows x between
// 0 and 1.
Curve Curve::default_identity() {
  Curve c;
  c.points.push_back({0.0f, 0.0f, std::nullopt, std::nullopt});
  c.points.push_back({1.0f, 1.0f, std::nullopt, std::nullopt});
  return c;
}

Float4 Gradient::sample(float t) const {
  const std::size_t n = keys.size();
  if (n == 0) return {t, t, t, 1.0f};
  if (keys[0].pos >= t) return keys[0].color;
  for (std::size_t k = 1; k < n; ++k) {
    if (!(keys[k].pos >= t)) continue;
    const GradientKey& a = keys[k - 1];
    const GradientKey& b = keys[k];
    const float span = fmax_num(b.pos - a.pos, kEpsilon);
    // Kept off 0 and 1, where the logarithm below is infinite or zero. A midpoint of 0.25 gives
    // exponent 0.5, and 0.25 to that power is one half.
    const float m = fclamp_num(a.midpoint, 0.001f, 0.999f);
    const float u = fclamp_num((t - a.pos) / span, 0.0f, 1.0f);
    // ln 0.5 / ln m: the blend passes one half exactly at u = m.
    const float w = std::pow(u, -0.6931472f / std::log(m));
    Float4 out;
    for (int c = 0; c < 4; ++c) out[c] = a.color[c] + w * (b.color[c] - a.color[c]);
    return out;
  }
  return keys[n - 1].color;
}

Gradient Gradient::default_black_white() {
  Gradient g;
  // A midpoint of 0.5 makes the exponent 1, a linear blend.
  g.keys.push_back({0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, 0.5f});
  g.keys.push_back({1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 0.5f});
  return g;
}

}  // namespace olv
