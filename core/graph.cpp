/*
 * Edits a node graph and answers questions about it. Edits work on the plain node and wire lists,
 * and connect keeps two rules for the wires it adds: no cycles, and one wire per input port. For
 * repeated walks nodes_by_id builds a sorted index once, and the static walks take that index
 * instead of the graph. The index holds pointers into the graph's lists, so it must be rebuilt
 * after nodes or wires are added or removed.
 */
#include "core/graph.hpp"

#include <algorithm>
#include <initializer_list>
#include <charconv>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "core/text.hpp"

namespace olv {

namespace {

std::string decimal(std::uint64_t v) {
  // The largest 64-bit value has 20 digits, so the conversion always fits. to_chars writes no
  // terminator; r.ptr marks the end.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

Graph::Graph(std::string graph_name) : name(std::move(graph_name)) {}
Graph::Graph(const Graph&) = default;
Graph::Graph(Graph&&) noexcept = default;
Graph& Graph::operator=(Graph&&) noexcept = default;
Graph::~Graph() = default;

std::string GraphError::message() const {
  switch (kind) {
    case Kind::NoNode:
      return "no node " + decimal(node);
    case Kind::NoGraph:
      return "no graph " + graph;
    case Kind::Cycle:
      return "that connection would make a cycle";
    case Kind::IdsExhausted:
      return "the graph has used up its node ids";
  }
  return {};
}

// ---- Node and exposed-parameter queries ----------------------------------

namespace {

// The comma-separated items of a text parameter, trimmed, without empty
// ones, at most 64.
std::vector<std::string_view> text_list(const ValueMap& params, std::string_view key) {
  // The items are views into the text held by `params` and must not outlive it. A missing key or a
  // value that is not text gives an empty list.
  std::vector<std::string_view> items;
  auto it = params.find(key);
  if (it == params.end()) return items;
  const std::string* text = it->second.as_text();
  if (!text) return items;
  std::string_view rest = *text;
  constexpr std::size_t max_items = 64;
  while (items.size() < max_items) {
    const std::size_t comma = rest.find(',');
    // With no comma left, substr takes the whole rest, so the last item needs no special case. The
    // text " a, ,b" gives "a" and "b"; the blank piece does not count towards the limit.
    const std::string_view piece = trim_unicode(rest.substr(0, comma));
    if (!piece.empty()) items.push_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return items;
}

}  // namespace

DeclaredPorts Node::declared_instance_ports() const {
  DeclaredPorts ports;
  for (std::string_view item : text_list(params, "inputs")) ports.inputs.emplace_back(item);
  for (std::string_view item : text_list(params, "outputs")) {
    // Splits at the first colon and sets the flag only for the exact suffix: "h:gray" gives ("h",
    // true), "h:rgb" and "h: gray" give ("h", false), and "a:b:gray" gives ("a", false).
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos)
      ports.outputs.emplace_back(std::string(item), false);
    else
      ports.outputs.emplace_back(std::string(item.substr(0, colon)),
                                 item.substr(colon + 1) == "gray");
  }
  return ports;
}

std::span<const ParameterEditor> allowed_parameter_editors(ValueKind kind) noexcept {
  using E = ParameterEditor;
  // The first editor of each array is the default for its kind, so the order matters. The arrays
  // are static because the returned span refers to them.
  static constexpr E numbers[] = {E::Slider, E::Input};
  static constexpr E vectors[] = {E::Slider, E::Input, E::Color};
  static constexpr E toggle[] = {E::Toggle};
  static constexpr E color[] = {E::Color, E::Input};
  static constexpr E dropdown[] = {E::Dropdown};
  static constexpr E text[] = {E::Text};
  switch (kind) {
    case ValueKind::Float:
    case ValueKind::Float2:
    case ValueKind::Int:
    case ValueKind::Int2:
    case ValueKind::Int3:
    case ValueKind::Int4:
      return numbers;
    case ValueKind::Float3:
    case ValueKind::Float4:
      return vectors;
    case ValueKind::Bool:
      return toggle;
    case ValueKind::Color:
      return color;
    case ValueKind::Enum:
      return dropdown;
    case ValueKind::Text:
      return text;
    case ValueKind::Curve:
    case ValueKind::Gradient:
    case ValueKind::Function:
    case ValueKind::PatternGraph:
      break;
  }
  return {};
}

ParameterEditor default_parameter_editor(ValueKind kind) noexcept {
  // Curves, gradients, functions and pattern graphs have no allowed editor and end up with Input.
  const auto allowed = allowed_parameter_editors(kind);
  return allowed.empty() ? ParameterEditor::Input : allowed.front();
}

ParameterEditor ExposedParameter::effective_editor() const noexcept {
  const ValueKind kind = default_value.kind();
  // A stored editor counts only if the kind allows it: Toggle on a Float parameter is ignored and
  // Slider is returned.
  if (editor)
    for (ParameterEditor e : allowed_parameter_editors(kind))
      if (e == *editor) return e;
  return default_parameter_editor(kind);
}

// ---- Graph edits ----------------------------------------------------------

std::expected<NodeId, GraphError> Graph::add_node(std::string def, Float2 pos) {
  constexpr NodeId last = std::numeric_limits<NodeId>::max();
  // A counter stuck at its largest value would hand that id out again and
  // again; wires and edits would then hit the wrong node.
  if (nextId == last) return std::unexpected(GraphError::ids_exhausted());
  // The counter only moves forward, and remove_nodes leaves it alone, so the id of a removed node
  // is not handed out again.
  const NodeId id = nextId++;
  Node node;
  node.id = id;
  node.def = std::move(def);
  node.pos = pos;
  nodes.push_back(std::move(node));
  return id;
}

const Node* Graph::find_node(NodeId id) const noexcept {
  for (const Node& n : nodes)
    if (n.id == id) return &n;
  return nullptr;
}

Node* Graph::find_node(NodeId id) {
  // The search reads through a const reference and asks for mutable access only at the match, so a
  // miss never touches the list as writable.
  const NodeList& read = nodes;
  for (std::size_t i = 0; i < read.size(); ++i)
    if (read[i].id == id) return &nodes[i];
  return nullptr;
}

std::expected<void, GraphError> Graph::connect(NodeId from, std::string_view fromPort, NodeId to,
                                               std::string_view toPort) {
  // Selects the const find_node, since only existence matters here. All checks come before the
  // first change, so a refused connection leaves the existing wires as they were. Port names are
  // not checked.
  const Graph& read = *this;
  if (!read.find_node(from)) return std::unexpected(GraphError::no_node(from));
  if (!read.find_node(to)) return std::unexpected(GraphError::no_node(to));
  if (from == to) return std::unexpected(GraphError::cycle());
  // The new wire closes a loop exactly when `from` can already be reached from `to`. With wires 1
  // to 2 and 2 to 3, connecting 3 to 1 walks 1, 2, 3 and is refused. The wire about to be replaced
  // is still present, but it ends at `to`, where the walk starts, so it cannot change the answer.
  if (would_create_cycle(to, from)) return std::unexpected(GraphError::cycle());
  // Makes room first, so the input ends up with the new wire alone.
  disconnect_input(to, toPort);
  connections.push_back(Connection{from, std::string(fromPort), to, std::string(toPort)});
  return {};
}

bool Graph::would_create_cycle(NodeId start, NodeId target) const {
  // A node reaches itself even without wires.
  if (start == target) return true;
  // Most calls start at a node without outputs: answer those without
  // building the adjacency.
  bool start_has_outputs = false;
  for (const Connection& c : connections)
    if (c.from == start) {
      start_has_outputs = true;
      break;
    }
  if (!start_has_outputs) return false;

  std::unordered_map<NodeId, std::vector<NodeId>> downstream;
  downstream.reserve(connections.size());
  for (const Connection& c : connections) downstream[c.from].push_back(c.to);

  std::vector<NodeId> stack{start};
  std::unordered_set<NodeId> visited;
  while (!stack.empty()) {
    const NodeId n = stack.back();
    stack.pop_back();
    if (n == target) return true;
    // A node can be pushed twice before its first visit; the second copy is dropped here. This
    // also ends the walk if the wires already contain a loop.
    if (!visited.insert(n).second) continue;
    auto it = downstream.find(n);
    if (it == downstream.end()) continue;
    for (NodeId m : it->second)
      if (!visited.contains(m)) stack.push_back(m);
  }
  return false;
}

bool Graph::disconnect_input(NodeId to, std::string_view toPort) {
  // Removes each matching wire, not just the first, and the result tells whether there was one.
  const auto removed = erase_if(connections, [&](const Connection& c) {
    return c.to == to && c.toPort == toPort;
  });
  return removed > 0;
}

const Connection* Graph::connection_to(NodeId to, std::string_view toPort) const noexcept {
  for (const Connection& c : connections)
    if (c.to == to && c.toPort == toPort) return &c;
  return nullptr;
}

const Value* Graph::input_value(std::string_view id) const noexcept {
  // A value set in `inputs` hides the default of the exposed parameter with the same id. The
  // pointer refers into the graph and lasts only as long as that entry; an unknown id gives null.
  if (auto it = inputs.find(id); it != inputs.end()) return &it->second;
  for (const ExposedParameter& p : exposed)
    if (p.id == id) return &p.default_value;
  return nullptr;
}

void Graph::remove_nodes(const std::vector<NodeId>& ids) {
  if (ids.empty()) return;
  // A set keeps each test cheap, and repeated or unknown ids in the list do no harm.
  const std::unordered_set<NodeId> gone(ids.begin(), ids.end());
  erase_if(nodes, [&](const Node& n) { return gone.contains(n.id); });
  // Wires go with either of their ends, so none is left pointing to a removed node.
  erase_if(connections,
                [&](const Connection& c) { return gone.contains(c.from) || gone.contains(c.to); });
}

// ---- Index and walks ------------------------------------------------------

std::size_t GraphIndex::position(NodeId id) const noexcept {
  // Relies on nodes_ being sorted by id without duplicates, as nodes_by_id leaves it. lower_bound
  // may stop at a larger id, hence the equality test.
  auto it = std::lower_bound(nodes_.begin(), nodes_.end(), id,
                             [](const Entry& e, NodeId v) { return e.id < v; });
  return it != nodes_.end() && it->id == id ? static_cast<std::size_t>(it - nodes_.begin()) : npos;
}

const Node* GraphIndex::node(NodeId id) const noexcept {
  const std::size_t p = position(id);
  return p == npos ? nullptr : nodes_[p].node;
}

std::span<const Connection* const> GraphIndex::Lists::find(NodeId id) const noexcept {
  auto it = std::lower_bound(keys.begin(), keys.end(), id);
  if (it == keys.end() || *it != id) return {};
  const std::size_t k = static_cast<std::size_t>(it - keys.begin());
  // Group k runs from starts[k] up to starts[k + 1]; the closing entry added by build_lists makes
  // this hold for the last group too.
  return std::span<const Connection* const>(wires.data() + starts[k], starts[k + 1] - starts[k]);
}

namespace {

// Groups the wires by one end, keeping the graph's order within a group.
template <class End>
void build_lists(const ConnectionList& connections, End end, std::vector<NodeId>& keys,
                 std::vector<std::size_t>& starts, std::vector<const Connection*>& wires) {
  // The output vectors must be empty on entry. Wires ending at nodes 5, 2 and 5 are sorted to 2,
  // 5, 5, giving keys {2, 5} and starts {0, 1, 3}; looking up 5 then yields two wires from offset
  // 1.
  wires.reserve(connections.size());
  for (const Connection& c : connections) wires.push_back(&c);
  std::stable_sort(wires.begin(), wires.end(),
                   [&](const Connection* a, const Connection* b) { return end(*a) < end(*b); });
  for (std::size_t i = 0; i < wires.size(); ++i) {
    const NodeId k = end(*wires[i]);
    if (keys.empty() || keys.back() != k) {
      keys.push_back(k);
      starts.push_back(i);
    }
  }
  // Added even when there are no wires, where starts becomes {0} and keys stays empty.
  starts.push_back(wires.size());
}

}  // namespace

GraphIndex Graph::nodes_by_id() const {
  GraphIndex index;
  index.nodes_.reserve(nodes.size());
  for (const Node& n : nodes) index.nodes_.push_back({n.id, &n});
  // Stable, so of nodes sharing an id the first in the graph stays first.
  std::stable_sort(index.nodes_.begin(), index.nodes_.end(),
                   [](const GraphIndex::Entry& a, const GraphIndex::Entry& b) { return a.id < b.id; });
  // unique keeps the first of each run, so a lookup by id agrees with Graph::find_node when ids
  // repeat.
  index.nodes_.erase(std::unique(index.nodes_.begin(), index.nodes_.end(),
                                 [](const GraphIndex::Entry& a, const GraphIndex::Entry& b) {
                                   return a.id == b.id;
                                 }),
                     index.nodes_.end());
  build_lists(connections, [](const Connection& c) { return c.to; }, index.in_.keys,
              index.in_.starts, index.in_.wires);
  build_lists(connections, [](const Connection& c) { return c.from; }, index.out_.keys,
              index.out_.starts, index.out_.wires);
  return index;
}

std::vector<NodeId> Graph::reachable_nodes(const GraphIndex& index, NodeId start,
                                           bool upstream) {
  std::vector<NodeId> result;
  std::vector<NodeId> stack{start};
  // The start is never part of the result, not even through a loop.
  std::unordered_set<NodeId> visited{start};
  while (!stack.empty()) {
    const NodeId n = stack.back();
    stack.pop_back();
    // One walk serves both directions: upstream follows wires to their source, downstream to their
    // target.
    const auto wires = upstream ? index.wires_in(n) : index.wires_out(n);
    for (const Connection* c : wires) {
      const NodeId m = upstream ? c->from : c->to;
      // A wire from or to a node the graph does not hold leads nowhere.
      if (!index.contains(m)) continue;
      // Marked when found, not when popped, so each node enters the result once. The result is in
      // order of discovery, not sorted.
      if (visited.insert(m).second) {
        result.push_back(m);
        stack.push_back(m);
      }
    }
  }
  return result;
}

std::set<NodeId> Graph::upstream_closure(const GraphIndex& index,
                                         const std::vector<NodeId>& seeds) {
  // Unlike reachable_nodes, the result includes the seeds, is sorted, and keeps ids that the index
  // does not hold.
  std::set<NodeId> set(seeds.begin(), seeds.end());
  std::vector<NodeId> stack(seeds.begin(), seeds.end());
  while (!stack.empty()) {
    const NodeId n = stack.back();
    stack.pop_back();
    for (const Connection* c : index.wires_in(n))
      if (set.insert(c->from).second) stack.push_back(c->from);
  }
  return set;
}

std::vector<NodeId> Graph::topological_order(const GraphIndex& index) {
  const auto nodes = index.nodes();
  // Counts, by index position, the wires into each node whose source has not been emitted yet.
  // Parallel wires between the same two nodes count separately here and are taken off separately
  // below.
  std::vector<std::size_t> in_degree(nodes.size(), 0);
  std::vector<NodeId> ready;
  for (std::size_t p = 0; p < nodes.size(); ++p) {
    std::size_t d = 0;
    for (const Connection* c : index.wires_in(nodes[p].id))
      if (index.contains(c->from)) ++d;  // wires from absent nodes do not count
    in_degree[p] = d;
    if (d == 0) ready.push_back(nodes[p].id);  // ascending
  }
  std::vector<NodeId> result;
  result.reserve(nodes.size());
  while (!ready.empty()) {
    // Taken from the back, so three unconnected nodes 1, 2, 3 come out as 3, 2, 1. The order is
    // fixed for a given graph, but it is not ascending.
    const NodeId n = ready.back();
    ready.pop_back();
    result.push_back(n);
    for (const Connection* c : index.wires_out(n)) {
      const std::size_t p = index.position(c->to);
      if (p == GraphIndex::npos) continue;
      const std::size_t before = in_degree[p];
      if (before > 0) --in_degree[p];
      // `before` is the count prior to this wire, so 1 means the last open input was just met and
      // the node may follow.
      if (before <= 1) ready.push_back(c->to);
    }
  }
  // Nodes on a cycle, and those fed by one, never become ready. The result is then shorter than
  // the node list, which is how a caller can tell.
  return result;
}

}  // namespace olv
