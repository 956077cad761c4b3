/*
 * Edits a copy of the node's value and leaves the node itself untouched: a change travels only as
 * a document command built from that copy. The value's kind becomes a type code for the combo box,
 * and a newly chosen code becomes a zero value, which the fields of the same frame then work on.
 */
#include "gui/value_input_editor/value_input_editor.hpp"

#include <string>

#include "core/value_type_code.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/property/option_lists.hpp"
#include "gui/property/value_editors.hpp"
#include "gui/property/value_input_menus.hpp"
#include "gui/shell/dispatch.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

std::uint32_t value_input_type_code(const Value& value) {
  return variable_type_code(value.kind()).value_or(TypeCode::Float).code();
}

Value value_input_zero(std::uint32_t code) {
  switch (code) {
    case TypeCode::Float2: return Value::of_float2({0.f, 0.f});
    case TypeCode::Float3: return Value::of_float3({0.f, 0.f, 0.f});
    case TypeCode::Float4: return Value::of_float4({0.f, 0.f, 0.f, 0.f});
    case TypeCode::Integer: return Value::of_int(0);
    case TypeCode::Integer2: return Value::of_int2({0, 0});
    case TypeCode::Integer3: return Value::of_int3({0, 0, 0});
    case TypeCode::Integer4: return Value::of_int4({0, 0, 0, 0});
    case TypeCode::Boolean: return Value::of_bool(false);
    case TypeCode::String: return Value::of_text("");
    // Float has no case of its own and lands here with the unknown codes, so every code yields a
    // value.
    default: return Value::of_float(0.f);
  }
}

void value_input_editor(tk::Ui& ui, const Node& node, AppShell& app) {
  tk::IdScope scope(ui, "value-input-editor");
  tk::label(ui, tr("Default value"));
  const auto it = node.params.find("default");
  Value working = it != node.params.end() ? it->second : Value::of_float(0.f);
  const std::uint32_t current = value_input_type_code(working);
  // Starts equal to the shown code; the list reports a choice by overwriting it, so only a
  // differing code counts as a change.
  std::uint32_t chosen = current;
  std::string_view shown;
  for (const ValueInputType& t : VALUE_INPUT_TYPES)
    if (t.code == current) shown = t.label;
  tk::ComboBox box;
  box.label = "Value type";
  box.selected_text = std::string(shown);
  box.id_salt = "value-type";
  box.show(ui, [&](tk::Ui& list) { value_type_options(list, chosen); });
  bool changed = false;
  if (chosen != current) {
    // Done before the fields are drawn, so the row below already gets the new type: from (1, 2) to
    // Integer it is handed 0.
    working = value_input_zero(chosen);
    changed = true;
  }
  // The compound assignment evaluates its right side even when the type has just changed; a
  // short-circuiting "or" would leave the fields undrawn in that frame.
  changed |= ui.horizontal_wrapped([&](tk::Ui& row) { return vector_value_editor(row, working); });
  if (!changed) return;
  JsonObject args;
  args.insert_or_assign("id", Json(static_cast<std::uint64_t>(node.id)));
  args.insert_or_assign("param", Json("default"));
  args.insert_or_assign("value", value_to_json_value(working));
  run_document_command(app, "graph.node.param", Json(std::move(args)));
}

}  // namespace olv::gui
