/*
 * Builds each table on the first call to its function, thread-safely through a local static, and
 * returns the same pointer afterwards; the raw sample is the index, and callers must not free it.
 */
#include "formats/codecs/srgb_decode.hpp"

#include <memory>

namespace olv::codecs {

const float* srgb8_table() noexcept {
  static const auto table = [] {
    auto t = std::make_unique<float[]>(256);
    for (int i = 0; i < 256; ++i) t[i] = srgb_byte_to_linear(static_cast<std::uint8_t>(i));
    return t;
  }();
  return table.get();
}

const float* srgb16_table() noexcept {
  static const auto table = [] {
    auto t = std::make_unique<float[]>(65536);
    for (int i = 0; i < 65536; ++i) t[i] = srgb_to_linear(static_cast<float>(i) / 65535.0f);
    return t;
  }();
  return table.get();
}

}  // namespace olv::codecs
