#pragma once
// Commands on how a node parameter of the active graph is driven: its own
// value, a parameter function, or a binding to an exposed graph input.
//
// Every command takes `id` (the node; default the most recently selected)
// and, except graph.node.reset where it is optional, `param` with `base`
// (true: `param` names a base parameter). Changes are undo steps of their
// own, never merged into a preceding drag.
//   graph.node.function       {remove?, mode? (empty|constant), value?, function?}
//                             -> {"target": ...} after a set, null after a remove
//   graph.node.bind           {input: exposed input id or null} -> null
//   graph.node.function.edit  {} -> {"target": ...} of the existing function
//   graph.node.parameterInfo  {} -> how the parameter is driven and its value
//   graph.node.reset          {param?} -> null
#include <expected>

#include "core/json.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

std::expected<Json, EngineError> handle_graph_node_function(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_node_bind(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_node_function_edit(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_node_parameter_info(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_node_reset(Session& session, const Json& args);

}  // namespace olv
