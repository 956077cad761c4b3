// Uniform colour and the graph items' own cooks.
#include <string>

#include "nodes/atomic/cooks.hpp"

namespace olv {
namespace {

Float4 colour_or_zero(const CookContext& context, std::string_view id) {
  return context.float4(id).value_or(Float4{0.0f, 0.0f, 0.0f, 0.0f});
}

CookResult one(Image image) {
  std::vector<Image> out;
  out.push_back(std::move(image));
  return out;
}

}  // namespace

CookResult cook_uniform(const CookContext& context) {
  const Float4 c = colour_or_zero(context, "color");
  if (context.flag("color_mode"))
    return one(new_filled_image(context.width, context.height, true, c));
  const float g = (c[0] * 0.2126f + c[1] * 0.7152f) + c[2] * 0.0722f;
  return one(new_filled_image(context.width, context.height, false, {g, g, g, g}));
}

CookResult cook_input_color(const CookContext& context) {
  return one(new_filled_image(context.width, context.height, true,
                              colour_or_zero(context, "default")));
}

CookResult cook_input_grayscale(const CookContext& context) {
  const float v = colour_or_zero(context, "default")[0];
  return one(new_filled_image(context.width, context.height, false, {v, v, v, v}));
}

CookResult cook_passthrough(const CookContext& context) {
  if (std::optional<Image> in = context.input(0)) return one(std::move(*in));
  return one(new_filled_image(context.width, context.height, false, {0.0f, 0.0f, 0.0f, 0.0f}));
}

CookResult cook_by_evaluator(const CookContext&) {
  return std::unexpected(std::string("this node is cooked by the graph evaluator"));
}

CookResult cook_not_built(const CookContext&) {
  return std::unexpected(std::string("not built yet"));
}

}  // namespace olv
