#pragma once
// The 2D transformation: an offset and a 2 × 2 matrix about the image
// centre, applied by mapping every output pixel back into the input.
#include <expected>
#include <string>

#include "image/image.hpp"

namespace olv {

struct TransformParams {
  float offset_x = 0.f, offset_y = 0.f;  // in units of the image size, +y down
  // Rows of [[m0, m1], [m2, m3]], mapping centred input to centred output.
  std::array<float, 4> matrix{1.f, 0.f, 0.f, 1.f};
  bool nearest = false;  // nearest pixel instead of bilinear
  Rgba matte{0.f, 0.f, 0.f, 0.f};  // shown outside the input when not tiling
};

// Transforms `input` into an image of the same size and colour mode. With
// `tiling` positions outside the input wrap; without, they show the matte.
// Fails with "transform matrix is singular" when |det| < 1e-8 or det is not
// finite.
std::expected<Image, std::string> transform_image(const Image& input, const TransformParams& params,
                                                  bool tiling);

}  // namespace olv
