/*
 * Checks, makes and removes wires between node ports of the active graph. handle_graph_connect
 * fills in a missing output or input, verifies the wire to detach if one is given, and passes the
 * final pair through check_connection before it opens a transaction. check_connection and
 * first_compatible_input share ConnectionCheck, which works out the source side once and can then
 * be asked about many inputs. handle_graph_disconnect needs just the destination end of a wire.
 */
#include "engine/commands/connection_commands.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/edit_transaction.hpp"
#include "engine/json_args.hpp"
#include "engine/port_types.hpp"
#include "eval/ports.hpp"
#include "nodes/interface.hpp"
#include "engine/commands/command_helpers.hpp"

namespace olv {

namespace {
using command_helpers::active_graph_or_null;

constexpr std::string_view kConnect = "graph.connect";
constexpr std::string_view kDisconnect = "graph.disconnect";

using command_helpers::fail;

using command_helpers::no_graph;


// A null graph or node gives empty port lists, so ConnectionCheck's constructor can run before it
// is known whether the ends exist.
NodePorts ports_of(const PackageDocument& document, const Graph* graph, const Node* node) {
  if (graph == nullptr || node == nullptr) return {};
  return node_ports(document, *graph, *node);
}

// Taken by value so that the id strings can be moved out. Port order is kept, and
// first_compatible_input relies on it.
std::vector<std::string> ids_of(std::vector<NodePort> ports) {
  std::vector<std::string> ids;
  ids.reserve(ports.size());
  for (NodePort& p : ports) ids.push_back(std::move(p.id));
  return ids;
}

bool has_id(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::string joined(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids) out += (out.empty() ? "" : ", ") + id;
  return out.empty() ? std::string("none") : out;
}

// Both ends of a wire exist in the open graph; else the message names the
// missing node and where the graph's nodes are listed.
std::expected<void, EngineError> check_wire_nodes(const Session& session, NodeId from, NodeId to) {
  const Graph* g = active_graph_or_null(session.package);
  if (g == nullptr) return std::unexpected(no_graph(session.package.active_graph));
  // `from` is looked up first, so with both nodes missing the message names that one.
  for (const auto& [id, role] : {std::pair{from, "from"}, std::pair{to, "to"}})
    if (g->find_node(id) == nullptr)
      return fail(kConnect, "no node " + std::to_string(id) + " to connect " + role + " in graph `" + g->name +
                                "` (session.inspect lists its nodes)");
  return {};
}

// The value type an input takes: a value input's stored type, else a graph
// instance's input port of that name when its code is a value type; none
// (an image input) otherwise.
std::optional<TypeCode> input_type(const Node& node, std::string_view port) {
  const auto it = node.inputValues.find(port);
  // The image code doubles as "no stored value" here. node_input_value_type receives this
  // preliminary code and has the last word, so an input without a stored value can still turn out
  // to take one.
  const std::uint32_t found = it != node.inputValues.end() ? it->second.code() : kImagePortTypeCode;
  const std::uint32_t code = node_input_value_type(found, node, port);
  if (code == kImagePortTypeCode) return std::nullopt;
  return TypeCode::from_code(code);
}

// The connection check with the source's outputs, the target's inputs and
// the source's value type worked out once, for trying many inputs.
class ConnectionCheck {
 public:
  // The object keeps a reference to the session, pointers into its graph and a view of the port
  // name. These must stay alive, and the graph unedited, while the check is in use; the port lists
  // are a snapshot from construction.
  ConnectionCheck(const Session& session, NodeId from, std::string_view fromPort, NodeId to)
      : session_(session), from_(from), fromPort_(fromPort), to_(to), graph_(active_graph_or_null(session.package)),
        target_(graph_ != nullptr ? graph_->find_node(to) : nullptr) {
    const PackageDocument& document = session.package.document;
    outputs_ = ids_of(ports_of(document, graph_, graph_ != nullptr ? graph_->find_node(from) : nullptr).outputs);
    inputs_ = ids_of(ports_of(document, graph_, target_).inputs);
  }

