/*
 * Turns a picked or dropped library entry into a document command, then moves the editor's
 * selection to the node named in the reply. Both public functions look at the shell's function
 * editor target first: without one, no ids are offered and no command is sent. The new node's id
 * is known only from the reply, so the selection is changed last.
 */
#include "gui/function/function_library.hpp"
#include "gui/function/function_edits.hpp"

#include <array>

#include "core/json_record.hpp"
#include "engine/edit_records.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/panels.hpp"
#include "nodes/function/operations.hpp"

namespace olv::gui {

namespace function_library_detail {

// The loop stops at the shorter of the array and the table: a shorter table would leave empty ids
// at the end, a longer one would be cut off.
std::array<std::string_view, function_operation_count> operation_ids() {
  std::array<std::string_view, function_operation_count> ids{};
  const auto ops = function_operations();
  for (std::size_t k = 0; k < ids.size() && k < ops.size(); ++k) ids[k] = ops[k].id;
  return ids;
}

void select_added(EditorSelections& selections, std::vector<SelectedWire>* wires, std::uint32_t id) {
  selections.function_nodes.assign(1, id);
  selections.function_single = id;
  if (wires != nullptr) wires->clear();
}

}  // namespace function_library_detail

std::span<const std::string_view> function_library_ids(const AppShell& app) {
  // Built on the first call and kept until the program ends, so the returned span stays valid
  // after the call.
  static const auto ids = function_library_detail::operation_ids();
  if (!app.function_editor_target) return {};
  return ids;
}

void add_function_entry(AppShell& app, EditorSelections& selections, const FunctionAddEntry& entry, vrell::tk::Vec2 at,
                        std::vector<SelectedWire>* wires) {
  using namespace function_library_detail;
  if (!app.function_editor_target) return;
  const Json target = function_graph_target_to_json_value(*app.function_editor_target);
  std::optional<Json> reply;
  if (const auto* op = std::get_if<FunctionAddEntry::Operation>(&entry.value)) {
    // The keys of both commands stand in alphabetical order, as from_sorted_entries expects by its
    // name; a new key belongs at its sorted place.
    FunctionEdit edit{FunctionEdit::Add{op->op, Float2{at.x, at.y}, app.ui.prefs.snap_to_grid}};
    reply = run_document_command(app, "graph.function.edit",
                                 Json(JsonObject::from_sorted_entries({
                                     {"edit", to_json(edit)},
                                     {"merge", Json(false)},
                                     {"target", target},
                                 })));
  } else {
    const auto& fn = std::get<FunctionAddEntry::LibraryFunction>(entry.value);
    reply = run_document_command(app, "library.function.add",
                                 Json(JsonObject::from_sorted_entries({
                                     {"at", point_json(at)},
                                     {"function", target},
                                     {"graph", Json(fn.graph)},
                                     {"package", Json(fn.package)},
                                     {"snapToGrid", Json(app.ui.prefs.snap_to_grid)},
                                 })));
  }
  if (!reply) return;
  if (auto id = reply_node_id(*reply)) select_added(selections, wires, *id);
}

}  // namespace olv::gui
