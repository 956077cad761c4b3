/*
 * Draws the number, check box and text fields that edit a Value in place, working on references
 * into the value's own storage. Two functions switch on the value's kind: one hands the parameter
 * record to each number field, the other uses fixed settings. The first passes every kind without
 * a number field of its own on to the second. Multi-component kinds go through small array loops,
 * and the changed flags are joined on the way back up to the caller.
 */
#include "gui/property/value_editors.hpp"

#include <array>
#include <string>

#include "gui/widgets/numeric_field.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace value_editors_detail {

// Indexed by component, so a two-component value uses just the first two. The names also become
// field ids, so they have to differ within one array.
constexpr std::array<std::string_view, 4> kAxisNames{"X", "Y", "Z", "W"};
constexpr std::array<std::string_view, 4> kColourNames{"Red", "Green", "Blue", "Alpha"};

// An element type other than float takes the integer branch at compile time. N may be at most 4,
// the length of the name array.
template <class T, std::size_t N>
bool parameter_components(tk::Ui& ui, const ExposedParameter& param, std::array<T, N>& v) {
  bool changed = false;
  for (std::size_t i = 0; i < N; ++i) {
    // The joining with |= does not short-circuit, so the fields after a changed one are still
    // drawn in that frame.
    if constexpr (std::is_same_v<T, float>)
      changed |= parameter_float_field(ui, param, v[i], kAxisNames[i]);
    else
      changed |= parameter_int_field(ui, param, v[i], kAxisNames[i]);
  }
  return changed;
}

// The caller picks the names, which is how a colour gets channel names here while other vectors
// keep the axis names.
template <class T, std::size_t N>
bool bare_components(tk::Ui& ui, std::array<T, N>& v, const std::array<std::string_view, 4>& names) {
  bool changed = false;
  for (std::size_t i = 0; i < N; ++i) {
    if constexpr (std::is_same_v<T, float>)
      changed |= float_component_field(ui, v[i], names[i]);
    else
      changed |= int_component_field(ui, v[i], names[i]);
  }
  return changed;
}

}  // namespace value_editors_detail

bool float_component_field(tk::Ui& ui, float& value, std::string_view label) {
  tk::DragValue d;
  d.value = &value;
  d.speed = 0.01;
  d.decimals = 3;
  d.label = std::string(label);
  // The id depends on this Ui's scope and the label alone. Two values edited in one scope would
  // both ask for the id of "X", so the caller has to give each value its own scope.
  d.id = ui.make_id(label);
  return d.show(ui).changed;
}

bool int_component_field(tk::Ui& ui, std::int32_t& value, std::string_view label) {
  tk::DragValue d;
  d.value = &value;
  d.speed = 0.1;
  d.decimals = 0;
  d.label = std::string(label);
  d.id = ui.make_id(label);
  return d.show(ui).changed;
}

bool parameter_float_field(tk::Ui& ui, const ExposedParameter& param, float& value, std::string_view label) {
  // This is the overload that takes the record and an access to the component, not the
  // three-argument field above, which knows nothing of the parameter.
  return float_component_field(ui, param, float_component_access(value), label);
}

bool parameter_int_field(tk::Ui& ui, const ExposedParameter& param, std::int32_t& value, std::string_view label) {
  return int_component_field(ui, param, int_component_access(value), label);
}

bool parameter_value_fields(tk::Ui& ui, const ExposedParameter& param, Value& value) {
  using namespace value_editors_detail;
  // The accessors are dereferenced without a check, so each case must use the accessor of exactly
  // its own kind.
  switch (value.kind()) {
    case ValueKind::Float: return parameter_float_field(ui, param, *value.as_float(), "Value");
    case ValueKind::Float2: return parameter_components(ui, param, *value.as_float2());
    case ValueKind::Float3: return parameter_components(ui, param, *value.as_float3());
    case ValueKind::Float4: return parameter_components(ui, param, *value.as_float4());
    case ValueKind::Color: return parameter_components(ui, param, *value.as_color());
    case ValueKind::Int: return parameter_int_field(ui, param, *value.as_int(), "Value");
    case ValueKind::Int2: return parameter_components(ui, param, *value.as_int2());
    case ValueKind::Int3: return parameter_components(ui, param, *value.as_int3());
    case ValueKind::Int4: return parameter_components(ui, param, *value.as_int4());
    default: break;
  }
  // Bool and text get their editor here; kinds without one, such as enum, leave the row empty and
  // report no change.
  return ui.horizontal_wrapped([&](tk::Ui& row) { return vector_value_editor(row, value); });
}

bool vector_value_editor(tk::Ui& ui, Value& value) {
  using namespace value_editors_detail;
  switch (value.kind()) {
    case ValueKind::Float: return float_component_field(ui, *value.as_float(), "Value");
    case ValueKind::Float2: return bare_components(ui, *value.as_float2(), kAxisNames);
    case ValueKind::Float3: return bare_components(ui, *value.as_float3(), kAxisNames);
    case ValueKind::Float4: return bare_components(ui, *value.as_float4(), kAxisNames);
    case ValueKind::Int: return int_component_field(ui, *value.as_int(), "Value");
    case ValueKind::Int2: return bare_components(ui, *value.as_int2(), kAxisNames);
    case ValueKind::Int3: return bare_components(ui, *value.as_int3(), kAxisNames);
    case ValueKind::Int4: return bare_components(ui, *value.as_int4(), kAxisNames);
    case ValueKind::Color: return bare_components(ui, *value.as_color(), kColourNames);
    case ValueKind::Bool: {
      tk::Response r = tk::checkbox(ui, *value.as_bool(), "");
      ui.ctx().describe_widget(r, tk::AccessRole::CheckBox, "Value");
      return r.changed;
    }
    case ValueKind::Text: {
      tk::TextEdit field = tk::TextEdit::singleline(*value.as_text());
      field.label = "Value";
      field.desired_width = ui.available_width();
      field.id = ui.make_id("Value");
      return field.show(ui).response.changed;
    }
    // Named one by one instead of under a default, so that a compiler that checks enum switches
    // can point here when a kind is added.
    case ValueKind::Enum:
    case ValueKind::Curve:
    case ValueKind::Gradient:
    case ValueKind::Function:
    case ValueKind::PatternGraph: break;
  }
  return false;
}

}  // namespace olv::gui
