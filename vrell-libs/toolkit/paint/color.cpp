/*
 * Premultiplies, fades and encodes colour channels as bytes, rounding to nearest and staying
 * within 0..255.
 */
#include "vrell-libs/toolkit/paint/color.hpp"

#include <algorithm>
#include <cmath>

namespace vrell::tk {
namespace {

std::uint8_t mul_div255(unsigned v, unsigned f) {
  // Rounded v × f / 255 for v, f in 0..255.
  const unsigned t = v * f + 128;
  // Rounds without a division: for 200 × 128, t is 25728, t >> 8 is 100, and 25828 >> 8 gives 100.
  return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

std::uint8_t to_byte(float v) {
  // The negated test also catches NaN, whose conversion to an integer is undefined.
  if (!(v > 0.f)) return 0;
  if (v >= 255.f) return 255;
  return static_cast<std::uint8_t>(v + 0.5f);
}

}  // namespace

Color32 Color32::from_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (a == 255) return {r, g, b, 255};
  return {mul_div255(r, a), mul_div255(g, a), mul_div255(b, a), a};
}

Color32 Color32::gamma_multiply(float factor) const {
  // Factors of 1 or more, and NaN, leave the colour unchanged.
  if (!(factor < 1.f)) return *this;
  if (!(factor > 0.f)) return transparent();
  return {to_byte(r * factor), to_byte(g * factor), to_byte(b * factor), to_byte(a * factor)};
}

std::uint8_t linear_to_srgb_byte(float v) {
  if (!(v > 0.f)) return 0;
  if (v >= 1.f) return 255;
  const float s = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.f / 2.4f) - 0.055f;
  return to_byte(s * 255.f);
}

}  // namespace vrell::tk
