#pragma once
// One component of a number-valued parameter (float, float2..4, int,
// int2..4), as the property panels' vector editors draw it: a slider or a
// drag field chosen from the parameter's definition, moving by the
// parameter's step, held in its range when it clamps, and named for
// accessibility by its label ("X", "Y", "Z", "W" or "Value").
//
// - The effective editor is the definition's when its kind allows it, else
//   the kind's first (`ExposedParameter::effective_editor`). "Slider" gives
//   a slider over min..max with the label beside it; every other editor
//   (a float3 marked "Color" too) gives a drag field without a label.
// - Speed: the step when it is a positive finite number, else 0.01 for the
//   float kinds, bool, color and text, 1.0 for the int kinds and enum. The
//   slider's step is the speed.
// - The integer slider spans min and max truncated toward zero (saturated
//   to 32 bits, not-a-number as 0) and shows no decimals.
// - With clamp set, edits are held inside min..max, but a stored value
//   outside the range is shown as it is until the user edits it. Without
//   clamp the float drag field is unbounded and the integer one spans the
//   32-bit range.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/graph.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

// Reads the component (no value: returns it as a 64-bit float) or stores a
// value (and returns what it stored).
using ComponentAccess = std::function<double(std::optional<double>)>;

// Accessors of a 32-bit float component, and of a 32-bit integer one that
// stores a value truncated toward zero and saturated (not-a-number as 0).
ComponentAccess float_component_access(float& component);
ComponentAccess int_component_access(std::int32_t& component);
// The 32-bit integer of a value, as `int_component_access` stores it.
std::int32_t saturating_int32(double v);

// What the field shows for a definition.
struct NumericFieldLook {
  bool slider = false;
  double speed = 0.01;
  double min = 0.0, max = 1.0;  // the slider's range (as the integer variant truncates it)
};
NumericFieldLook numeric_field_look(const ExposedParameter& param, bool integer);

// The field; true when it changed the component this frame.
bool float_component_field(vrell::tk::Ui& ui, const ExposedParameter& param, const ComponentAccess& access,
                           std::string_view label);
bool int_component_field(vrell::tk::Ui& ui, const ExposedParameter& param, const ComponentAccess& access,
                         std::string_view label);

}  // namespace olv::gui
