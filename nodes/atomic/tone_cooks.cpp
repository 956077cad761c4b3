// Cooks of the point-wise nodes: blend, levels, curve, HSL, grayscale
// conversion, gradient map, dynamic gradient, channels shuffle and the 2D
// transformation. Each prepares its inputs and parameters from the cook
// context and hands the pixel work to the functions of its header.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "nodes/atomic/blend.hpp"
#include "nodes/atomic/cooks.hpp"
#include "nodes/atomic/lookup.hpp"
#include "nodes/atomic/tone.hpp"
#include "nodes/atomic/transform.hpp"

namespace olv {

CookResult cook_blend(const CookContext& context) {
  const BlendParams p{context.int_("mode"), context.float_("opacity"), context.flag("alpha")};
  return single_output(blend_images(context.input(0), context.input(1), context.input(2), p, context.width,
                                    context.height, context.tiling));
}

CookResult cook_levels(const CookContext& context) {
  LevelsParams p;
  p.in_low = context.float4_or_zero("in_low");
  p.in_mid = context.float4_or_zero("in_mid");
  p.in_high = context.float4_or_zero("in_high");
  p.out_low = context.float4_or_zero("out_low");
  p.out_high = context.float4_or_zero("out_high");
  return single_output(levels_image(context.input_or(0, false, {0, 0, 0, 0}), p));
}

CookResult cook_curve(const CookContext& context) {
  return single_output(curve_image(context.input_or(0, false, {0, 0, 0, 0}), curve_samples(context.curve("curve"))));
}

CookResult cook_hsl(const CookContext& context) {
  const HslParams p{context.float_("hue"), context.float_("saturation"), context.float_("lightness")};
  return single_output(hsl_image(context.input_or(0, true, {0.5f, 0.5f, 0.5f, 1.0f}).to_color(), p));
}

CookResult cook_grayscale_conversion(const CookContext& context) {
  GrayscaleParams p;
  p.red = context.float_("red");
  p.green = context.float_("green");
  p.blue = context.float_("blue");
  p.alpha = context.float_("alpha");
  p.flatten_alpha = context.flag("flatten_alpha");
  p.matte = context.float_("matte");
  // A grey input is read as (v, v, v, 1) directly, as its colour form would be.
  return single_output(grayscale_conversion_image(context.input_or(0, true, {0, 0, 0, 1}), p));
}

CookResult cook_gradient_map(const CookContext& context) {
  const GradientSamples samples = gradient_samples(context.gradient("gradient"));
  return single_output(gradient_map_image(context.grey_input(0, 0.0f), samples, context.flag("color_mode")));
}

CookResult cook_gradient_dynamic(const CookContext& context) {
  const Image grey = context.grey_input(0, 0.0f);
  // The gradient image is used as it is: its own size and colour mode.
  const bool has_gradient = context.inputs.size() > 1 && context.inputs[1].has_value();
  const Image gradient = has_gradient ? *context.inputs[1] : default_gradient_strip();
  return single_output(gradient_dynamic_image(grey, gradient, context.float_("position"),
                                              context.int_("orientation") == 1));
}

CookResult cook_channels_shuffle(const CookContext& context) {
  const std::optional<Image> in1 = context.input(0), in2 = context.input(1);
  const std::array<std::int32_t, 4> sources = {context.int_("red"), context.int_("green"),
                                               context.int_("blue"), context.int_("alpha")};
  return single_output(channels_shuffle_image(in1 ? &*in1 : nullptr, in2 ? &*in2 : nullptr, sources,
                                              context.width, context.height));
}

CookResult cook_transformation(const CookContext& context) {
  const Image input = context.input_or(0, false, {0, 0, 0, 0});
  TransformParams p;
  const Rgba offset = context.float4_or_zero("offset");
  p.offset_x = offset[0];
  p.offset_y = offset[1];
  p.matrix = context.float4_or_zero("matrix");
  p.nearest = context.int_("filtering") == 1;
  p.matte = context.float4_or_zero("matte");
  std::expected<Image, std::string> out = transform_image(input, p, context.tiling);
  if (!out) return std::unexpected(std::move(out.error()));
  return single_output(std::move(*out));
}

}  // namespace olv
