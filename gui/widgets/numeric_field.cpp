/*
 * Draws one number component as a slider or a drag field and stores the result through an
 * accessor. Both field functions read the component into a local copy, let `show_component` edit
 * that copy, and call the accessor again only when the copy really differs. `numeric_field_look`
 * supplies range and speed from the definition. The integer path turns doubles into integers
 * through `saturating_int32`.
 */
#include "gui/widgets/numeric_field.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

namespace olv::gui {

namespace tk = vrell::tk;

namespace numeric_field_detail {

double default_speed(ValueKind kind) {
  switch (kind) {
    case ValueKind::Int:
    case ValueKind::Int2:
    case ValueKind::Int3:
    case ValueKind::Int4:
    case ValueKind::Enum:
      return 1.0;
    default:
      return 0.01;
  }
}

}  // namespace numeric_field_detail

// Not-a-number is tested first because it fails both range comparisons and would reach the cast,
// which is undefined for it. The bounds are tested before the cast for the same reason: 3e9 gives
// 2147483647, and -2.7 gives -2.
std::int32_t saturating_int32(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  if (v <= lo) return std::numeric_limits<std::int32_t>::min();
  if (v >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);  // truncates toward zero
}

// The returned function keeps a reference, so the component must outlive it.
ComponentAccess float_component_access(float& component) {
  return [&component](std::optional<double> v) {
    if (v) component = static_cast<float>(*v);
    return static_cast<double>(component);
  };
}

ComponentAccess int_component_access(std::int32_t& component) {
  return [&component](std::optional<double> v) {
    if (v) component = saturating_int32(*v);
    return static_cast<double>(component);
  };
}

NumericFieldLook numeric_field_look(const ExposedParameter& param, bool integer) {
  NumericFieldLook look;
  look.slider = param.effective_editor() == ParameterEditor::Slider;
  // A missing, zero, negative or infinite step falls back by the kind of the default value, not by
  // `integer`.
  look.speed = param.step && std::isfinite(*param.step) && *param.step > 0.0f
                   ? static_cast<double>(*param.step)
                   : numeric_field_detail::default_speed(param.default_value.kind());
  look.min = integer ? saturating_int32(param.min) : static_cast<double>(param.min);
  look.max = integer ? saturating_int32(param.max) : static_cast<double>(param.max);
  return look;
}

namespace numeric_field_detail {

// Shows the field over `value`, a copy of the component; true when the
// user changed it.
template <class T>
bool show_component(tk::Ui& ui, const ExposedParameter& param, T& value, std::string_view label) {
  constexpr bool integer = std::is_integral_v<T>;
  const NumericFieldLook look = numeric_field_look(param, integer);
  tk::Response r;
  if (look.slider) {
    tk::Slider s;
    s.value = &value;
    s.min = look.min;
    s.max = look.max;
    s.text = std::string(label);
    s.step = look.speed;
    if (integer) s.decimals = 0;
    r = s.show(ui);
  } else {
    tk::DragValue d;
    d.value = &value;
    d.speed = look.speed;
    d.label = std::string(label);
    if (param.clamp) {
      d.min = param.min;
      d.max = param.max;
    } else if (integer) {
      d.min = std::numeric_limits<std::int32_t>::min();
      d.max = std::numeric_limits<std::int32_t>::max();
    }
    // An integer field clamps even when the parameter does not, which keeps typed or dragged
    // values within the 32-bit limits set above.
    d.clamp = param.clamp || integer;
    if (integer) d.decimals = 0;
    r = d.show(ui);
  }
  return r.changed;
}

}  // namespace numeric_field_detail

bool float_component_field(tk::Ui& ui, const ExposedParameter& param, const ComponentAccess& access,
                           std::string_view label) {
  float value = static_cast<float>(access(std::nullopt));
  const float before = value;
  if (!numeric_field_detail::show_component(ui, param, value, label)) return false;
  // A NaN component that the field left alone is no change.
  if (value == before || (std::isnan(value) && std::isnan(before))) return false;
  // The only store: frames without a real change never write through the accessor.
  access(static_cast<double>(value));
  return true;
}

bool int_component_field(tk::Ui& ui, const ExposedParameter& param, const ComponentAccess& access,
                         std::string_view label) {
  // A component beyond 32 bits is shown saturated, but the stored number stays until the user
  // changes the field.
  std::int32_t value = saturating_int32(access(std::nullopt));
  const std::int32_t before = value;
  if (!numeric_field_detail::show_component(ui, param, value, label) || value == before) return false;
  access(static_cast<double>(value));
  return true;
}

}  // namespace olv::gui
