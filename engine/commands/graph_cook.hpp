#pragma once
// graph.cook: cooks a graph of the active package inside the command.
#include <expected>

#include "core/json.hpp"
#include "engine/command_error.hpp"
#include "engine/session.hpp"

namespace olv {

// {graph?: index or null, full?: bool}. The active graph cooks at the preview
// size (becoming the session's latest result) or, with "full": true, at full
// size; another graph always cooks at full size. Replies {"ms": total,
// "nodes": [{"cached", "def", "error", "id", "ms", "size"}]} ascending by
// node id; non-finite times are null. Records no undo step.
std::expected<Json, EngineError> handle_graph_cook(Session& session, const Json& args);

}  // namespace olv
