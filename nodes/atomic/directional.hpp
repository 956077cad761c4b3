#pragma once
// Filters that move or smear pixels along directions: directional blur,
// warp by the slopes of a map, and directional warp by an intensity map.
// Angles are in turns; the direction (cos θ, −sin θ) points up the image for
// 0.25. Every read is bilinear with the given edge mode.
#include <cstdint>

#include "image/image.hpp"

namespace olv {

// Blur length L in pixels (intensity × width / 256, negative intensity as 0)
// and the tap count n per side (⌈L⌉ clamped to 1..512; 2n + 1 samples).
struct DirectionalBlurTaps {
  float length;
  std::uint32_t n;
};
DirectionalBlurTaps directional_blur_taps(float intensity, std::uint32_t width);

// Averages 2n + 1 samples spread over L pixels along the direction. A blur
// shorter than half a pixel returns the input shared.
Image directional_blur(const Image& input, float intensity, float angle, bool wrap);

// Samples the input at each pixel centre moved by the map's slope there
// times intensity (in normalized units). `map` is grey, of the input's size.
Image warp_image(const Image& input, const Image& map, float intensity, bool wrap);

// Samples the input moved along the direction by map × intensity / 256 (in
// normalized units). `map` is normally grey (a colour map is read by its
// luma) and may have any size: it is read at normalized positions.
Image directional_warp_image(const Image& input, const Image& map, float intensity, float angle,
                             bool wrap);

}  // namespace olv
