#pragma once
// Editors that change a `Value` in place, one field per component, and say
// whether anything changed this frame. Neither sends anything: the caller
// takes "changed" as the signal to send the edited value.
//
// `parameter_value_fields` follows a parameter record (editor kind, step,
// range, clamp):
//   float "Value"; float2 "X" "Y"; float3 "X" "Y" "Z"; float4 and color
//   "X" "Y" "Z" "W" (parameter float fields); int, int2..4 the same with
//   parameter int fields; bool, enum, text, curve, gradient, function and
//   pattern graph: `vector_value_editor` in a wrapping row.
//   The fields follow one another in the caller's layout.
// `vector_value_editor` edits a bare value with fixed settings:
//   float "Value"; float2..4 "X" "Y" "Z" "W"; int "Value"; int2..4 "X" ..;
//   color "Red" "Green" "Blue" "Alpha"; bool a check box without text named
//   "Value"; text a one-line field named "Value" as wide as the space left;
//   nothing (and false) for enum, curve, gradient, function, pattern graph.
//   Callers draw it inside a horizontal row that wraps.
// The component labels are accessible names only (never drawn beside a
// drag field) and are not translated.
#include <cstdint>
#include <string_view>

#include "core/graph.hpp"
#include "core/value.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

bool parameter_value_fields(vrell::tk::Ui& ui, const ExposedParameter& param, Value& value);
bool vector_value_editor(vrell::tk::Ui& ui, Value& value);

// A drag field over one float: speed 0.01, 3 decimals, no range.
bool float_component_field(vrell::tk::Ui& ui, float& value, std::string_view label);
// A drag field over one integer: speed 0.1, no range.
bool int_component_field(vrell::tk::Ui& ui, std::int32_t& value, std::string_view label);

// One number field of a parameter: a slider over min..max labelled with
// `label` when the effective editor is slider, else a drag field without a
// visible label (speed: a positive finite step, else 0.01 for float kinds,
// 1 for int kinds; range min..max only with clamp).
bool parameter_float_field(vrell::tk::Ui& ui, const ExposedParameter& param, float& value, std::string_view label);
bool parameter_int_field(vrell::tk::Ui& ui, const ExposedParameter& param, std::int32_t& value,
                         std::string_view label);

}  // namespace olv::gui
