#pragma once
// sRGB-encoded samples to linear values, for the decoders.
#include <cmath>
#include <cstdint>

namespace olv::codecs {

// v ≤ 0.04045 gives v / 12.92, otherwise ((v + 0.055) / 1.055)^2.4.
inline float srgb_to_linear(float v) noexcept {
  if (v <= 0.04045f) return v / 12.92f;
  return std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// The decoded value of every 8-bit sample (byte / 255 through the curve).
const float* srgb8_table() noexcept;
// The decoded value of every 16-bit sample (value / 65535 through the curve).
const float* srgb16_table() noexcept;

}  // namespace olv::codecs
