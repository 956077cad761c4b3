#pragma once
// Reading one base parameter of a node or graph as a value, with the
// inheritance mode commands report for it.
#include "core/base_parameters.hpp"
#include "core/value.hpp"

namespace olv {

// outputsize int2, format int (u8 0, u16 1, f16 2, f32 3; inherit 1),
// pixelsize float2, pixelratio int, tiling int (horizontal + 2 × vertical),
// randomseed int.
Value base_parameter_value(BaseParameter key, const BaseParameters& base);
// The output size reports relativeToInput or relativeToParent (never
// absolute); an inherited format reports relativeToInput.
Inheritance base_parameter_inheritance(BaseParameter key, const BaseParameters& base);

}  // namespace olv