  const std::vector<std::string>& inputs() const noexcept { return inputs_; }

  std::expected<void, EngineError> operator()(std::string_view toPort) {
    if (!has_id(outputs_, fromPort_))
      return fail(kConnect, "no output `" + std::string(fromPort_) + "` on node " + std::to_string(from_));
    if (!has_id(inputs_, toPort))
      return fail(kConnect, "no input `" + std::string(toPort) + "` on node " + std::to_string(to_));
    if (graph_ == nullptr) return std::unexpected(no_graph(session_.package.active_graph));
    if (target_ == nullptr) return std::unexpected(EngineError(GraphError::no_node(to_)));
    const Node* target = target_;
    // Resolved on the first call that gets this far and then kept, failure included, so trying ten
    // inputs resolves the source once.
    if (!source_type_) source_type_ = resolve_value_connection_type(*graph_, from_, fromPort_);
    if (!*source_type_) return fail(kConnect, source_type_->error());
    const std::optional<TypeCode> source = **source_type_;
    const std::optional<TypeCode> wanted = input_type(*target, toPort);
    if (!wanted) {
      if (!source || target->def == "dot" || target->def == "output") return {};
      return fail(kConnect, "input `" + std::string(toPort) + "` requires an image");
    }
    // The codes must be equal, with no conversion between value types. An image source has no type
    // and falls through to the same refusal.
    if (source && source->code() == wanted->code()) return {};
    return fail(kConnect, "input `" + std::string(toPort) + "` requires " + std::string(wanted->name()));
  }

