#pragma once
// Tables of sRGB-encoded integer samples decoded to linear values.
#include "core/value.hpp"

namespace olv::codecs {

// srgb_to_linear(byte / 255) for every byte.
const float* srgb8_table() noexcept;
// srgb_to_linear(value / 65535) for every 16-bit value.
const float* srgb16_table() noexcept;

}  // namespace olv::codecs
