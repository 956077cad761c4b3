#include "gui/property/parameter_value.hpp"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "gui/widgets/color_swatch.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace parameter_value_detail {

constexpr float kSwatchWidth = 90.f;
constexpr float kComponentWidth = 56.f;
constexpr std::array<const char*, 4> kComponentNames{"X", "Y", "Z", "W"};

// The text of a text parameter while its field has the focus.
struct TypedText {
  std::string text;
};

// One number: a slider or a drag field, named `name` for accessibility.
bool edit_number(tk::Ui& ui, tk::NumberRef value, const ExposedParameter& def, bool slider, std::string_view name,
                 std::string_view salt) {
  const double lo = std::isfinite(def.min) ? def.min : 0.0;
  const double hi = std::isfinite(def.max) ? def.max : 1.0;
  if (slider) {
    tk::Slider s;
    s.value = value;
    s.min = std::min(lo, hi);
    s.max = std::max(lo, hi);
    s.text = std::string(name);
    s.show_value = true;
    if (value.is_integer()) {
      s.decimals = 0;
      s.step = 1.0;
    }
    if (def.step && std::isfinite(*def.step) && *def.step > 0.f) s.step = *def.step;
    s.id = ui.make_id(salt);
    return s.show(ui).changed;
  }
  tk::DragValue d;
  d.value = value;
  d.clamp = def.clamp;
  d.min = std::min(lo, hi);
  d.max = std::max(lo, hi);
  d.speed = value.is_integer() ? 0.25 : std::max(1e-3, (d.max - d.min) / 200.0);
  if (value.is_integer()) d.decimals = 0;
  d.label = std::string(name);
  d.id = ui.make_id(salt);
  return d.show(ui).changed;
}

template <class T, std::size_t N>
bool edit_components(tk::Ui& ui, std::array<T, N>& v, const ExposedParameter& def, bool slider) {
  bool changed = false;
  ui.horizontal([&](tk::Ui& row) {
    for (std::size_t i = 0; i < N; ++i) {
      tk::Ui cell = row.child(tk::Layout::top_down());
      cell.set_min_width(kComponentWidth);
      changed |= edit_number(cell, &v[i], def, slider, kComponentNames[i], kComponentNames[i]);
      row.advance_past(cell.min_rect());
    }
  });
  return changed;
}

bool edit_rgb(tk::Ui& ui, float* rgb, std::string_view name) {
  tk::LinearRgb c{rgb[0], rgb[1], rgb[2]};
  if (!gui::color_swatch(ui, name, c, kSwatchWidth)) return false;
  rgb[0] = c[0];
  rgb[1] = c[1];
  rgb[2] = c[2];
  return true;
}

bool edit_text(tk::Ui& ui, std::string& value, std::string_view name) {
  tk::Context& ctx = ui.ctx();
  const tk::Id id = ui.make_id("text");
  TypedText* typed = ctx.data().get<TypedText>(id);
  std::string shown = typed != nullptr ? typed->text : value;
  tk::TextEdit field = tk::TextEdit::singleline(shown);
  field.label = std::string(name);
  field.id = id;
  const tk::TextEditOutput out = field.show(ui);
  // The document changes once, when the typing ends, not on every key.
  if (out.submitted || out.response.lost_focus) {
    ctx.data().remove<TypedText>(id);
    if (shown == value) return false;
    value = std::move(shown);
    return true;
  }
  if (out.response.changed || typed != nullptr) {
    if (ctx.has_focus(id))
      ctx.data().insert(id, TypedText{std::move(shown)});
    else
      ctx.data().remove<TypedText>(id);
  }
  return false;
}

}  // namespace parameter_value_detail

std::optional<Value> edit_parameter_value(tk::Ui& ui, const ExposedParameter& definition, const Value& current) {
  using namespace parameter_value_detail;
  const std::string_view name = definition.label.empty() ? std::string_view(definition.id) : definition.label;
  const ParameterEditor editor = definition.effective_editor();
  const bool slider = editor == ParameterEditor::Slider;
  Value v = current;
  bool changed = false;
  tk::IdScope scope(ui, definition.id);
  ui.horizontal([&](tk::Ui& row) {
    if (v.kind() != ValueKind::Bool) tk::label(row, name);
    switch (v.kind()) {
      case ValueKind::Float: changed = edit_number(row, v.as_float(), definition, slider, name, "value"); break;
      case ValueKind::Int: changed = edit_number(row, v.as_int(), definition, slider, name, "value"); break;
      case ValueKind::Float2: changed = edit_components(row, *v.as_float2(), definition, slider); break;
      case ValueKind::Int2: changed = edit_components(row, *v.as_int2(), definition, slider); break;
      case ValueKind::Int3: changed = edit_components(row, *v.as_int3(), definition, slider); break;
      case ValueKind::Int4: changed = edit_components(row, *v.as_int4(), definition, slider); break;
      case ValueKind::Float3:
        changed = editor == ParameterEditor::Color ? edit_rgb(row, v.as_float3()->data(), name)
                                                   : edit_components(row, *v.as_float3(), definition, slider);
        break;
      case ValueKind::Float4:
        changed = editor == ParameterEditor::Color ? edit_rgb(row, v.as_float4()->data(), name)
                                                   : edit_components(row, *v.as_float4(), definition, slider);
        break;
      case ValueKind::Color:
        changed = editor == ParameterEditor::Color ? edit_rgb(row, v.as_color()->data(), name)
                                                   : edit_components(row, *v.as_color(), definition, false);
        break;
      case ValueKind::Bool: changed = tk::checkbox(row, *v.as_bool(), name).changed; break;
      case ValueKind::Enum: {
        const std::uint32_t at = *v.as_enum();
        tk::ComboBox box;
        box.accessible_name = std::string(name);
        box.id_salt = "enum";
        box.selected_text = at < definition.options.size() ? definition.options[at] : std::to_string(at);
        std::uint32_t chosen = at;
        box.show(row, [&](tk::Ui& list) {
          for (std::size_t i = 0; i < definition.options.size(); ++i) {
            tk::IdScope option(list, static_cast<std::uint64_t>(i));
            tk::selectable_value(list, chosen, static_cast<std::uint32_t>(i), definition.options[i]);
          }
        });
        if (chosen != at) {
          *v.as_enum() = chosen;
          changed = true;
        }
        break;
      }
      case ValueKind::Text: changed = edit_text(row, *v.as_text(), name); break;
      case ValueKind::Curve:
      case ValueKind::Gradient:
      case ValueKind::Function:
      case ValueKind::PatternGraph: break;
    }
  });
  if (!changed) return std::nullopt;
  return v;
}

}  // namespace olv::gui
