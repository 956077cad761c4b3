#pragma once
// Nodes that bring package resources into a graph: bitmaps, resampled to the
// node size, and rendered SVG documents composited over a background.
//
// Both ask the cook context's resource loader for a decoded image by a
// resource key: the resource name, optionally preceded by a two-byte colour
// tag, 0x01 'L' for the stored values taken as linear, or 0x01 'S' for the
// default sRGB reading (needed only for names that themselves start with
// byte 0x01). An untagged key asks for the sRGB reading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/image.hpp"

namespace olv {

// The loader key of a bitmap node: colour space 1 ("Linear") tags the name
// with 0x01 'L' (even an empty one); any other value reads as sRGB.
std::string bitmap_resource_key(std::string_view name, std::int32_t colour_space);

// The stand-in of a bitmap node without a resource: an 8 × 8 board of light
// (0.8) and dark (0.2) grey squares at any size, light at the top left.
Image placeholder_checkerboard(std::uint32_t width, std::uint32_t height);

// `drawing` over `background` ("over" on unpremultiplied colours, both
// alphas clamped to 0..1, fully transparent results as (0, 0, 0, 0)); both
// are read at width × height without wrapping, a missing drawing as
// transparent. RGBA with `color_output`, else grey (luma).
Image composite_over(const std::optional<Image>& drawing, const Image& background,
                     std::uint32_t width, std::uint32_t height, bool color_output);

}  // namespace olv
