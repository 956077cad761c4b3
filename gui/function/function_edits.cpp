/*
 * Bridges the function editor's state and the engine. The edited function is named as an engine
 * target, the target is resolved to a graph, and edits go out as commands built from that target.
 * The target is worked out from the state on each call instead of being stored, so it follows the
 * node and kind the state holds now. A node id in a command's reply flows back into the editor's
 * selection.
 */
#include "gui/function/function_edits.hpp"

#include "engine/canvas_records.hpp"
#include "engine/session.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/shell/dispatch.hpp"

namespace olv::gui {

namespace function_edits_detail {

Json node_id_array(const std::vector<std::uint32_t>& ids) {
  JsonArray out;
  for (std::uint32_t id : ids) out.push_back(Json(static_cast<std::uint64_t>(id)));
  return Json(std::move(out));
}

}  // namespace function_edits_detail

std::optional<FunctionGraphTarget> function_editor_target(const FunctionEditorState& state) {
  using K = FunctionTargetKind;
  using T = FunctionGraphTarget;
  // The graph's own function is not bound to a node, so this case comes before the node check; the
  // other kinds yield no target without a node.
  if (std::holds_alternative<K::Graph>(state.target.kind)) return T{T::Graph{}};
  if (!state.node) return std::nullopt;
  const NodeId node = *state.node;
  return std::visit(
      [&](const auto& k) -> std::optional<T> {
        using V = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<V, K::Parameter>) return T{T::Parameter{node, k.parameter}};
        else if constexpr (std::is_same_v<V, K::Dynamic>) return T{T::Dynamic{node, k.parameter}};
        else if constexpr (std::is_same_v<V, K::Base>) return T{T::Base{node, k.parameter}};
        else if constexpr (std::is_same_v<V, K::Pattern>) return T{T::Pattern{node, k.node, k.parameter}};
        else return T{T::Graph{}};
      },
      state.target.kind);
}

const FunctionGraph* resolve_function_target(const FunctionEditorState& state, const AppShell& app) {
  // The state's node id belongs to the graph the editor was opened on, so it must not be looked up
  // while another graph is active.
  if (state.graph != app.session.package.active_graph) return nullptr;
  const std::optional<FunctionGraphTarget> target = function_editor_target(state);
  if (!target) return nullptr;
  auto graph = app.session.function_target_graph(*target);
  return graph ? *graph : nullptr;
}

std::optional<std::uint32_t> reply_node_id(const Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  const Json* id = reply.get("id");
  if (id == nullptr) return std::nullopt;
  const std::optional<std::uint64_t> n = id->as_u64();
  // Checked before the cast, which would wrap: 4294967296 would become 0 and select an unrelated
  // node.
  if (!n || *n > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

void run_function_edit(FunctionEditorState& state, AppShell& app, FunctionEdit edit, bool merge) {
  const std::optional<FunctionGraphTarget> target = function_editor_target(state);
  // Both checks run before any arguments are built, so a stale editor sends no command and keeps
  // its selection.
  if (!target || resolve_function_target(state, app) == nullptr) return;
  JsonObject args;
  args.insert_or_assign("target", function_graph_target_to_json_value(*target));
  args.insert_or_assign("edit", to_json(edit));
  args.insert_or_assign("merge", Json(merge));
  const std::optional<Json> reply = run_document_command(app, "graph.function.edit", Json(std::move(args)));
  if (!reply) return;
  const std::optional<std::uint32_t> id = reply_node_id(*reply);
  if (!id) return;
  state.selection = {*id};
  state.selected_links.clear();
  if (std::holds_alternative<FunctionTargetKind::Graph>(state.target.kind)) {
    // The function graph is the active graph itself: its node selection
    // is the session's.
    app.session.package.selection = {static_cast<NodeId>(*id)};
    app.session.package.selected_annotation.reset();
  }
}

Json editor_action_arguments(const FunctionEditorState& state, std::string_view action) {
  const std::optional<FunctionGraphTarget> target = function_editor_target(state);
  JsonObject args;
  args.insert_or_assign("graph", Json(static_cast<std::uint64_t>(state.graph)));
  args.insert_or_assign("function", target ? function_graph_target_to_json_value(*target) : Json());
  // These two actions do not depend on what is selected now, so they get an empty list instead of
  // the current ids.
  const bool no_ids = action == "edit.selectAll" || action == "edit.selectNone";
  args.insert_or_assign("ids", no_ids ? Json(JsonArray()) : function_edits_detail::node_id_array(state.selection));
  args.insert_or_assign("at", json_float2(state.menu_position[0], state.menu_position[1]));
  return Json(std::move(args));
}

}  // namespace olv::gui
