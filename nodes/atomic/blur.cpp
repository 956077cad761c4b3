// "blur" and "sharpen": a Gaussian blur whose deviation follows the output
// width, and an unsharp mask against a fixed blur of deviation 1.
#include <vector>

#include "core/numeric.hpp"
#include "nodes/atomic/cooks.hpp"
#include "nodes/ops.hpp"

namespace olv {

namespace {

// Slot 0 at the output size, or black grey when unconnected.
Image input_or_black(const CookContext& context) {
  if (std::optional<Image> in = context.input(0)) return *std::move(in);
  return new_filled_image(context.width, context.height, false, {0.f, 0.f, 0.f, 0.f});
}

}  // namespace

CookResult cook_blur(const CookContext& context) {
  const Image input = input_or_black(context);
  const float intensity = context.float_("intensity");
  // W × intensity / 512 pixels; only the width enters.
  const float sigma = ((static_cast<float>(input.width()) * fmax_num(intensity, 0.f)) * 0.00390625f) * 0.5f;
  return std::vector<Image>{blur_image(input, context.tiling, sigma)};
}

CookResult cook_sharpen(const CookContext& context) {
  const Image input = input_or_black(context);
  return std::vector<Image>{sharpen_image(input, context.tiling, context.float_("intensity"))};
}

}  // namespace olv
