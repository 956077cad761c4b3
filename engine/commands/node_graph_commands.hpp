#pragma once
// Commands on what a node of the active graph holds besides its parameters:
// the whole function graphs of the graph and its nodes, the typed value
// inputs of a node, and the graph a selected node lets the user edit.
//   graph.function.set     {function, target?} -> {} (one undo step, never
//                          merged; the target must already hold a function)
//   graph.node.value_input {id?, name, type?, remove?} -> null
//   graph.node.edit        {} -> the selected node's editable graph
#include <expected>
#include <string>

#include "core/json.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// The graph the newest selected node lets the user edit, with keys in
// sorted order: {"kind": "function", "node", "parameter": "function"} for a
// pixel or value processor, {"kind": "pattern", "node", "parameter":
// "pattern"} for an FX-map, {"document", "graph", "kind": "graph", "node",
// "path"} for a graph instance. Else why not ("select a node with an
// editable graph", "the referenced graph is missing", "the selected node has
// no editable graph", ...).
std::expected<Json, std::string> resolve_node_edit_target(const Session& session);

std::expected<Json, EngineError> handle_graph_function_set(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_node_value_input(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_node_edit(Session& session, const Json& args);

}  // namespace olv
