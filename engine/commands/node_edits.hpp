#pragma once
// Edits of existing nodes of the active graph, each one undo step, each
// replying null:
//
//   "graph.node.move"     {ids? | id?, by: [dx, dy] | to: [x, y], snapToGrid?}   "Move nodes"
//   "graph.node.rename"   {id?, label?}  (trimmed; absent clears)                 "Rename node"
//   "graph.node.disable"  {ids? | id?, disabled?}  (absent toggles each node)     "Disable nodes"
//   "graph.node.param"    {id?, param, value}                                     "Set parameter"
//   "graph.node.base"     {id?, param, value?, inheritance?}                      "Set base parameter"
//                         or the several-field form {id?, sizeMode?, size?,
//                         format?, seed?, tiling?, tilingMode?, pixelRatio?,
//                         pixelRatioMode?}                                       "Set base parameters"
//
// With "merge": true, repeated "graph.node.param" calls on one parameter
// (merge key "param:{node}:{param}") and "graph.node.base" calls on one base
// parameter ("base:{node}:{param}", or "base:{node}" for the several-field
// form) become one undo step.
#include <expected>

#include "core/json.hpp"
#include "engine/command_error.hpp"
#include "engine/session.hpp"

namespace olv {

std::expected<Json, EngineError> handle_node_move(Session& session, const Json& args);
std::expected<Json, EngineError> handle_node_rename(Session& session, const Json& args);
std::expected<Json, EngineError> handle_node_disable(Session& session, const Json& args);
std::expected<Json, EngineError> handle_node_param(Session& session, const Json& args);
std::expected<Json, EngineError> handle_node_base(Session& session, const Json& args);

}  // namespace olv
