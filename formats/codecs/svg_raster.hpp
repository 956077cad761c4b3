#pragma once
// A rasterised SVG drawing (premultiplied 8-bit RGBA) as a linear float image.
#include <cstdint>
#include <span>

#include "image/image.hpp"

namespace olv {

// `rgba` holds width × height pixels, rows top first, bytes R, G, B, A with
// the colours premultiplied by alpha. Colours are un-premultiplied (rounded
// to the nearest byte) and decoded from sRGB; alpha becomes A / 255. A pixel
// the raster does not hold reads (0, 0, 0, 0).
Image svg_raster_to_image(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

}  // namespace olv
