#pragma once
// Tone curves and colour gradients: the two function-of-one-variable payloads
// of a Value. Evaluation is in 32-bit floats throughout and never fails.
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/vector_types.hpp"

namespace olv {

struct CurvePoint {
  float x = 0.0f;  // input level
  float y = 0.0f;  // output level
  // Absolute handle positions: `left` ends the segment arriving here, `right`
  // starts the segment leaving here. Unset handles are chosen automatically.
  std::optional<Float2> left{};
  std::optional<Float2> right{};

  bool operator==(const CurvePoint&) const = default;
};

struct Curve {
  // Expected in ascending x; the record keeps whatever order it is given.
  std::vector<CurvePoint> points;

  // Bezier control points P0..P3 of the segment from point i to point i + 1;
  // none when point i + 1 does not exist.
  std::optional<std::array<Float2, 4>> segment_controls(std::size_t i) const;
  // The curve's output at x (the identity for an empty curve).
  float evaluate(float x) const;

  // (0, 0) and (1, 1) without handles.
  static Curve default_identity();

  bool operator==(const Curve&) const = default;
};

struct GradientKey {
  float pos = 0.0f;
  Float4 color{0.0f, 0.0f, 0.0f, 0.0f};  // linear red, green, blue, alpha
  // Fraction of the way to the next key where the blend is half-way.
  float midpoint = 0.5f;

  bool operator==(const GradientKey&) const = default;
};

struct Gradient {
  // Expected in ascending pos; not enforced.
  std::vector<GradientKey> keys;

  // The colour at position t (a grey ramp for an empty gradient).
  Float4 sample(float t) const;

  // Black at 0 to white at 1, both keys with midpoint 0.5.
  static Gradient default_black_white();

  bool operator==(const Gradient&) const = default;
};

}  // namespace olv
