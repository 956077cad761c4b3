#pragma once
// DDS textures: the first surface (top mip level of the first array element
// or cube face) as an RGBA image.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "image/image.hpp"

namespace olv::codecs {

// Fails with the reader's own messages for short or unsupported input and
// with "DDS dimensions must be 1..=8192" for a surface side outside that
// range. With `linear` false, surfaces of integer samples have their red,
// green and blue decoded from sRGB; float surfaces never do.
std::expected<Image, std::string> decode_dds(std::span<const std::uint8_t> bytes, bool linear);

}  // namespace olv::codecs
