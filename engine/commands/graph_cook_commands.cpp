/*
 * Cooks within the call and turns the resulting GraphEvaluation into a JSON reply. The handler
 * checks the arguments, picks one of three cooks (another graph, the active graph at full size,
 * the active graph at preview size) and hands the evaluation with its graph to cook_reply, which
 * makes one entry per evaluated node. The graph travels along because definition names are looked
 * up in it.
 */
#include "engine/commands/graph_cook_commands.hpp"

#include <cmath>
#include <optional>
#include <utility>
#include <variant>

namespace olv {

namespace {

constexpr std::string_view kCook = "graph.cook";

using command_helpers::no_graph;

// JSON has no NaN or infinity, so such a time becomes null.
Json time_ms(float ms) { return std::isfinite(ms) ? Json(static_cast<double>(ms)) : Json(); }

Json node_entry(NodeId id, const NodeResult& result, const Graph& graph) {
  JsonObject o;
  o.insert_or_assign("id", Json(id));
  const Node* node = graph.find_node(id);
  o.insert_or_assign("def", node != nullptr ? Json(node->def) : Json());
  o.insert_or_assign("ms", time_ms(result.cook_time_ms));
  o.insert_or_assign("cached", Json(result.from_cache));
  o.insert_or_assign("error", result.error ? Json(*result.error) : Json());
  // Stays null when the node has no outputs or its first output is not an Image; later outputs are
  // not looked at.
  Json size;
  if (result.outputs && !result.outputs->empty())
    if (const Image* image = std::get_if<Image>(&result.outputs->front()))
      size = Json(JsonArray{Json(image->width()), Json(image->height())});
  o.insert_or_assign("size", std::move(size));
  return Json(std::move(o));
}

Json cook_reply(const GraphEvaluation& cooked, const Graph& graph) {
  JsonArray nodes;
  nodes.reserve(cooked.nodes.size());
  for (const auto& [id, result] : cooked.nodes) nodes.push_back(node_entry(id, result, graph));
  JsonObject o;
  o.insert_or_assign("ms", time_ms(cooked.total_time_ms));
  o.insert_or_assign("nodes", Json(std::move(nodes)));
  return Json(std::move(o));
}

}  // namespace

std::expected<Json, EngineError> handle_graph_cook(Session& session, const Json& json) {
  auto args = read_arguments<GraphCookArgs>(kCook, json);
  if (!args) return std::unexpected(std::move(args.error()));
  const PackageDocument& document = std::as_const(session.package.document);
  const std::size_t active = session.package.active_graph;
  if (const Json* g = args->graph; g != nullptr && !g->is_null()) {
    const std::optional<std::uint64_t> index = g->as_u64();
    if (!index) return std::unexpected(EngineError(command_error(kCook, "`graph` is a graph index")));
    if (*index >= document.graphs.size()) return std::unexpected(no_graph(*index));
    if (document.graphs[*index].function)
      return std::unexpected(EngineError(command_error(kCook, "a Function Graph has no outputs to compute")));
    // An explicit index equal to the active one falls through, so `full` still decides the size:
    // with graph 1 active, {graph: 1} cooks at preview size and {graph: 0} at full size.
    if (*index != active) {
      const GraphEvaluation cooked = session.cook_graph_full_size(*index);
      return cook_reply(cooked, std::as_const(session.package.document).graphs[*index]);
    }
  }
  // With no graphs in the document no index is valid, so the active one is checked before it is
  // used.
  if (active >= document.graphs.size()) return std::unexpected(no_graph(active));
  if (args->full) {
    const GraphEvaluation cooked = session.cook_graph_full_size(active);
    return cook_reply(cooked, std::as_const(session.package.document).graphs[active]);
  }
  const GraphEvaluation& cooked = session.cook_active_graph();
  return cook_reply(cooked, std::as_const(session.package.document).graphs[active]);
}

}  // namespace olv
