#pragma once
// The generic editor of one parameter value, as the property panels and
// the list of a graph's exposed inputs draw it: a label, then the widget of
// the parameter's editor kind for the value's kind.
#include <optional>

#include "core/graph.hpp"
#include "core/value.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

// The new value in the frame in which the user changed it, else none.
// The label is the input's label, or its id when the label is empty; the
// widget follows the input's effective editor:
// - numbers: a slider over [min, max] (steps of `step` when set) or a
//   drag field (clamped to the range when `clamp` is set), one per
//   component of a vector; "Color" shows float3 and float4 as a swatch;
// - bool: a toggle; color: a swatch ("Color") or four fields ("Input
//   field"); enum: a drop-down of the options; text: a one-line field
//   whose text is taken when Enter is pressed or the field is left;
// - curves, gradients, functions and pattern graphs: the label only.
// Every widget is keyed by the input's id under the caller's scope.
std::optional<Value> edit_parameter_value(vrell::tk::Ui& ui, const ExposedParameter& definition,
                                          const Value& current);

}  // namespace olv::gui
