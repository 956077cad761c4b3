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
#include <optional>
#include <string>

#include "core/json.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// The graph (a JSON integer index, or a path or name; default the active
// graph), the node (a whole number; default the selected one) and its output
// (an index or identifier; default the first) to show in a channel; reset
// (only the JSON true) drops the other channels first. The values are
// checked by the command.
struct View3dAssignArgs {
  const Json* graph = nullptr;
  const Json* node = nullptr;
  const Json* port = nullptr;
  std::optional<std::string> channel;
  bool reset = false;
};
template <>
struct JsonRecord<View3dAssignArgs> {
  static constexpr std::string_view name = "View3dAssignArgs";
  static constexpr auto fields = std::tuple{
      arg_field<ArgJson>("graph", &View3dAssignArgs::graph, "?: index or name"),
      arg_field<ArgJson>("node", &View3dAssignArgs::node, "?: selected node"),
      arg_field<ArgJson>("port", &View3dAssignArgs::port, "?: index or identifier"),
      arg_field<TextArg>("channel", &View3dAssignArgs::channel,
                         ": baseColor|normal|roughness|metallic|height|ambientOcclusion|emissive|opacity"),
      arg_field<TrueFlagArg>("reset", &View3dAssignArgs::reset, "?: bool"),
  };
};

struct View3dOutputsArgs {
  const Json* graph = nullptr;
  bool reset = false;
};
template <>
struct JsonRecord<View3dOutputsArgs> {
  static constexpr std::string_view name = "View3dOutputsArgs";
  static constexpr std::string_view summary = "shows the graph's outputs on the 3D mesh";
  static constexpr auto fields = std::tuple{
      arg_field<ArgJson>("graph", &View3dOutputsArgs::graph, "?: index or name"),
      arg_field<TrueFlagArg>("reset", &View3dOutputsArgs::reset, "?: bool"),
  };
};

struct View3dClearArgs {};
template <>
struct JsonRecord<View3dClearArgs> {
  static constexpr std::string_view name = "View3dClearArgs";
  static constexpr std::string_view summary = "shows no outputs on the 3D mesh";
  static constexpr auto fields = std::tuple{};
};

struct View3dResetArgs {};
template <>
struct JsonRecord<View3dResetArgs> {
  static constexpr std::string_view name = "View3dResetArgs";
  static constexpr std::string_view summary = "puts the 3D view back to its default scene and camera";
  static constexpr auto fields = std::tuple{};
};

std::expected<Json, EngineError> handle_view_3d_assign(Session& session, const Json& args);
std::expected<Json, EngineError> handle_view_3d_outputs(Session& session, const Json& args);
std::expected<Json, EngineError> handle_view_3d_clear(Session& session, const Json& args);
std::expected<Json, EngineError> handle_view_3d_reset(Session& session, const Json& args);

}  // namespace olv
