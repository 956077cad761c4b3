#pragma once
// The preview state kept beside the document: the preview size cap, what the
// 2D view shows, the 3D scene, camera and shading switches, and a mesh file
// as the 3D view's custom scene. None of these commands changes a document:
// no undo step, no modified mark. Each replies with the resulting state, so
// {} reads it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/vector_types.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// ---- arguments
// A number finite as a 32-bit float (json_finite_f32); anything else reads
// as absent.
struct FiniteSettingArg {
  static ArgStatus take(const Json* value, std::optional<float>& out);
  template <class W>
  static void write(W& w, const std::optional<float>& v) {
    if (v) w.f32(*v);
    else w.null();
  }
};
// The orbit point: when given, exactly three numbers finite as 32-bit
// floats, else refused with "`target` is [x, y, z]".
struct OrbitTargetArg {
  static ArgStatus take(const Json* value, std::optional<Float3>& out);
  template <class W>
  static void write(W& w, const std::optional<Float3>& v) {
    if (!v) return w.null();
    w.begin_array();
    for (int k = 0; k < 3; ++k) w.f32((*v)[k]);
    w.end_array();
  }
};

// view.previewSize: the cap (a whole count; required).
struct PreviewSizeArgs {
  std::optional<std::uint64_t> size;
};
template <>
struct JsonRecord<PreviewSizeArgs> {
  static constexpr std::string_view name = "PreviewSizeArgs";
  static constexpr std::string_view summary = "caps node outputs while editing";
  static constexpr auto fields = std::tuple{
      arg_field<WholeCountArg>("size", &PreviewSizeArgs::size, ": 64..8192, or 0 for full size"),
  };
};

// view.2d: the node shown (whole count; its first port unless `port` is
// given), the switches and the channel (checked by the command).
struct View2dArgs {
  std::optional<std::uint64_t> node;
  std::optional<std::uint64_t> port;
  std::optional<bool> tiled;
  std::optional<std::string> channel;
  std::optional<bool> histogram;
};
template <>
struct JsonRecord<View2dArgs> {
  static constexpr std::string_view name = "View2dArgs";
  static constexpr auto fields = std::tuple{
      arg_field<WholeCountArg>("node", &View2dArgs::node, "?"),
      arg_field<WholeCountArg>("port", &View2dArgs::port, "?"),
      arg_field<BoolArg>("tiled", &View2dArgs::tiled, "?"),
      arg_field<TextArg>("channel", &View2dArgs::channel, "? (rgba|r|g|b|a)"),
      arg_field<BoolArg>("histogram", &View2dArgs::histogram, "?"),
  };
};

// view.3d: each setting given usably changes, clamped to its range; the
// scene and environment names are checked by the command.
struct View3dArgs {
  std::optional<std::string> scene;
  std::optional<float> tiling;
  std::optional<float> yaw;
  std::optional<float> pitch;
  std::optional<float> distance;
  std::optional<Float3> target;
  std::optional<std::string> environment;
  std::optional<float> envRotation;
  std::optional<float> exposure;
  std::optional<float> heightScale;
  std::optional<float> heightLevel;
  std::optional<bool> normalYFlip;
  std::optional<bool> axis;
  std::optional<bool> grid;
  std::optional<bool> transparency;
  std::optional<bool> alphaView;
};
template <>
struct JsonRecord<View3dArgs> {
  static constexpr std::string_view name = "View3dArgs";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("scene", &View3dArgs::scene,
                         "? (cube|cylinder|plane|sphere|material_ball|rounded_cube|torus)"),
      arg_field<FiniteSettingArg>("tiling", &View3dArgs::tiling, "?"),
      arg_field<FiniteSettingArg>("yaw", &View3dArgs::yaw, "?"),
      arg_field<FiniteSettingArg>("pitch", &View3dArgs::pitch, "?"),
      arg_field<FiniteSettingArg>("distance", &View3dArgs::distance, "?"),
      arg_field<OrbitTargetArg>("target", &View3dArgs::target,
                                "? ([x, y, z] orbit point in mesh radii from its center, within the pan limit "
                                "preference)"),
      arg_field<TextArg>("environment", &View3dArgs::environment, "? (studio|sunset|overcast|night)"),
      arg_field<FiniteSettingArg>("envRotation", &View3dArgs::envRotation, "?"),
      arg_field<FiniteSettingArg>("exposure", &View3dArgs::exposure, "?"),
      arg_field<FiniteSettingArg>("heightScale", &View3dArgs::heightScale, "? (displacement depth in mesh radii, 0..0.5)"),
      arg_field<FiniteSettingArg>("heightLevel", &View3dArgs::heightLevel,
                                  "? (height that stays on the surface, 0..1; 0 = rises out)"),
      arg_field<BoolArg>("normalYFlip", &View3dArgs::normalYFlip, "? (DirectX normal maps; default false/OpenGL)"),
      arg_field<BoolArg>("axis", &View3dArgs::axis, "?"),
      arg_field<BoolArg>("grid", &View3dArgs::grid, "?"),
      arg_field<BoolArg>("transparency", &View3dArgs::transparency, "? (see through where alpha < 1)"),
      arg_field<BoolArg>("alphaView", &View3dArgs::alphaView, "? (show the alpha channel)"),
  };
};

// view.3d.loadMesh: the mesh file (text; required).
struct LoadMeshArgs {
  std::optional<std::string> path;
};
template <>
struct JsonRecord<LoadMeshArgs> {
  static constexpr std::string_view name = "LoadMeshArgs";
  static constexpr std::string_view summary = "shows an OBJ, glTF or GLB mesh in the 3D view (scene \"custom\")";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("path", &LoadMeshArgs::path),
  };
};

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