 private:
  const Session& session_;
  NodeId from_;
  std::string_view fromPort_;
  NodeId to_;
  // Declared before `target_` because members are initialised in declaration order and the target
  // is looked up through this pointer.
  const Graph* graph_;
  const Node* target_;
  std::vector<std::string> outputs_;
  std::vector<std::string> inputs_;
  // Three layers: the outer optional is empty until the source has been resolved, the expected
  // carries the message when resolving fails, and the inner optional is empty for an image source
  // and holds the type of a value source.
  std::optional<std::expected<std::optional<TypeCode>, std::string>> source_type_;
};

}  // namespace

std::expected<void, EngineError> check_connection(const Session& session, NodeId from, std::string_view fromPort,
                                                  NodeId to, std::string_view toPort) {
  return ConnectionCheck(session, from, fromPort, to)(toPort);
}

std::expected<std::string, EngineError> first_compatible_input(const Session& session, NodeId from,
                                                               std::string_view fromPort, NodeId to) {
  // Comes first so that a missing node is reported as missing; the check below would see it as a
  // node without ports.
  if (auto ends = check_wire_nodes(session, from, to); !ends) return std::unexpected(std::move(ends.error()));
  const std::vector<std::string> outputs = session.node_output_ports(from);
  if (!has_id(outputs, fromPort))
    return fail(kConnect, "no output `" + std::string(fromPort) + "` on node " + std::to_string(from) +
                              " (its outputs: " + joined(outputs) + ")");
  ConnectionCheck check(session, from, fromPort, to);
  // The message of each single refusal is dropped, and if no input passes, the failure below lists
  // them all. For a value source and the inputs `a` (image) and `b` (the same value type) on an
  // ordinary node, `a` is refused and `b` is returned.
  for (const std::string& input : check.inputs())
    if (check(input)) return input;
  return fail(kConnect, "no input of node " + std::to_string(to) + " takes output `" + std::string(fromPort) +
                            "` of node " + std::to_string(from) + " (its inputs: " + joined(check.inputs()) +
                            "); name one with `toPort`");
}

std::expected<Json, EngineError> handle_graph_connect(Session& session, const Json& json) {
  auto args = read_arguments<GraphConnectArgs>(kConnect, json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::optional<NodeId> from = read_u64_arg(json, "from");
  if (!from) return fail(kConnect, "`from` is required");
  const std::optional<NodeId> to = read_u64_arg(json, "to");
  if (!to) return fail(kConnect, "`to` is required");
  if (auto ends = check_wire_nodes(session, *from, *to); !ends) return std::unexpected(std::move(ends.error()));

  std::string fromPort;
  if (args->fromPort) {
    fromPort = std::move(*args->fromPort);
  } else {
    std::vector<std::string> outputs = session.node_output_ports(*from);
    if (outputs.empty()) return fail(kConnect, "the source has no outputs");
    fromPort = std::move(outputs.front());
  }
  // The output has to be settled before this, since which input fits depends on the output's type.
  std::string toPort;
  if (args->toPort) {
    toPort = std::move(*args->toPort);
  } else {
    auto chosen = first_compatible_input(session, *from, fromPort, *to);
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    toPort = std::move(*chosen);
  }

  // Dragging the end of a wire off one input onto another: the old wire
  // goes in the same step.
  struct Detach {
    NodeId to;
    std::string toPort;
  };
  std::optional<Detach> detach;
  if (const std::optional<WireEndArgs>& d = args->detach) {
    const std::optional<NodeId> node = read_u64_arg(*json.get("detach"), "to");
    if (!node) return fail(kConnect, "detach needs `to`");
    const std::optional<std::string>& port = d->toPort;
    if (!port) return fail(kConnect, "detach needs `toPort`");
    const Graph* g = active_graph_or_null(session.package);
    if (g == nullptr) return std::unexpected(no_graph(session.package.active_graph));
    const Connection* wire = g->connection_to(*node, *port);
    if (wire == nullptr) return fail(kConnect, "the detached wire no longer exists");
    // The wire to drop must start at the very output being connected, so a drag cannot remove an
    // unrelated wire. Moving node 3's wire from input `a` of node 5 to input `b` means from 3, to
    // 5, toPort `b` and detach {5, `a`}.
    if (wire->from != *from || wire->fromPort != fromPort) return fail(kConnect, "the detached wire has a different source");
    detach = Detach{*node, *port};
  }

  // Applies to named and chosen ports alike, and sees the graph with the old wire still attached.
  if (auto ok = check_connection(session, *from, fromPort, *to, toPort); !ok) return std::unexpected(std::move(ok.error()));

  return EditTransaction::run(session, "Connect", std::nullopt,
                              [&](PackageState& p) -> std::expected<Json, EngineError> {
                                if (p.active_graph >= p.document.graphs.size())
                                  return std::unexpected(no_graph(p.active_graph));
                                // The graph is looked up again in the state the transaction hands
                                // in, not reached through the pointer used for the detach check.
                                Graph& g = p.document.graphs[p.active_graph];
                                // The removal has to come first: if `detach` names the same input
                                // as the new wire, the reverse order would take the new wire away
                                // again.
                                if (detach) g.disconnect_input(detach->to, detach->toPort);
                                if (auto made = g.connect(*from, fromPort, *to, toPort); !made)
                                  return std::unexpected(EngineError(made.error()));
                                return Json();
                              });
}

std::expected<Json, EngineError> handle_graph_disconnect(Session& session, const Json& json) {
  auto args = read_arguments<WireEndArgs>(kDisconnect, json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::optional<NodeId> to = read_u64_arg(json, "to");
  if (!to) return fail(kDisconnect, "`to` is required");
  const std::optional<std::string>& toPort = args->toPort;
  if (!toPort) return fail(kDisconnect, "`toPort` is required");
  return EditTransaction::run(session, "Disconnect", std::nullopt,
                              [&](PackageState& p) -> std::expected<Json, EngineError> {
                                if (p.active_graph >= p.document.graphs.size())
                                  return std::unexpected(no_graph(p.active_graph));
                                // Here a false result becomes an error, since it is the one sign
                                // that the input had no wire; graph.connect can ignore it because
                                // it has already found the wire.
                                if (!p.document.graphs[p.active_graph].disconnect_input(*to, *toPort))
                                  return fail(kDisconnect, "nothing is connected there");
                                return Json();
                              });
}

}  // namespace olv
