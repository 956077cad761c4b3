#pragma once
// Numeric helpers shared by every layer: saturating float-to-integer
// conversions (plain casts of out-of-range floats are undefined behaviour)
// and the NaN-aware min/max that return the other operand when one is NaN.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <numbers>

namespace olv {

inline constexpr float kPi = std::numbers::pi_v<float>;

// Converts a float to an integer type by truncation toward zero, saturating
// at the type's bounds; NaN gives 0.
template <std::integral I, std::floating_point F>
constexpr I saturating_cast(F v) noexcept {
  if (v != v) return I{0};
  constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
  // The largest integer value is rarely representable: compare against the
  // power of two just above it instead.
  constexpr F hi_excl = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F(2);
  if (v <= lo) return std::numeric_limits<I>::min();
  if (v >= hi_excl) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}

// A double rounded to the nearest float; beyond the float range it gives
// ±infinity, as IEEE rounding does (a plain cast there is undefined).
constexpr float narrow_to_f32(double d) noexcept {
  constexpr double overflow = 0x1.ffffffp127;  // FLT_MAX plus half an ulp rounds up
  if (d >= overflow) return std::numeric_limits<float>::infinity();
  if (d <= -overflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// Rounds half away from zero, then converts with saturation (NaN gives 0).
template <std::integral I, std::floating_point F>
inline I saturating_round(F v) noexcept {
  return saturating_cast<I>(std::round(v));
}

// max(a, b) that returns the other operand when one is NaN (NaN only when
// both are NaN). max_nan_aware(x, 0.0f) is the "max(x, 0)" of the pixel maths.
template <std::floating_point F>
constexpr F fmax_num(F a, F b) noexcept {
  if (a != a) return b;
  if (b != b) return a;
  return a < b ? b : a;
}
template <std::floating_point F>
constexpr F fmin_num(F a, F b) noexcept {
  if (a != a) return b;
  if (b != b) return a;
  return b < a ? b : a;
}
// clamp(x, lo, hi) as fmin_num(fmax_num(x, lo), hi): NaN gives lo.
template <std::floating_point F>
constexpr F fclamp_num(F x, F lo, F hi) noexcept {
  return fmin_num(fmax_num(x, lo), hi);
}

}  // namespace olv
