/*
 * Turns a node's base parameters into concrete output settings, taking each from the node, its
 * primary input or the parent graph according to that parameter's mode. Size and pixel size scale
 * the chosen source and the seed is added to it, while the other settings are picked whole.
 */
#include "eval/output_settings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numeric.hpp"

namespace olv {
namespace {

// The exponent is a power of two applied to the source side: 11 on a source of 1 gives 2048, and
// -1 on 2048 gives 1024. Results stay within 16 to 8192, so 4 on 1024 gives 8192 and not 16384.
std::uint32_t resolve_side(std::int32_t exponent, double source) {
  const std::int32_t e = std::clamp<std::int32_t>(exponent, -12, 13);
  const double v = std::round(std::ldexp(source, e));  // halves away from zero
  return static_cast<std::uint32_t>(std::clamp(v, 16.0, 8192.0));
}

float clamp_pixel_size(float v) {
  // NaN passes through unchanged; zero and negative sizes are raised to the smallest normal float.
  if (v != v) return v;
  constexpr float lo = std::numeric_limits<float>::min();
  if (v < lo) return lo;
  if (v > 8192.0f) return 8192.0f;
  return v;
}

// Returns a reference to one of its arguments, so callers pass named variables that outlive the
// result, such as `one`.
template <class T>
const T& pick(Inheritance mode, const T& own, const T& input, const T& parent) {
  switch (mode) {
    case Inheritance::Absolute: return own;
    case Inheritance::RelativeToInput: return input;
    case Inheritance::RelativeToParent: return parent;
  }
  return own;
}

}  // namespace

OutputSettings resolve_base_parameters(const BaseParameters& base, const OutputSettings* input,
                                       const OutputSettings& parent) {
  // Without an input, everything relative to the input follows the parent.
  const OutputSettings& in = input != nullptr ? *input : parent;
  OutputSettings r;

  double sw = 1.0, sh = 1.0;
  if (base.sizeMode == SizeMode::RelativeToInput) {
    sw = in.width;
    sh = in.height;
  } else if (base.sizeMode == SizeMode::RelativeToParent) {
    sw = parent.width;
    sh = parent.height;
  }
  r.width = resolve_side(base.size[0], sw);
  r.height = resolve_side(base.size[1], sh);

  const Float2 one{1.0f, 1.0f};
  const Float2& mul = pick(base.pixelSizeMode, one, in.pixelSize, parent.pixelSize);
  r.pixelSize = {clamp_pixel_size(base.pixelSize[0] * mul[0]),
                 clamp_pixel_size(base.pixelSize[1] * mul[1])};

  const std::uint32_t zero = 0;
  // Unsigned addition wraps, so a seed of -1 relative to 5 gives 4.
  r.seed = static_cast<std::uint32_t>(base.seed) + pick(base.seedMode, zero, in.seed, parent.seed);

  const std::uint32_t own_ratio = static_cast<std::uint32_t>(base.pixelRatio);
  r.pixelRatio = pick(base.pixelRatioMode, own_ratio, in.pixelRatio, parent.pixelRatio);

  r.tiling = pick(base.tilingMode, base.tiling, in.tiling, parent.tiling);

  // Inherit takes the input's format whatever formatMode says.
  if (base.format == OutputFormat::Inherit)
    r.format = in.format;
  else
    r.format = pick(base.formatMode, base.format, in.format, parent.format);
  return r;
}

void set_output_variables(const OutputSettings& settings, ValueMap& variables) {
  // Bit 0 is the first axis and bit 1 the second, so tiling on both gives 3.
  const std::int32_t tiling = (settings.tiling[0] ? 1 : 0) + (settings.tiling[1] ? 2 : 0);
  variables.insert_or_assign("$tiling", Value::of_int(tiling));
  variables.insert_or_assign("$pixelratio",
                             Value::of_int(static_cast<std::int32_t>(settings.pixelRatio)));
}

}  // namespace olv
