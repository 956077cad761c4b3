#pragma once
// The values behind the system variables that no node sets: the session's
// host values ($time, $uvtile, $normalformat) and the evaluation context
// stored in the active material graph ($physicalsize, $pixelratio,
// $tiling). Both commands take optional keys only; {} reads.
#include <expected>

#include "core/json.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// {timeSeconds?, uvTile?, normalFormat?} -> {"normalFormat", "timeSeconds",
// "uvTile"}. Session state: no undo step, no modified mark; a change makes
// the active package cook again.
std::expected<Json, EngineError> handle_session_environment(Session& session, const Json& args);
// {physicalSize?, pixelRatio?, tiling?} -> {"physicalSize", "pixelRatio",
// "tiling"}. A change is one undo step "Graph evaluation context".
std::expected<Json, EngineError> handle_graph_context(Session& session, const Json& args);

}  // namespace olv
