#pragma once
// Colours as the toolkit holds them: 8-bit sRGB-encoded red, green, blue and
// alpha with the colour channels premultiplied by alpha (so no channel is
// above alpha). Blending is the premultiplied "over" on the encoded bytes,
// as the renderer's blend state does it.
#include <cstdint>

namespace vrell::tk {

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;

  // Already premultiplied bytes, taken as they are.
  static constexpr Color32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {r, g, b, a};
  }
  static constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
  static constexpr Color32 gray(std::uint8_t l) { return {l, l, l, 255}; }
  // Straight-alpha bytes, premultiplied with rounding to nearest.
  static Color32 from_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
  // Black or white at the given (premultiplied) alpha.
  static constexpr Color32 black_alpha(std::uint8_t a) { return {0, 0, 0, a}; }
  static constexpr Color32 white_alpha(std::uint8_t a) { return {a, a, a, a}; }

  static constexpr Color32 transparent() { return {}; }
  static constexpr Color32 black() { return {0, 0, 0, 255}; }
  static constexpr Color32 white() { return {255, 255, 255, 255}; }

  constexpr bool is_transparent() const { return r == 0 && g == 0 && b == 0 && a == 0; }
  constexpr bool is_opaque() const { return a == 255; }
  // All four channels scaled by `factor` (0..1), rounded to nearest.
  Color32 gamma_multiply(float factor) const;
  constexpr bool operator==(const Color32&) const = default;
};


// A linear channel as an sRGB byte: v * 12.92 up to 0.0031308, else
// 1.055 * v^(1/2.4) - 0.055; then times 255, rounded half up and clamped to
// 0..255. Not-a-number gives 0.
std::uint8_t linear_to_srgb_byte(float v);

}  // namespace vrell::tk
