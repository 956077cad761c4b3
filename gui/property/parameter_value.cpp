/*
 * Draws the editor for one exposed parameter and reports a change as JSON, leaving the document
 * untouched. The entry point sets up an id scope and a child area, the inner function picks a
 * widget from the effective editor and then from the value's kind, and the entry point then closes
 * the area and adds the hover text. Each widget edits a local copy, so an unchanged frame yields
 * no result and the caller has nothing to send.
 */
#include "gui/property/parameter_value.hpp"

#include <cmath>
#include <string>

#include "gui/json/json_bridge.hpp"
#include "gui/property/option_lists.hpp"
#include "gui/property/value_editors.hpp"
#include "gui/widgets/color_swatch.hpp"
#include "gui/widgets/combo_row.hpp"
#include "gui/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace parameter_value_detail {

constexpr float kSwatchWidth = 80.f;

// Each component goes through `float_json`, so one that is not finite becomes null and the array
// keeps its length.
JsonArray float_array(std::initializer_list<float> values) {
  JsonArray a;
  for (float v : values) a.push_back(float_json(v));
  return a;
}

// The body of the editor inside its scope; the result of the frame.
std::optional<Json> edit_in_scope(tk::Ui& ui, const ExposedParameter& def, const Value& current,
                                  std::string_view name) {
  const ParameterEditor editor = def.effective_editor();
  const auto swatch_key = [&] { return "exp-" + def.id; };
  // The fallback editor, shared by the input editor and the kinds without a case below. It edits a
  // copy because `current` is borrowed and must stay as it is until the caller applies the result.
  const auto fields = [&]() -> std::optional<Json> {
    tk::label(ui, name);
    Value copy = current;
    if (!parameter_value_fields(ui, def, copy)) return std::nullopt;
    return value_to_json_value(copy);
  };
  if (editor == ParameterEditor::Input) return fields();
  // A color editor on any other kind falls through to the switch: on a float, for example, it
  // gives the plain numeric row.
  if (editor == ParameterEditor::Color &&
      (current.kind() == ValueKind::Float3 || current.kind() == ValueKind::Float4)) {
    tk::label(ui, name);
    const Float4 c = current.to_float4().value_or(Float4{});
    tk::LinearRgb rgb{c[0], c[1], c[2]};
    if (!gui::color_swatch(ui, swatch_key(), rgb, kSwatchWidth)) return std::nullopt;
    // The swatch edits three components, so the fourth is carried over from the current value;
    // without it an edit would lose it.
    if (current.kind() == ValueKind::Float4) return value_to_json_value(Value::of_float4({rgb[0], rgb[1], rgb[2], c[3]}));
    return value_to_json_value(Value::of_float3({rgb[0], rgb[1], rgb[2]}));
  }
  // The unchecked dereferences in the cases rely on the kind matched here, so a case must read its
  // value with the accessor of its own kind.
  switch (current.kind()) {
    case ValueKind::Float: {
      float v = *current.as_float();
      const auto [lo, hi] = parameter_row_range(def, v);
      if (!drag_value_row(ui, name, v, 3, lo, hi, &def).changed) return std::nullopt;
      return float_json(v);
    }
    case ValueKind::Int: {
      // The numeric row works on floats, so the integer is converted for editing and rounded on
      // the way out: 2.6 is returned as 3.0.
      float v = static_cast<float>(*current.as_int());
      const auto [lo, hi] = parameter_row_range(def, v);
      if (!drag_value_row(ui, name, v, 0, lo, hi, &def).changed) return std::nullopt;
      return float_json(std::round(v));
    }
    case ValueKind::Bool: {
      bool b = *current.as_bool();
      if (!tk::checkbox(ui, b, name).changed) return std::nullopt;
      return Json(b);
    }
    case ValueKind::Color: {
      const Float4 c = *current.as_color();
      tk::LinearRgb rgb{c[0], c[1], c[2]};
      bool changed = false;
      // Wrapped, as the node parameter rows: a narrow column puts the
      // swatch under its label.
      ui.horizontal_wrapped([&](tk::Ui& row) {
        tk::label(row, name);
        changed = gui::color_swatch(row, swatch_key(), rgb, kSwatchWidth);
      });
      if (!changed) return std::nullopt;
      return Json(float_array({rgb[0], rgb[1], rgb[2], c[3]}));
    }
    case ValueKind::Enum: {
      const std::uint32_t at = *current.as_enum();
      // A stored index can lie past the options, for instance index 4 with three options; the row
      // then shows an empty text instead of reading out of bounds.
      const std::string_view shown = at < def.options.size() ? std::string_view(def.options[at]) : std::string_view();
      // The list's arguments go by one pointer, which the row's function
      // object holds in place instead of on the heap.
      struct EnumList {
        const ExposedParameter& def;
        std::uint32_t at;
        std::optional<Json> picked;
      } list_args{def, at, std::nullopt};
      // The list writes its pick through a pointer to a local, and the pick is read as soon as the
      // row returns. The list must therefore run inside this call and the pointer must not be
      // kept.
      labelled_combo_row(ui, name, shown, [args = &list_args](tk::Ui& list) {
        enum_option_list(list, args->def.options, args->at, args->picked);
      });
      return std::move(list_args.picked);
    }
    default: return fields();
  }
}

}  // namespace parameter_value_detail

// JSON has no NaN or infinity, so these become null.
Json float_json(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }

// With bounds 0..1 and a value of 3, the range is (0, 3) without clamp and (0, 1) with it.
// Widening keeps a stored value outside the bounds within the range of the row. Inverted bounds
// 5..2 with clamp give (5, 5).
std::pair<float, float> parameter_row_range(const ExposedParameter& definition, float value) {
  float lo = definition.min, hi = definition.max;
  if (!definition.clamp && !std::isnan(value)) {
    lo = std::min(lo, value);
    hi = std::max(hi, value);
  }
  // An inverted range is not one a row takes: show the parameter over its
  // lower bound alone rather than fail.
  if (!(lo <= hi)) hi = lo;
  return {lo, hi};
}

std::optional<Json> edit_parameter_value(tk::Ui& ui, const ExposedParameter& definition, const Value& current) {
  const std::string_view name = definition.label.empty() ? std::string_view(definition.id) : definition.label;
  // The id scope keeps the widgets of two parameters apart even when their labels are equal.
  tk::IdScope id_scope(ui, definition.id);
  tk::Ui scope = ui.child(ui.layout());
  std::optional<Json> result = parameter_value_detail::edit_in_scope(scope, definition, current, name);
  // The area is measured after the editor has drawn, since only then is its size known; the same
  // rectangle advances the parent and takes the hover.
  const tk::Rect used = scope.min_rect();
  ui.advance_past(used);
  if (!definition.description.empty()) {
    const tk::Response r = ui.interact(used, ui.make_id("description"), tk::Sense::hover());
    tk::on_hover_text(ui, r, definition.description);
  }
  return result;
}

}  // namespace olv::gui
