#pragma once
// Colour lookups: gradient map, dynamic gradient and channels shuffle.
#include <array>
#include <cstdint>

#include "core/curve.hpp"
#include "image/image.hpp"

namespace olv {

// Samples of a gradient at i / 512 for i = 0..512.
using GradientSamples = std::array<Rgba, 513>;

// The gradient sampled at i / 512, i = 0..512.
GradientSamples gradient_samples(const Gradient& gradient);

// Maps each grey value, clamped to 0..1, to the nearest of the 513 samples.
// With `color` the result is the sample (alpha included); otherwise the
// result is grey and holds the sample's luma. Same size as the input.
Image gradient_map_image(const Image& grey, const GradientSamples& samples, bool color);

// The gradient image of the dynamic gradient when none is connected: grey,
// 256 × 1, pixel x holding (x + 0.5) / 256.
Image default_gradient_strip();

// Reads `gradient` bilinearly, edges repeated, at (v, position) when
// horizontal or (position, v) when vertical, v being the grey input clamped
// to 0..1. The result has the grey input's size and the gradient image's
// colour mode.
Image gradient_dynamic_image(const Image& grey, const Image& gradient, float position,
                             bool vertical);

// Builds a colour image channel by channel. Source numbers: 0..3 R, G, B, A
// of input 1, 4..7 of input 2, 8 black (0), 9 white (1), anything else 0.
// A grey input offers (v, v, v, 1); a missing one (nullptr) opaque black.
// Inputs of another size than width × height are resampled to it without
// wrapping (the cook passes inputs already resampled with its tiling flag).
Image channels_shuffle_image(const Image* input1, const Image* input2,
                             const std::array<std::int32_t, 4>& sources, std::uint32_t width,
                             std::uint32_t height);

}  // namespace olv
