/*
 * Lists a node's value inputs with a remove button each and ends with the menu that adds another.
 * Removing and adding both go out as the same document command, told apart by the arguments.
 */
#include "gui/property/value_inputs.hpp"

#include <bit>
#include <string>

#include "eval/ports.hpp"
#include "gui/property/value_input_menus.hpp"
#include "gui/shell/dispatch.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

std::string_view value_type_name(std::uint32_t code) {
  // Zero has no lowest bit: countr_zero would give 32, and shifting a 32-bit one by that much is
  // undefined.
  if (code == 0) return {};
  // For a code of 768 (512 + 256) this gives 256, so the name is "Float".
  const std::uint32_t lowest = 1u << std::countr_zero(code);
  for (const ValueInputType& t : VALUE_INPUT_TYPES)
    if (t.code == lowest) return t.label;
  return {};
}

void value_input_row(tk::Ui& ui, std::string_view input, std::uint32_t code, AppShell& app, NodeId node) {
  ui.horizontal([&](tk::Ui& row) {
    tk::label(row, input_label_from_identifier(input));
    tk::label(row, value_type_name(code));
    // The rows share the button text "Remove"; the input's id as scope keeps their buttons apart.
    if (!row.with_id(input, [](tk::Ui& u) { return tk::button(u, "Remove"); }).primary_clicked()) return;
    JsonObject args;
    args.insert_or_assign("id", Json(static_cast<std::uint64_t>(node)));
    args.insert_or_assign("name", Json(input));
    args.insert_or_assign("remove", Json(true));
    run_document_command(app, "graph.node.value_input", Json(std::move(args)));
  });
}

void value_inputs_section(const Node& node, AppShell& app, tk::Ui& ui) {
  for (const auto& [input, code] : node.inputValues) value_input_row(ui, input, code, app, node.id);
  tk::menu_button(ui, "Add value input", [&](tk::Ui& menu) { add_value_input_menu_contents(menu, node, app); });
}

}  // namespace olv::gui
