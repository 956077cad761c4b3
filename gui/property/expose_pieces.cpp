/*
 * Draws small controls for exposed graph inputs and turns a changed value into a queued command
 * instead of running it. The value editor hands back JSON, which is read against the current
 * value, put into an argument object and stamped by `queue_graph_command` with the document and
 * graph ids held in the pending list. The list of editor kinds comes from a table filled once at
 * start-up and indexed by value kind.
 */
#include "gui/property/expose_pieces.hpp"

#include "gui/i18n/i18n.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/property/parameter_value.hpp"
#include "gui/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace expose_pieces_detail {

std::array<std::span<const ParameterEditor>, kValueKindCount> editor_choice_table() {
  std::array<std::span<const ParameterEditor>, kValueKindCount> t{};
  for (std::size_t k = 0; k < kValueKindCount; ++k) t[k] = allowed_parameter_editors(static_cast<ValueKind>(k));
  return t;
}

}  // namespace expose_pieces_detail

// Filled during static initialisation, so initialisers in other source files cannot count on it.
// The spans own nothing: the arrays behind them must outlive the table.
const std::array<std::span<const ParameterEditor>, kValueKindCount> EDITOR_CHOICES =
    expose_pieces_detail::editor_choice_table();

void queue_graph_command(PendingGraphCommands& pending, std::string_view id, Json args) {
  if (!args.is_object()) args = Json(JsonObject());
  // Overwrites a "document" or "graph" the caller put in, so the pending list decides the target.
  args.if_object()->insert_or_assign("document", Json(pending.document));
  args.if_object()->insert_or_assign("graph", Json(pending.graph));
  pending.commands.push_back({std::string(id), std::move(args)});
}

std::string_view editor_kind_label(ParameterEditor kind) {
  switch (kind) {
    case ParameterEditor::Slider: return "Slider";
    case ParameterEditor::Input: return "Input field";
    case ParameterEditor::Color: return "Color";
    case ParameterEditor::Dropdown: return "Drop down list";
    case ParameterEditor::Toggle: return "Toggle";
    case ParameterEditor::Text: return "Text";
  }
  return "";
}

void expose_dialog_close_button(tk::Ui& ui, bool& close) {
  const tk::Response r = gui::icon_button(ui, kCloseGlyph, tr("Close expose parameter"), 20.f, false);
  if (r.primary_clicked()) close = true;
}

void editor_kind_choices(tk::Ui& ui, ValueKind value_kind, ParameterEditor shown, ParameterEditor& chosen) {
  for (ParameterEditor kind : EDITOR_CHOICES[static_cast<std::size_t>(value_kind)]) {
    tk::IdScope scope(ui, static_cast<std::uint64_t>(kind));
    if (tk::selectable_label(ui, kind == shown, tr(editor_kind_label(kind))).primary_clicked()) chosen = kind;
  }
}

void exposed_input_value_editor(tk::Ui& ui, const ExposedParameter& input, const Value& current,
                                PendingGraphCommands& pending) {
  std::optional<Json> changed = edit_parameter_value(ui, input, current);
  if (!changed) return;
  // The list sends whole values, {"t", "v"}, whatever form the editor gave.
  std::optional<Value> value = Value::from_json_arg(current, *changed);
  JsonObject args;
  args.insert_or_assign("id", Json(input.id));
  // JSON that does not read as a value is sent as the editor gave it.
  args.insert_or_assign("value", value ? value_to_json_value(*value) : *changed);
  queue_graph_command(pending, "graph.exposed.set", Json(std::move(args)));
}

}  // namespace olv::gui
