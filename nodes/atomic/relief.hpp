#pragma once
// Relief filters: shading an image by the slopes of a height map, and
// tangent-space normal maps from a height map.
#include "core/value.hpp"
#include "image/image.hpp"

namespace olv {

// Shades `input` toward `highlight` where the height map's slopes face the
// light and toward `shadow` where they face away. The light direction is in
// turns (0 from the right, 0.25 from the top); k is the slope gain (the
// cook uses width × intensity / 64). `height` should have the input's size:
// it is read by pixel coordinates with the edge mode. The result
// has the input's size and colour mode; alpha is the input's.
Image emboss_image(const Image& input, const Image& height, float light_angle, float k,
                   const Rgba& highlight, const Rgba& shadow, bool wrap);

// Encoded normal (nx, ±ny, 1) / len · 0.5 + 0.5 from the height's central
// differences scaled by k; with `flip_green` the green channel is mirrored;
// with `height_in_alpha` alpha holds the height, else 1.
Image normal_map_from_height(const Image& height, bool flip_green, bool wrap,
                             bool height_in_alpha, float k);

}  // namespace olv
