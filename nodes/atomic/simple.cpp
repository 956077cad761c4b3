// Uniform colour and the graph items' own cooks.
#include <string>

#include "nodes/atomic/cooks.hpp"

namespace olv {

CookResult cook_uniform(const CookContext& context) {
  const Float4 c = context.float4_or_zero("color");
  if (context.flag("color_mode"))
    return single_output(new_filled_image(context.width, context.height, true, c));
  // Alpha plays no part here: pure red (1, 0, 0) gives 0.2126 whatever its alpha.
  const float g = (c[0] * 0.2126f + c[1] * 0.7152f) + c[2] * 0.0722f;
  return single_output(new_filled_image(context.width, context.height, false, {g, g, g, g}));
}

CookResult cook_input_color(const CookContext& context) {
  return single_output(new_filled_image(context.width, context.height, true,
                                        context.float4_or_zero("default")));
}

CookResult cook_input_grayscale(const CookContext& context) {
  // Only the first component counts; the other three are ignored.
  const float v = context.float4_or_zero("default")[0];
  return single_output(new_filled_image(context.width, context.height, false, {v, v, v, v}));
}

// Hands on input 0, with transparent black as the fallback.
CookResult cook_passthrough(const CookContext& context) {
  return single_output(context.input_or(0, false, {0.0f, 0.0f, 0.0f, 0.0f}));
}

// Always fails, so running this cook directly yields an error rather than an image.
CookResult cook_by_evaluator(const CookContext&) {
  return std::unexpected(std::string("this node is cooked by the graph evaluator"));
}

}  // namespace olv
