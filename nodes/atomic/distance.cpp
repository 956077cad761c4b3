// "distance": grows the white areas of a mask into a falloff, or spreads the
// colours of a source outward from them, over exact Euclidean distances.
#include <vector>

#include "core/numeric.hpp"
#include "nodes/atomic/cooks.hpp"
#include "nodes/ops.hpp"

namespace olv {

CookResult cook_distance(const CookContext& context) {
  const Image mask = context.grey_input(0, 0.f);
  // "distance" is in pixels of an image 256 wide.
  const float d = context.float_("distance");
  const float radius = fmax_num(static_cast<float>(mask.width()) * fmax_num(d, 0.f) / 256.f, 0.001f);
  if (std::optional<Image> source = context.input(1)) {
    const DistanceField field = distance_field(mask, context.tiling, true);
    return std::vector<Image>{distance_spread_image(field, *source, radius, context.flag("combine"))};
  }
  const DistanceField field = distance_field(mask, context.tiling, false);
  return std::vector<Image>{distance_falloff_image(field, radius)};
}

}  // namespace olv
