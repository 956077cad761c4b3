/*
 * Resolves the pattern an FX-map node shows and sends edits to it as commands. `run_pattern_edit`
 * uses `fxmap_pattern_value` only as a check, then lets the reply decide the selection.
 */
#include "gui/graph/pattern_edits.hpp"

#include "engine/session.hpp"
#include "gui/function/function_edits.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/widgets/shared_helpers.hpp"
#include "nodes/catalogue.hpp"

namespace olv::gui {

const PatternGraph* fxmap_pattern_value(NodeId node, std::size_t graph, const AppShell& app) {
  const PackageState& package = app.session.package;
  // The bounds test still matters when the index is the active one: with no graphs, index 0 is
  // refused.
  if (graph != package.active_graph || graph >= package.document.graphs.size()) return nullptr;
  const Node* n = package.document.graphs[graph].find_node(node);
  if (n == nullptr || n->def != "fx_map") return nullptr;
  const NodeDefinition* def = node_definition(n->def);
  if (def == nullptr) return nullptr;
  const Value* value = nullptr;
  // A stored value hides the default even when it is of another kind.
  if (auto it = n->params.find("pattern"); it != n->params.end()) value = &it->second;
  else if (const ParameterDefinition* p = def->parameter("pattern")) value = &p->default_value;
  if (value == nullptr) return &empty_pattern_graph();
  return value->as_pattern_graph();
}

void run_pattern_edit(PatternEditorState& state, AppShell& app, PatternEdit edit, bool merge) {
  if (fxmap_pattern_value(state.node, state.graph, app) == nullptr) return;
  JsonObject args;
  args.insert_or_assign("id", Json(static_cast<std::uint64_t>(state.node)));
  args.insert_or_assign("edit", to_json(edit));
  args.insert_or_assign("merge", Json(merge));
  const std::optional<Json> reply = run_document_command(app, "graph.pattern.edit", Json(std::move(args)));
  if (!reply) return;
  // A reply without a node id leaves both selections as they were.
  if (const std::optional<std::uint32_t> id = reply_node_id(*reply)) {
    state.selection = {*id};
    state.selected_links.clear();
  }
}

}  // namespace olv::gui
