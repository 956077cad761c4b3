/*
 * Finds one node of the active graph by its id and replies with its record as indented JSON text,
 * leaving the session unchanged.
 */
#include "engine/commands/node_info_commands.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "core/document_json.hpp"
#include "engine/json_args.hpp"
#include "engine/session.hpp"

namespace olv {

std::string node_info_text(const Node& node) { return to_json_text(node, JsonStyle::Pretty); }

std::expected<Json, EngineError> handle_graph_node_info(Session& session, const Json& json) {
  auto args = read_arguments<NodeInfoArgs>("graph.node.info", json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::optional<std::uint64_t> id = args->id;
  if (!id) return std::unexpected(EngineError(command_error("graph.node.info", "id is required")));
  const PackageState& p = session.package;
  // The index is tested before use because it can lie past the end, as it does when the document
  // has no graphs.
  if (p.active_graph >= p.document.graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
  const Graph& graph = p.document.graphs[p.active_graph];
  // The 64-bit id is compared without being narrowed first, so a number too large for any node
  // matches nothing.
  for (const Node& node : graph.nodes)
    if (node.id == *id) {
      JsonObject reply;
      reply["text"] = Json(node_info_text(node));
      return Json(std::move(reply));
    }
  return std::unexpected(EngineError(GraphError::no_node(*id)));
}

}  // namespace olv
