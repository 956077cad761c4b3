#pragma once
// Point-wise tonal adjustments: levels, tone curve, HSL and the weighted
// grayscale conversion. Each takes the already prepared input (resampled to
// the node size) and returns an image of the same size.
#include <array>
#include <cstdint>

#include "core/curve.hpp"
#include "image/image.hpp"

namespace olv {

struct LevelsParams {
  Rgba in_low{0.f, 0.f, 0.f, 0.f};
  Rgba in_mid{0.5f, 0.5f, 0.5f, 0.5f};
  Rgba in_high{1.f, 1.f, 1.f, 1.f};
  Rgba out_low{0.f, 0.f, 0.f, 0.f};
  Rgba out_high{1.f, 1.f, 1.f, 1.f};
};

// Per channel (a grey image uses the first components): the input range is
// mapped to 0..1 and clamped (an empty range gives a step at in_high),
// raised to ln 0.5 / ln in_mid, then scaled into out_low..out_high. Alpha is
// adjusted too. Keeps the input's size and colour mode.
Image levels_image(const Image& input, const LevelsParams& params);

// Samples of a tone curve at i / 1024 for i = 0..1024.
using CurveSamples = std::array<float, 1025>;

// The curve evaluated at i / 1024, i = 0..1024.
CurveSamples curve_samples(const Curve& curve);

// R, G and B (or the grey value) interpolated in the curve samples at the
// value clamped to 0..1; alpha passes through.
Image curve_image(const Image& input, const CurveSamples& samples);

struct HslParams {
  float hue = 0.5f;         // shift of hue - 0.5 turns
  float saturation = 0.5f;  // 0.5 keeps, below scales down, above pushes towards 1
  float lightness = 0.5f;   // likewise
};

// Hue, saturation and lightness adjustment; the result is always colour
// (a grey input reads as (v, v, v, 1)); alpha passes through.
Image hsl_image(const Image& input, const HslParams& params);

struct GrayscaleParams {
  float red = 0.333f;
  float green = 0.333f;
  float blue = 0.333f;
  float alpha = 0.f;
  bool flatten_alpha = false;  // mix with `matte` by the pixel's alpha
  float matte = 0.f;
};

// Weighted sum of R, G, B, A (a grey pixel reads as (v, v, v, 1)) as a grey
// image; not clamped.
Image grayscale_conversion_image(const Image& input, const GrayscaleParams& params);

}  // namespace olv
