#pragma once
// Wires between node ports of the active graph: the check every wire made
// through the command layer passes, the choice of an input when the caller
// names none, and the commands graph.connect and graph.disconnect.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/session.hpp"

namespace olv {

// The port identifiers of a node are Session::node_input_ports and
// Session::node_output_ports.

// Whether output `fromPort` of node `from` may feed input `toPort` of node
// `to` in the active graph: both ports exist, and an image input takes an
// image (dots and outputs take anything), a value input exactly its type.
// Failures under "graph.connect" (also when another command asks), or the
// graph errors "no graph {}" and "no node {}". Changes nothing.
std::expected<void, EngineError> check_connection(const Session& session, NodeId from, std::string_view fromPort,
                                                  NodeId to, std::string_view toPort);

// The first input of `to`, in port order, that passes check_connection from
// (from, fromPort), wired or not; else "the target has no compatible input"
// under "graph.connect".
std::expected<std::string, EngineError> first_compatible_input(const Session& session, NodeId from,
                                                               std::string_view fromPort, NodeId to);

// A wire by its destination: detach of graph.connect, and graph.disconnect.
// Nodes are whole numbers (3.0 is 3), ports texts; others read as absent.
struct WireEndArgs {
  std::optional<std::uint64_t> to;
  std::optional<std::string> toPort;
};
template <>
struct JsonRecord<WireEndArgs> {
  static constexpr std::string_view name = "WireEndArgs";
  static constexpr auto fields = std::tuple{
      arg_field<WholeCountArg>("to", &WireEndArgs::to),
      arg_field<TextArg>("toPort", &WireEndArgs::toPort),
  };
};

struct GraphConnectArgs {
  std::optional<std::uint64_t> from;
  std::optional<std::string> fromPort;
  std::optional<std::uint64_t> to;
  std::optional<std::string> toPort;
  std::optional<WireEndArgs> detach;
};
template <>
struct JsonRecord<GraphConnectArgs> {
  static constexpr std::string_view name = "GraphConnectArgs";
  static constexpr auto fields = std::tuple{
      arg_field<WholeCountArg>("from", &GraphConnectArgs::from),
      arg_field<TextArg>("fromPort", &GraphConnectArgs::fromPort, "? (output)"),
      arg_field<WholeCountArg>("to", &GraphConnectArgs::to),
      arg_field<TextArg>("toPort", &GraphConnectArgs::toPort, "? (first compatible input)"),
      arg_field<NestedArgs<WireEndArgs>>("detach", &GraphConnectArgs::detach, "? {to, toPort}"),
  };
};

// graph.connect {from, fromPort?, to, toPort?, detach? {to, toPort}}: one
// undo step "Connect" that, with detach, first removes the wire being
// dragged off another input. Null.
std::expected<Json, EngineError> handle_graph_connect(Session& session, const Json& args);
// graph.disconnect {to, toPort}: one undo step "Disconnect". Null.
std::expected<Json, EngineError> handle_graph_disconnect(Session& session, const Json& args);

}  // namespace olv
