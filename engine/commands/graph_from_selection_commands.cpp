// "graph.createFromSelection": the selected nodes move into a new graph of
// the package, and an instance of that graph takes their place. Each wire
// that entered the set becomes an input node of the new graph (one per
// wire); each distinct port inside the set that fed a node outside becomes
// an output node; the instance is wired to the outside through those ports.
#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/commands/graph_commands.hpp"
#include "engine/commands/node_arguments.hpp"
#include "engine/document_walks.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/item_names.hpp"

namespace olv {

namespace {

constexpr std::string_view kFromSelection = "graph.createFromSelection";
constexpr std::string_view kDefaultName = "Sub_graph";
// Placement of the generated nodes around the moved ones.
constexpr float kNodeWidth = 96.0f;
constexpr float kOutputGap = 80.0f;
constexpr float kInputOffset = -160.0f;
constexpr float kRowPitch = 120.0f;
constexpr std::uint32_t kUsageAny = 9;

using Result = std::expected<Json, EngineError>;

struct Placement {
  float left = 0.0f;
  float top = 0.0f;
  float output_column = kOutputGap;
};

// Left and top edges of the moved nodes and the column right of them.
Placement place_around(const Graph& graph, const std::set<NodeId>& moved) {
  constexpr float kMax = std::numeric_limits<float>::max();
  float l = kMax, t = kMax, r = -kMax;
  for (const Node& n : graph.nodes) {
    if (!moved.contains(n.id)) continue;
    const float x = n.pos[0], y = n.pos[1];
    if (x == x) l = std::min(l, x);
    if (y == y) t = std::min(t, y);
    if (x == x) r = std::max(r, x + kNodeWidth);
  }
  if (!(l < kMax)) return {};
  const float width = r - l;
  return {l, t, (width + l) + kOutputGap};
}

struct Port {
  NodeId node = 0;
  std::string port;
  auto operator<=>(const Port&) const = default;
};

// Adds a node of `def` at `pos` whose "identifier" is `identifier`.
std::expected<NodeId, EngineError> add_port_node(Graph& g, std::string def, Float2 pos, const std::string& identifier) {
  auto id = g.add_node(std::move(def), pos);
  if (!id) return std::unexpected(EngineError(id.error()));
  g.find_node(*id)->params.insert_or_assign("identifier", Value::of_text(identifier));
  return *id;
}

std::expected<void, EngineError> wire(Graph& g, NodeId from, std::string_view from_port, NodeId to,
                                      std::string_view to_port) {
  auto r = g.connect(from, from_port, to, to_port);
  if (!r) return std::unexpected(EngineError(r.error()));
  return {};
}

// True when `f` has a getter of the variable `id`.
bool reads_variable(const FunctionGraph& f, std::string_view id) {
  return std::ranges::any_of(f.nodes, [&](const FunctionNode& n) {
    const std::string* name = n.value ? n.value->as_text() : nullptr;
    return n.op.starts_with("get_") && name != nullptr && *name == id;
  });
}

// True when `node` reads the graph input `id`: a binding, or a getter in a
// parameter or base-parameter function, a function value or a function of
// its pattern graph.
bool node_reads_input(const Node& node, std::string_view id) {
  auto in_function = [&](const auto& entry) { return reads_variable(entry.second, id); };
  if (std::ranges::any_of(node.bindings, [&](const auto& b) { return b.second == id; }) ||
      std::ranges::any_of(node.functions, in_function) || std::ranges::any_of(node.base.functions, in_function))
    return true;
  bool found = false;
  for (const auto& [name, value] : node.params) {
    if (const FunctionGraph* f = value.as_function(); f != nullptr && reads_variable(*f, id)) return true;
    pattern_function_graphs(value.as_pattern_graph(), [&](const FunctionGraph& f) {
      found = reads_variable(f, id);
      return !found;
    });
    if (found) return true;
  }
  return false;
}

}  // namespace

Result handle_graph_create_from_selection(Session& session, const Json& json) {
  auto args = read_arguments<GraphFromSelectionArgs>(kFromSelection, json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto ids = target_node_ids(session, kFromSelection, json);
  if (!ids) return std::unexpected(std::move(ids.error()));
  const std::string wanted = args->name.value_or(std::string(kDefaultName));
  if (auto valid = validate_item_name(wanted); !valid) return std::unexpected(std::move(valid.error()));
  const std::set<NodeId> moved(ids->begin(), ids->end());

  return EditTransaction::run(session, "Create graph from selection", std::nullopt, [&](PackageState& p) -> Result {
    const std::string name = make_unique_name(p.document, "", wanted);
    if (p.active_graph >= p.document.graphs.size())
      return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
    const Graph& source = std::as_const(p.document).graphs[p.active_graph];

    Graph sub(name);
    sub.size = source.size;
    sub.seed = source.seed;
    sub.nextId = source.nextId;
    for (const Node& n : source.nodes)
      if (moved.contains(n.id)) sub.nodes.push_back(n);
    std::vector<Connection> entering, leaving;
    for (const Connection& c : source.connections) {
      const bool from_in = moved.contains(c.from), to_in = moved.contains(c.to);
      if (from_in && to_in) sub.connections.push_back(c);
      else if (to_in) entering.push_back(c);
      else if (from_in) leaving.push_back(c);
    }
    // The graph inputs the moved nodes read become inputs of the new graph,
    // each driven by the input of the same id through the instance, so the
    // nodes see the values they saw before.
    std::vector<std::string> passed;
    for (const ExposedParameter& e : source.exposed)
      if (std::ranges::any_of(sub.nodes, [&](const Node& n) { return node_reads_input(n, e.id); })) {
        sub.exposed.push_back(e);
        passed.push_back(e.id);
      }
    const Placement at = place_around(source, moved);

    // Inputs: one per entering wire.
    std::vector<std::pair<Port, std::string>> inputs;
    for (std::size_t k = 0; k < entering.size(); ++k) {
      const Connection& c = entering[k];
      std::string port = "input_" + std::to_string(k + 1);
      auto node = add_port_node(sub, "input_color", {at.left + kInputOffset, at.top + kRowPitch * static_cast<float>(k)}, port);
      if (!node) return std::unexpected(std::move(node.error()));
      if (auto r = wire(sub, *node, "output", c.to, c.toPort); !r) return std::unexpected(std::move(r.error()));
      inputs.emplace_back(Port{c.from, c.fromPort}, std::move(port));
    }
    // Outputs: one per distinct inner port feeding the outside.
    std::map<Port, std::string> outputs;
    for (const Connection& c : leaving) {
      Port key{c.from, c.fromPort};
      if (outputs.contains(key)) continue;
      std::string port = "output_" + std::to_string(outputs.size() + 1);
      auto node = add_port_node(sub, "output", {at.output_column, at.top + kRowPitch * static_cast<float>(outputs.size())}, port);
      if (!node) return std::unexpected(std::move(node.error()));
      sub.find_node(*node)->params.insert_or_assign("usage", Value::of_enum(kUsageAny));
      if (auto r = wire(sub, key.node, key.port, *node, "input"); !r) return std::unexpected(std::move(r.error()));
      outputs.emplace(std::move(key), std::move(port));
    }
    if (std::none_of(sub.nodes.begin(), sub.nodes.end(), [](const Node& n) { return n.def == "output"; }))
      return std::unexpected(EngineError(command_error(
          kFromSelection, "the selection needs an output node or an outgoing connection before it can become an instance")));

    p.document.graphs.push_back(std::move(sub));
    Graph& g = p.document.graphs[p.active_graph];
    g.remove_nodes(*ids);
    auto instance = g.add_node("graph_instance", {at.left, at.top});
    if (!instance) return std::unexpected(EngineError(instance.error()));
    g.find_node(*instance)->params.insert_or_assign("graph", Value::of_text(name));
    for (const std::string& id : passed) g.find_node(*instance)->bindings.insert_or_assign(id, id);
    for (const auto& [from, port] : inputs)
      if (auto r = wire(g, from.node, from.port, *instance, port); !r) return std::unexpected(std::move(r.error()));
    for (const Connection& c : leaving)
      if (auto r = wire(g, *instance, outputs.at(Port{c.from, c.fromPort}), c.to, c.toPort); !r)
        return std::unexpected(std::move(r.error()));
    p.selection.assign(1, *instance);
    JsonObject reply;
    reply.insert_or_assign("graph", Json(name));
    reply.insert_or_assign("instance", Json(*instance));
    return Json(std::move(reply));
  });
}

}  // namespace olv
