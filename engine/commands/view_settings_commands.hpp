#pragma once
// The preview state kept beside the document: the preview size cap, what the
// 2D view shows, the 3D scene, camera and shading switches, and a mesh file
// as the 3D view's custom scene. None of these commands changes a document:
// no undo step, no modified mark. Each replies with the resulting state, so
// {} reads it.
#include <expected>

#include "core/json.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// {size}: 0 cooks at full size, else 64 .. 8192 -> {"previewSize": n or null}.
std::expected<Json, EngineError> handle_view_preview_size(Session& session, const Json& args);
// {node?, port?, tiled?, channel?, histogram?} -> the 2D view state.
std::expected<Json, EngineError> handle_view_2d(Session& session, const Json& args);
// {scene?, environment?, tiling?, yaw?, pitch?, distance?, target?,
// envRotation?, exposure?, heightScale?, heightLevel?, normalYFlip?, axis?,
// grid?, transparency?, alphaView?} -> the 3D view state.
std::expected<Json, EngineError> handle_view_3d(Session& session, const Json& args);
// {path} -> {"name": file name, "triangles": count}.
std::expected<Json, EngineError> handle_view_3d_load_mesh(Session& session, const Json& args);

}  // namespace olv
