#pragma once
// graph.node.add: places one node of the node catalogue in the active graph.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/vector_types.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/session.hpp"

namespace olv {

// {def, params?, at?, snapToGrid?, label?, connectFrom? {node, port?}}: one
// undo step "Add node" that adds the node, sets its label and parameters,
// wires it from connectFrom's output into its first compatible input and
// selects only it. {"id": new node id}.
// "at" of graph.node.add: the first two elements of a list as numbers that
// stay finite as 32-bit floats; anything else reads as absent.
struct NodeAtArg : PointArgWriter {
  static ArgStatus take(const Json* value, std::optional<Float2>& out);
};
// An unsigned integer (Json::as_u64); anything else reads as absent.
struct U64ValueArg {
  static ArgStatus take(const Json* value, std::optional<std::uint64_t>& out) {
    out = value != nullptr ? value->as_u64() : std::nullopt;
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<std::uint64_t>& v) {
    if (v) w.u64(*v);
    else w.null();
  }
};

// The output a new node is wired from: without a node no wire is made; the
// port defaults to "output".
struct WireSourceArgs {
  std::optional<std::uint64_t> node;
  std::optional<std::string> port;
};
template <>
struct JsonRecord<WireSourceArgs> {
  static constexpr std::string_view name = "WireSourceArgs";
  static constexpr auto fields = std::tuple{
      arg_field<U64ValueArg>("node", &WireSourceArgs::node),
      arg_field<TextArg>("port", &WireSourceArgs::port, "?"),
  };
};

// graph.node.add: the definition (text), where the node goes (default right
// of the wired source), its parameters (read against the definition by the
// command), the wire into its first input and its label (text).
struct NodeAddArgs {
  std::optional<std::string> def;
  std::optional<Float2> at;
  bool snapToGrid = false;
  const Json* params = nullptr;
  std::optional<WireSourceArgs> connectFrom;
  std::optional<std::string> label;
};
template <>
struct JsonRecord<NodeAddArgs> {
  static constexpr std::string_view name = "NodeAddArgs";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("def", &NodeAddArgs::def, " (see library.list)"),
      arg_field<NodeAtArg>("at", &NodeAddArgs::at, "? [x, y]"),
      arg_field<TrueFlagArg>("snapToGrid", &NodeAddArgs::snapToGrid, "? bool"),
      arg_field<ArgJson>("params", &NodeAddArgs::params, "? {id: value}"),
      arg_field<NestedArgs<WireSourceArgs>>("connectFrom", &NodeAddArgs::connectFrom,
                                            "? {node, port?} wires that output into the new node's first input"),
      arg_field<TextArg>("label", &NodeAddArgs::label, "?"),
  };
};

std::expected<Json, EngineError> handle_graph_node_add(Session& session, const Json& args);

}  // namespace olv
