#pragma once
// Commands on how a node parameter of the active graph is driven: its own
// value, a parameter function, or a binding to an exposed graph input.
//
// Every command takes `id` (the node; default the most recently selected)
// and, except graph.node.reset where it is optional, `param` with `base`
// (true: `param` names a base parameter). Changes are undo steps of their
// own, never merged into a preceding drag.
//   graph.node.function       {remove?, mode? (empty|constant), value?, function?}
//                             -> {"target": ...} after a set, null after a remove
//   graph.node.bind           {input: exposed input id or null} -> null
//   graph.node.function.edit  {} -> {"target": ...} of the existing function
//   graph.node.parameterInfo  {} -> how the parameter is driven and its value
//   graph.node.reset          {param?} -> null
#include <expected>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/commands/node_arguments.hpp"

namespace olv {

class Session;

// The parameter of a node: the node (node_id_or_selection), the parameter's
// name and whether it is a base parameter, read together from the argument
// object by the commands' parameter reference reader.
using ParameterNameArg = ArgJson;
using BaseFlagArg = ArgJson;

// graph.node.function: remove (only the JSON true), or a function given
// whole, an empty one, a constant (the value, else the current one) or the
// existing one; the function and the value are read by the command.
struct NodeFunctionArgs {
  const Json* id = nullptr;
  const Json* param = nullptr;
  const Json* base = nullptr;
  std::optional<std::string> mode;
  const Json* value = nullptr;
  const Json* function = nullptr;
  bool remove = false;
};
template <>
struct JsonRecord<NodeFunctionArgs> {
  static constexpr std::string_view name = "NodeFunctionArgs";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdArg>("id", &NodeFunctionArgs::id, "?"),
      arg_field<ParameterNameArg>("param", &NodeFunctionArgs::param),
      arg_field<BaseFlagArg>("base", &NodeFunctionArgs::base, "?: false"),
      arg_field<TextArg>("mode", &NodeFunctionArgs::mode, "?: empty|constant"),
      arg_field<ArgJson>("value", &NodeFunctionArgs::value, "?: constant value"),
      arg_field<ArgJson>("function", &NodeFunctionArgs::function, "?: {nodes, output}"),
      arg_field<TrueFlagArg>("remove", &NodeFunctionArgs::remove, "?: false"),
  };
};

// graph.node.function.edit and graph.node.parameterInfo: the parameter.
struct ParameterRefArgs {
  const Json* id = nullptr;
  const Json* param = nullptr;
  const Json* base = nullptr;
};
template <>
struct JsonRecord<ParameterRefArgs> {
  static constexpr std::string_view name = "ParameterRefArgs";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdArg>("id", &ParameterRefArgs::id, "?"),
      arg_field<ParameterNameArg>("param", &ParameterRefArgs::param),
      arg_field<BaseFlagArg>("base", &ParameterRefArgs::base, "?: false"),
  };
};

// graph.node.bind: the exposed input's identifier, or null to unbind.
struct NodeBindArgs {
  const Json* id = nullptr;
  const Json* param = nullptr;
  const Json* input = nullptr;
  const Json* base = nullptr;
};
template <>
struct JsonRecord<NodeBindArgs> {
  static constexpr std::string_view name = "NodeBindArgs";
  static constexpr std::string_view summary = "drives a parameter by a graph input";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdArg>("id", &NodeBindArgs::id, "?"),
      arg_field<ParameterNameArg>("param", &NodeBindArgs::param),
      arg_field<ArgJson>("input", &NodeBindArgs::input),
      arg_field<BaseFlagArg>("base", &NodeBindArgs::base).unlisted(),
  };
};

// graph.node.reset: one parameter, or every parameter (with base, only the
// JSON true, the base parameters too).
struct NodeResetArgs {
  const Json* id = nullptr;
  const Json* param = nullptr;
  bool base = false;
};
template <>
struct JsonRecord<NodeResetArgs> {
  static constexpr std::string_view name = "NodeResetArgs";
  static constexpr std::string_view summary = "puts parameters back to their defaults";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdArg>("id", &NodeResetArgs::id, "?"),
      arg_field<ParameterNameArg>("param", &NodeResetArgs::param, "?"),
      arg_field<TrueFlagArg>("base", &NodeResetArgs::base).unlisted(),
  };
};

std::expected<Json, EngineError> handle_graph_node_function(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_node_bind(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_node_function_edit(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_node_parameter_info(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_node_reset(Session& session, const Json& args);

}  // namespace olv
