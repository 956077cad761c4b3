#pragma once
// graph.node.add: places one node of the node catalogue in the active graph.
#include <expected>

#include "core/json.hpp"
#include "engine/command_error.hpp"
#include "engine/session.hpp"

namespace olv {

// {def, params?, at?, snapToGrid?, label?, connectFrom? {node, port?}}: one
// undo step "Add node" that adds the node, sets its label and parameters,
// wires it from connectFrom's output into its first compatible input and
// selects only it. {"id": new node id}.
std::expected<Json, EngineError> handle_graph_node_add(Session& session, const Json& args);

}  // namespace olv
