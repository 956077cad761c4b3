#pragma once
// SVG drawings rendered at their own size.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "image/image.hpp"

namespace olv::codecs {

// Rasterises the drawing with one drawing unit per pixel onto a transparent
// canvas; colours are decoded from sRGB, alpha kept linear. Nothing outside
// the bytes is read: images referenced by path or URL, embedded raster
// images and text are not drawn. Elements nesting deeper than 128 levels
// (the root element being the first) are refused with "SVG exceeds the
// 128-level nesting limit"; an embedded drawing that does is not drawn.
std::expected<Image, std::string> decode_svg(std::span<const std::uint8_t> bytes);

}  // namespace olv::codecs
