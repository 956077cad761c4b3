/*
 * Gathers the options of one render, 2D and 3D together in a flat record. Nothing here ties an
 * option to its view; the "2D:" and "3D:" prefixes in the descriptions tell the client which ones
 * apply.
 */
#pragma once
// A headless render.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct RenderParams {
  std::optional<std::string> view;
  // The range is given only in the description; the schema itself states "minimum" 0 and no
  // maximum.
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<float> yaw;
  std::optional<float> pitch;
  std::optional<std::string> scene;
  // Node ids are 64-bit, as in ConnectParams, while the port is a 32-bit index rather than a port
  // id string.
  std::optional<std::uint64_t> node;
  std::optional<std::uint32_t> port;
  // Three states: absent is omitted on writing, while an explicit false is written.
  std::optional<bool> full;
  std::optional<float> tiling;
  std::optional<bool> hq;
  std::optional<float> displacement;
};

template <>
struct JsonRecord<RenderParams> {
  static constexpr std::string_view name = "RenderParams";
  // Every field is optional, so the schema has no "required" member and missing arguments read as
  // an empty record. Fields without a description, height and pitch, publish only type and format.
  static constexpr auto fields = std::tuple{
      param_field("view", &RenderParams::view, "`3d` (default: the material on the 3D view's scene) or `2d` (a node's output)"),
      param_field("width", &RenderParams::width, "Pixels, 16..2048"),
      param_field("height", &RenderParams::height),
      param_field("yaw", &RenderParams::yaw, "Camera yaw/pitch in degrees for this render only"),
      param_field("pitch", &RenderParams::pitch),
      param_field("scene", &RenderParams::scene, "3D scene: rounded_cube, cube, sphere, cylinder, plane, torus, material_ball"),
      param_field("node", &RenderParams::node, "2D: the node to show (default: the 2D view's node, else the first output)"),
      param_field("port", &RenderParams::port, "2D: the output port index"),
      param_field("full", &RenderParams::full, "Cook at the full graph size instead of the preview size"),
      param_field("tiling", &RenderParams::tiling, "3D: UV repeats of the material on the scene for this render only"),
      param_field("hq", &RenderParams::hq, "3D beauty render: real displacement from the height output, ambient occlusion and a shadowed key light (slower)"),
      param_field("displacement", &RenderParams::displacement, "With `hq`: displacement depth in scene radii (default 0.04)"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, RenderParams);

}  // namespace olv
