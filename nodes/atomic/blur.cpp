// "blur" and "sharpen": a Gaussian blur whose deviation follows the output
// width, and an unsharp mask against a fixed blur of deviation 1.
#include <vector>

#include "core/numeric.hpp"
#include "nodes/atomic/cooks.hpp"
#include "nodes/ops.hpp"

namespace olv {


CookResult cook_blur(const CookContext& context) {
  const Image input = context.input_or(0, false, {0.f, 0.f, 0.f, 0.f});
  const float intensity = context.float_("intensity");
  // W × intensity / 512 pixels; only the width enters.
  const float sigma = ((static_cast<float>(input.width()) * fmax_num(intensity, 0.f)) * 0.00390625f) * 0.5f;
  return std::vector<Image>{blur_image(input, context.tiling, sigma)};
}

CookResult cook_sharpen(const CookContext& context) {
  const Image input = context.input_or(0, false, {0.f, 0.f, 0.f, 0.f});
  return std::vector<Image>{sharpen_image(input, context.tiling, context.float_("intensity"))};
}

}  // namespace olv
