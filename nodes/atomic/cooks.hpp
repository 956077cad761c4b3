#pragma once
// The cook functions that the node catalogue (nodes/catalogue.cpp) binds to
// its entries. Every cook has the same shape:
//
//   CookResult cook_xxx(const CookContext& context);
//
// Each is defined in a file of its own under nodes/atomic/ (the FX-map under
// nodes/fxmap/). How to read parameters and inputs: see nodes/cook.hpp.
#include "nodes/cook.hpp"

namespace olv {

// Bitmap and SVG resources.
CookResult cook_bitmap(const CookContext& context);
CookResult cook_svg(const CookContext& context);
// Blend.
CookResult cook_blend(const CookContext& context);
// Blur and sharpen.
CookResult cook_blur(const CookContext& context);
CookResult cook_sharpen(const CookContext& context);
// Tonal adjustments.
CookResult cook_levels(const CookContext& context);
CookResult cook_curve(const CookContext& context);
CookResult cook_hsl(const CookContext& context);
CookResult cook_grayscale_conversion(const CookContext& context);
// Gradients and channel shuffle.
CookResult cook_gradient_map(const CookContext& context);
CookResult cook_gradient_dynamic(const CookContext& context);
CookResult cook_channels_shuffle(const CookContext& context);
// Directional blur and warps.
CookResult cook_directional_blur(const CookContext& context);
CookResult cook_warp(const CookContext& context);
CookResult cook_directional_warp(const CookContext& context);
// Emboss and normal.
CookResult cook_emboss(const CookContext& context);
CookResult cook_normal(const CookContext& context);
// Distance.
CookResult cook_distance(const CookContext& context);
// Text.
CookResult cook_text(const CookContext& context);
// Transformation 2D.
CookResult cook_transformation(const CookContext& context);
// FX-map and pixel processor (function-graph machinery).
CookResult cook_fx_map(const CookContext& context);
CookResult cook_processor(const CookContext& context);

// Uniform colour and the graph items (nodes/atomic/simple.cpp).
CookResult cook_uniform(const CookContext& context);
CookResult cook_input_color(const CookContext& context);
CookResult cook_input_grayscale(const CookContext& context);
// "output" and "dot": the image of slot 0 at the output size, or black grey.
CookResult cook_passthrough(const CookContext& context);
// "value_processor", "input_value" and the pattern nodes: graph evaluation
// computes these itself; cooking one fails.
CookResult cook_by_evaluator(const CookContext& context);


}  // namespace olv
