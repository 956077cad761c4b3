#pragma once
// The generic editor of one parameter described by an exposed-parameter
// record, as the property panels and the list of a graph's exposed inputs
// draw it. It sends nothing: the caller turns the result into a command.
#include <optional>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "core/value.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

// The new value as JSON in the frame in which the user changed it, else
// none. The label is the record's `label`, or its `id` when that is empty,
// shown as written. The editor is the record's effective editor:
// - input: the label, then `parameter_value_fields` on a copy; the result
//   is {"t", "v"} of the copy;
// - color on a float3 or float4: the label and an 80-point swatch keyed
//   "exp-{id}"; the result is {"t": "float3" | "float4", "v"} (a float4
//   keeps its fourth component);
// - otherwise by the current value's kind: float, a numeric row with 3
//   decimals over min..max (without clamp widened to hold the value), the
//   result a JSON number (null when not finite); int, the same row with 0
//   decimals, the result the rounded (halves away from zero) whole number
//   in floating form (3.0); bool, a check box, true/false; color, a label
//   and an 80-point swatch, [r, g, b, a] with the current alpha; enum, a
//   combo row showing the option at the index (empty past the options) and
//   listing the options untranslated, the result the clicked index (also
//   when it is the current one); every other kind the input path.
// A non-empty description is the hover text of the editor's scope.
std::optional<Json> edit_parameter_value(vrell::tk::Ui& ui, const ExposedParameter& definition,
                                         const Value& current);

// The (lo, hi) of a numeric row of a parameter: min..max with clamp, else
// widened to hold `value` (a NaN value leaves min..max).
std::pair<float, float> parameter_row_range(const ExposedParameter& definition, float value);

// A float widened to a JSON number, null when not finite.
Json float_json(float v);

}  // namespace olv::gui
