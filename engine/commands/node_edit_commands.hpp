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
#include "engine/commands/node_arguments.hpp"
#include "engine/command_args.hpp"
#include "engine/session.hpp"

namespace olv {

struct NodeMoveArgs {
  const Json* ids = nullptr;
  std::optional<Float2> to;
  std::optional<Float2> by;
  bool snapToGrid = false;
  const Json* merge = nullptr;
};
template <>
struct JsonRecord<NodeMoveArgs> {
  static constexpr std::string_view name = "NodeMoveArgs";
  static constexpr std::string_view summary = "moves nodes";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdsArg>("ids", &NodeMoveArgs::ids, "?"),
      arg_field<PointArg>("to", &NodeMoveArgs::to, "?: [x, y]"),
      arg_field<PointArg>("by", &NodeMoveArgs::by, "?: [dx, dy]"),
      arg_field<SwitchArg>("snapToGrid", &NodeMoveArgs::snapToGrid, "?"),
      arg_field<MergeArg>("merge", &NodeMoveArgs::merge, "?"),
  };
};

// The label is trimmed; anything but text clears it.
struct NodeRenameArgs {
  const Json* id = nullptr;
  std::optional<std::string> label;
};
template <>
struct JsonRecord<NodeRenameArgs> {
  static constexpr std::string_view name = "NodeRenameArgs";
  static constexpr std::string_view summary = "sets a node's label";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdArg>("id", &NodeRenameArgs::id, "?"),
      arg_field<TextArg>("label", &NodeRenameArgs::label),
  };
};

// Without a boolean "disabled" each node is toggled.
struct NodeDisableArgs {
  const Json* ids = nullptr;
  std::optional<bool> disabled;
};
template <>
struct JsonRecord<NodeDisableArgs> {
  static constexpr std::string_view name = "NodeDisableArgs";
  static constexpr std::string_view summary = "turns nodes off or on";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdsArg>("ids", &NodeDisableArgs::ids, "?"),
      arg_field<BoolArg>("disabled", &NodeDisableArgs::disabled, "?: bool"),
  };
};

// The value is read against the parameter's kind.
struct NodeParamArgs {
  const Json* id = nullptr;
  std::optional<std::string> param;
  const Json* value = nullptr;
};
template <>
struct JsonRecord<NodeParamArgs> {
  static constexpr std::string_view name = "NodeParamArgs";
  static constexpr std::string_view summary = "(number, [x, y], \"#rrggbb\", enum index, or {t, v})";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdArg>("id", &NodeParamArgs::id, "?"),
      arg_field<TextArg>("param", &NodeParamArgs::param),
      arg_field<ArgJson>("value", &NodeParamArgs::value),
  };
};

// One base parameter by its key (the current form), or the fields of the
// several-field form; each value is checked by the command.
struct NodeBaseArgs {
  const Json* id = nullptr;
  std::optional<std::string> param;
  const Json* value = nullptr;
  const Json* inheritance = nullptr;
  const Json* sizeMode = nullptr;
  const Json* size = nullptr;
  const Json* format = nullptr;
  const Json* seed = nullptr;
  const Json* tiling = nullptr;
  const Json* pixelRatio = nullptr;
  const Json* tilingMode = nullptr;
  const Json* pixelRatioMode = nullptr;
};
template <>
struct JsonRecord<NodeBaseArgs> {
  static constexpr std::string_view name = "NodeBaseArgs";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdArg>("id", &NodeBaseArgs::id, "?"),
      arg_field<TextArg>("param", &NodeBaseArgs::param, "?: outputsize|format|pixelsize|pixelratio|tiling|randomseed"),
      arg_field<ArgJson>("value", &NodeBaseArgs::value, "?"),
      arg_field<ArgJson>("inheritance", &NodeBaseArgs::inheritance, "?: relativeToInput|relativeToParent|absolute"),
      arg_field<ArgJson>("sizeMode", &NodeBaseArgs::sizeMode, "?").led_by("}; legacy fields: {"),
      arg_field<ArgJson>("size", &NodeBaseArgs::size, "?: [w, h] (log2)"),
      arg_field<ArgJson>("format", &NodeBaseArgs::format, "?: inherit|u8|u16|f16|f32"),
      arg_field<ArgJson>("seed", &NodeBaseArgs::seed, "?"),
      arg_field<ArgJson>("tiling", &NodeBaseArgs::tiling, "?: bool|[bool,bool]"),
      arg_field<ArgJson>("pixelRatio", &NodeBaseArgs::pixelRatio, "?: 0|1"),
      arg_field<ArgJson>("tilingMode", &NodeBaseArgs::tilingMode, "?"),
      arg_field<ArgJson>("pixelRatioMode", &NodeBaseArgs::pixelRatioMode, "?"),
  };
};

std::expected<Json, EngineError> handle_node_move(Session& session, const Json& args);
std::expected<Json, EngineError> handle_node_rename(Session& session, const Json& args);
std::expected<Json, EngineError> handle_node_disable(Session& session, const Json& args);
std::expected<Json, EngineError> handle_node_param(Session& session, const Json& args);
std::expected<Json, EngineError> handle_node_base(Session& session, const Json& args);

}  // namespace olv
