#pragma once
// Commands on what a node of the active graph holds besides its parameters:
// the whole function graphs of the graph and its nodes, the typed value
// inputs of a node, and the graph a selected node lets the user edit.
//   graph.function.set     {function, target?} -> {} (one undo step, never
//                          merged; the target must already hold a function)
//   graph.node.value_input {id?, name, type?, remove?} -> null
//   graph.node.edit        {} -> the selected node's editable graph
#include <expected>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/commands/node_arguments.hpp"

namespace olv {

class Session;

// The graph the newest selected node lets the user edit, with keys in
// sorted order: {"kind": "function", "node", "parameter": "function"} for a
// pixel or value processor, {"kind": "pattern", "node", "parameter":
// "pattern"} for an FX-map, {"document", "graph", "kind": "graph", "node",
// "path"} for a graph instance. Else why not ("select a node with an
// editable graph", "the referenced graph is missing", "the selected node has
// no editable graph", ...).
std::expected<Json, std::string> resolve_node_edit_target(const Session& session);

// graph.function.set: the function graph (read against its record by the
// command, after the target has been found) and where it goes (default the
// active graph's own body).
struct FunctionSetArgs {
  const Json* function = nullptr;
  std::optional<FunctionGraphTarget> target;
};
template <>
struct JsonRecord<FunctionSetArgs> {
  static constexpr std::string_view name = "FunctionSetArgs";
  static constexpr std::string_view summary = "replaces a function graph";
  static constexpr auto fields = std::tuple{
      arg_field<ArgJson>("function", &FunctionSetArgs::function),
      arg_field<FunctionTargetArg>("target", &FunctionSetArgs::target,
                                   "?: {kind: graph|parameter|dynamic|pattern, node?, owner?, parameter?}"),
  };
};

// graph.node.value_input: the node (node_id_or_selection), the input's name
// (text, trimmed) and type (by name, checked by the command); remove only
// for the JSON true.
struct ValueInputArgs {
  const Json* id = nullptr;
  std::optional<std::string> name;
  std::optional<std::string> type;
  bool remove = false;
};
template <>
struct JsonRecord<ValueInputArgs> {
  static constexpr std::string_view name = "ValueInputArgs";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdArg>("id", &ValueInputArgs::id),
      arg_field<TextArg>("name", &ValueInputArgs::name),
      arg_field<TextArg>("type", &ValueInputArgs::type,
                         "? (Float, Float2, Float3, Float4, Integer, Integer2, Integer3, Integer4, Boolean, String)"),
      arg_field<TrueFlagArg>("remove", &ValueInputArgs::remove, "?"),
  };
};

struct NodeEditArgs {};
template <>
struct JsonRecord<NodeEditArgs> {
  static constexpr std::string_view name = "NodeEditArgs";
  static constexpr std::string_view summary =
      "resolves the selected FX-Map, processor or graph instance to {kind, node, parameter?, graph?, document?, "
      "path?}; UI invocation opens its reference";
  static constexpr auto fields = std::tuple{};
};

std::expected<Json, EngineError> handle_graph_function_set(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_node_value_input(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_node_edit(Session& session, const Json& args);

}  // namespace olv
