#pragma once
// The sample pictures the library's thumbnails are cooked on: a greyscale
// wave, a false-colour version of a greyscale image and the inverse of an
// image. Each is filled row by row on the data-parallel pool; the results do
// not depend on how the rows are split.
//
// Sources are read with their edge pixels repeated where the output is
// larger; a colour source contributes its red channel.
#include "image/image.hpp"

namespace olv::gui {

inline constexpr std::uint32_t kSampleSide = 72;

// 72 × 72 grey: 0.5 + 0.25 · sin(2π · (x + 0.5) / 72) + 0.25 · cos(2π · (y + 0.5) / 72);
// one period spans the picture, values stay within 0..1.
Image wave_sample();

// Width of `g` (clamped to 1..8192) by 72 rows of RGBA
// (0.15 + 0.7 s, 0.35 + 0.3 s, 0.8 − 0.5 s, 1): blue at s = 0, orange at 1.
Image false_colour_sample(const Image& g);

// The size of `g` (each side clamped to 1..8192), grey 1 − s.
Image inverse_sample(const Image& g);

}  // namespace olv::gui
