#pragma once
// Node selection of the active graph's node canvas. (On a function or FX-map
// canvas the dispatcher routes these commands to engine/commands/canvas_selection_commands.hpp.)
//
//   "edit.selectAll"          {} -> {"selected": n}  every node, in graph order
//   "edit.selectNone"         {} -> null             also clears the selected annotation
//   "graph.selectUpstream"    {ids? | id?} -> {"selected": n}  the targets and what feeds them
//   "graph.selectDownstream"  {ids? | id?} -> {"selected": n}  the targets and what they feed
#include <expected>

#include "core/json.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

std::expected<Json, EngineError> handle_edit_select_all(Session& session, const Json& args);
std::expected<Json, EngineError> handle_edit_select_none(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_select_upstream(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_select_downstream(Session& session, const Json& args);

}  // namespace olv
