#pragma once
// Decoding of package resource bytes (bitmaps, DDS textures, SVG drawings)
// into float images. The family is chosen from the bytes alone.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "image/image.hpp"

namespace olv {

// Decodes resource bytes into a grey or RGBA image of 1 .. 8192 pixels per
// side, or returns the error text. With `linear` false, 8- and 16-bit colour
// samples are taken as sRGB-encoded and converted to linear values; float
// samples, alpha and grey images are used as stored either way. SVG drawings
// always decode their colours from sRGB.
std::expected<Image, std::string> decode_resource_image(std::span<const std::uint8_t> bytes, bool linear);

}  // namespace olv
