#pragma once
// The 3D view's material (which node output feeds which preview channel) and
// its scene settings. Session state only: no undo step, the package is not
// marked modified.
//
//   "view.3d.assign"  {channel, graph?, node?, port?, reset?} -> the assignment
//   "view.3d.outputs" {graph?, reset?}                         -> the assignment
//   "view.3d.clear"   {} -> null   no graph, no channels; a cook is due
//   "view.3d.reset"   {} -> null   the scene and camera back to their defaults
//
// The assignment is written as {"channels": {name: {graph, node, port}},
// "graph": index or null}. Channels are named baseColor (also "diffuse"),
// normal, roughness, metallic, height, ambientOcclusion, emissive and
// opacity, ASCII case ignored. Every check runs before anything changes.
#include <expected>

#include "core/json.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

std::expected<Json, EngineError> handle_view_3d_assign(Session& session, const Json& args);
std::expected<Json, EngineError> handle_view_3d_outputs(Session& session, const Json& args);
std::expected<Json, EngineError> handle_view_3d_clear(Session& session, const Json& args);
std::expected<Json, EngineError> handle_view_3d_reset(Session& session, const Json& args);

}  // namespace olv
