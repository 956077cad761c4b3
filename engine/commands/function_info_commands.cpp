/*
 * Answers two read-only queries about a node in a function graph. Both handlers start from the
 * same argument reader, which yields a target and a node id, and then ask the session; one formats
 * the node it finds as indented JSON text, the other returns the session's list of variables.
 */
#include "engine/commands/function_info_commands.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "core/graph_json.hpp"
#include "engine/canvas_records.hpp"
#include "engine/json_args.hpp"
#include "engine/reply_records.hpp"
#include "engine/session.hpp"
#include "nodes/function/graph.hpp"

namespace olv {

namespace {

constexpr std::string_view kNodeInfo = "graph.function.node.info";
constexpr std::string_view kVariables = "graph.function.variables";

using command_helpers::fail;

struct NodeQuery {
  FunctionGraphTarget target;
  std::uint32_t id = 0;
};

// The target first (absent: the active graph's own body; present, null
// included: read as a FunctionGraphTarget), then the id, a JSON unsigned
// integer below 2^32.
std::expected<NodeQuery, EngineError> read_query(std::string_view command, const Json& json) {
  // Starts from the active graph's own body, which stays in place when no target is given.
  NodeQuery q{FunctionGraphTarget{FunctionGraphTarget::Graph{}}, 0};
  auto args = read_arguments<FunctionNodeQueryArgs>(command, json);
  if (!args) return std::unexpected(std::move(args.error()));
  if (args->target) q.target = std::move(*args->target);
  // Ids of the wrong type or out of range arrive here as absent: 4294967295 is accepted,
  // 4294967296 is refused. Zero counts as a given id.
  if (!args->id) return fail(command, "id must be a function node id");
  q.id = *args->id;
  return q;
}

}  // namespace

std::expected<Json, EngineError> handle_graph_function_node_info(Session& session, const Json& args) {
  auto query = read_query(kNodeInfo, args);
  if (!query) return std::unexpected(std::move(query.error()));
  auto graph = session.function_target_graph(query->target);
  if (!graph) return std::unexpected(std::move(graph.error()));
  const FunctionGraph& fg = **graph;
  const FunctionNode* node = nullptr;
  for (const FunctionNode& n : fg.nodes)
    if (n.id == query->id) {
      node = &n;
      break;
    }
  if (node == nullptr) return fail(kNodeInfo, "missing function node");

  JsonObject info;
  info["label"] = Json(function_node::label(*node));
  info["node"] = to_json(*node);
  // Compares addresses, so `node` must point into the same graph object that is passed to
  // output_node; a node from a copy would never match.
  info["output"] = Json(function_graph::output_node(fg) == node);
  info["target"] = to_json(query->target);
  JsonObject reply;
  // The description is serialised into a single string, so the caller receives text and not a
  // nested object.
  reply["text"] = Json(json_text(Json(std::move(info)), JsonStyle::Pretty));
  return Json(std::move(reply));
}

std::expected<Json, EngineError> handle_graph_function_variables(Session& session, const Json& args) {
  auto query = read_query(kVariables, args);
  if (!query) return std::unexpected(std::move(query.error()));
  // The node is not looked up here; the session gets the id as read, and its error is passed on
  // unchanged.
  auto variables = session.function_variables(query->target, query->id);
  if (!variables) return std::unexpected(std::move(variables.error()));
  JsonObject reply;
  reply["variables"] = to_json(*variables);
  return Json(std::move(reply));
}

}  // namespace olv
