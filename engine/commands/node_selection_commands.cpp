/*
 * Replaces or clears the selection kept in the session's package, outside any edit transaction.
 * The two linked-node commands share one helper and differ only in a direction flag.
 */
#include "engine/commands/node_selection_commands.hpp"

#include <string>
#include <utility>

#include "engine/commands/graph_commands.hpp"
#include "engine/session.hpp"

namespace olv {

std::expected<Json, EngineError> handle_edit_select_all(Session& session, const Json&) {
  const auto& graphs = std::as_const(session.package.document).graphs;
  const std::size_t index = session.package.active_graph;
  if (index >= graphs.size()) return std::unexpected(EngineError(GraphError::no_graph(std::to_string(index))));
  std::vector<NodeId> ids;
  ids.reserve(graphs[index].nodes.size());
  for (const Node& node : graphs[index].nodes) ids.push_back(node.id);
  // Counted before the move below, after which the contents of ids can no longer be relied on.
  const std::size_t count = ids.size();
  session.package.selection = std::move(ids);
  JsonObject o;
  o.insert_or_assign("selected", Json(static_cast<std::uint64_t>(count)));
  return Json(std::move(o));
}

// The active graph is not looked up, so this succeeds even when there is none.
std::expected<Json, EngineError> handle_edit_select_none(Session& session, const Json&) {
  session.package.selection.clear();
  session.package.selected_annotation.reset();
  return Json();
}

std::expected<Json, EngineError> handle_graph_select_upstream(Session& session, const Json& args) {
  // True follows the links towards the inputs, false towards the outputs.
  return select_linked_nodes(session, args, true);
}

std::expected<Json, EngineError> handle_graph_select_downstream(Session& session, const Json& args) {
  return select_linked_nodes(session, args, false);
}

}  // namespace olv
