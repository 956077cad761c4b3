/*
 * Works out the input and output ports of a node, with separate routes for missing nodes, graph
 * instances and catalogue nodes. Both node_ports overloads hand ports_of the wires into the node,
 * either scanned from the graph by WiresInto or taken from a ready span; the wires matter only for
 * numbered ports. PortTable::add runs the same routine, but first asks ports_shared_by whether an
 * earlier result fits. That function has to follow the branches of ports_of: if ports came to
 * depend on something more, nodes sharing an entry could receive each other's ports.
 */
#include "eval/ports.hpp"

#include <algorithm>

#include "core/value.hpp"
#include "nodes/catalogue.hpp"

namespace olv {
namespace {

// n when `port` is `prefix`, an optional '+' and decimal digits worth at
// most 255; -1 otherwise.
int numbered_port(std::string_view port, std::string_view prefix) {
  if (!port.starts_with(prefix)) return -1;
  std::string_view rest = port.substr(prefix.size());
  // "input+3" and "input3" both count as 3, while "input" and "input+" leave no digits and count
  // as unnumbered.
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return -1;
  int n = 0;
  for (const char ch : rest) {
    if (ch < '0' || ch > '9') return -1;
    n = n * 10 + (ch - '0');
    // Testing after each digit keeps n at 255 or less before the next multiplication, so a long
    // run of digits cannot overflow: n never passes 255 × 10 + 9 = 2559.
    if (n > 255) return -1;
  }
  return n;
}

// The highest number decides, not how many wires there are: a single wire to "input3" gives input1
// to input4, and one to "input255" stops at input255. Without a numbered wire nothing is appended.
template <class Wires>
void add_numbered_ports(std::vector<NodePort>& inputs, std::string_view prefix, const Wires& wires) {
  int highest = -1;
  for (const Connection* c : wires) highest = std::max(highest, numbered_port(c->toPort, prefix));
  if (highest < 0) return;
  const int last = std::min(highest + 1, 255);
  for (int n = 1; n <= last; ++n) {
    const std::string number = std::to_string(n);
    inputs.push_back({std::string(prefix) + number, "Input image " + number, kNodePortAny});
  }
}

std::uint8_t instance_port_kind(std::uint32_t type_code) {
  if (type_code == kColorImagePortCode) return kNodePortColor;
  if (type_code == kGrayImagePortCode) return kNodePortGray;
  return kNodePortValue;
}

template <class Wires>
NodePorts ports_of(const PackageDocument& package, const Node& node, const Wires& wires) {
  NodePorts ports;
  if (node.def == "missing_node") {
    const DeclaredPorts declared = node.declared_instance_ports();
    for (const std::string& id : declared.inputs) ports.inputs.push_back({id, id, kNodePortAny});
    for (const auto& [id, grey] : declared.outputs)
      ports.outputs.push_back({id, id, grey ? kNodePortGray : kNodePortColor});
    return ports;
  }
  if (node.def == "graph_instance") {
    // An interface recorded on the instance wins over the package, so the graph is looked up only
    // when none is recorded. A reference that does not resolve gives no ports.
    if (node.instance) {
      for (const GraphPort& p : node.instance->inputs)
        ports.inputs.push_back({p.identifier, p.identifier, instance_port_kind(p.type_code)});
      for (const GraphPort& p : node.instance->outputs)
        ports.outputs.push_back({p.identifier, p.identifier, instance_port_kind(p.type_code)});
      return ports;
    }
    const std::optional<GraphRef> ref = package.resolve_instance(node);
    if (!ref) return ports;
    for (const Node& n : ref->graph->nodes) {
      const bool input = n.def == "input" || n.def.starts_with("input_");
      if (!input && n.def != "output") continue;
      std::uint8_t kind = kNodePortAny;
      if (n.def == "input_color") kind = kNodePortColor;
      else if (n.def == "input_grayscale") kind = kNodePortGray;
      const std::string id(node_identifier(n));
      (input ? ports.inputs : ports.outputs).push_back({id, id, kind});
    }
    return ports;
  }
  const NodeDefinition* def = node_definition(node.def);
  // An unknown definition gives no ports at all, not even for its value inputs, because this
  // return comes before their loop.
  if (def == nullptr) return ports;
  // Value inputs come ahead of the definition's own ports. The id keeps the raw name that wires
  // use, while an integer input "roughness_map-2" is labelled "Roughness Map 2 (Integer)".
  for (const auto& [name, type] : node.inputValues) {
    std::string label = input_label_from_identifier(name);
    label += " (";
    label += type_code_name(type.code());
    label += ')';
    ports.inputs.push_back({name, std::move(label), kNodePortValue});
  }
  for (const PortDefinition& p : def->inputs)
    ports.inputs.push_back({std::string(p.id), std::string(p.label), static_cast<std::uint8_t>(p.kind)});
  if (node.def == "pixel_processor" || node.def == "value_processor")
    add_numbered_ports(ports.inputs, "input", wires);
  else if (node.def == "fx_map")
    add_numbered_ports(ports.inputs, "pattern", wires);
  for (const PortDefinition& p : def->outputs)
    ports.outputs.push_back({std::string(p.id), std::string(p.label), static_cast<std::uint8_t>(p.kind)});
  return ports;
}

// What the ports of `node` depend on alone when nodes may share them: the
// definition of a catalogue node without value inputs or numbered ports, the
// graph an instance without a recorded interface resolves to. Null when the
// node's ports are its own.
const void* ports_shared_by(const PackageDocument& package, const Node& node) {
  if (node.def == "missing_node") return nullptr;
  if (node.def == "graph_instance") {
    if (node.instance) return nullptr;
    const std::optional<GraphRef> ref = package.resolve_instance(node);
    return ref ? ref->graph : nullptr;
  }
  if (!node.inputValues.empty() || node.def == "pixel_processor" || node.def == "value_processor" ||
      node.def == "fx_map")
    return nullptr;
  return node_definition(node.def);
}

// The graph's wires ending at one node, without building an index.
struct WiresInto {
  const Graph& graph;
  NodeId to;
  struct Iterator {
    const ConnectionList* list;
    std::size_t at;
    NodeId to;
    void skip() {
      while (at != list->size() && (*list)[at].to != to) ++at;
    }
    // Points into the graph's own connection list, so it holds only while that list is unchanged.
    const Connection* operator*() const { return &(*list)[at]; }
    Iterator& operator++() {
      ++at;
      skip();
      return *this;
    }
    // Positions alone are compared, which is enough because skip() stops at the list's size, the
    // position end() has.
    bool operator!=(const Iterator& o) const { return at != o.at; }
  };
  Iterator begin() const {
    Iterator it{&graph.connections, 0, to};
    it.skip();
    return it;
  }
  Iterator end() const { return {&graph.connections, graph.connections.size(), to}; }
};

}  // namespace

std::string_view node_identifier(const Node& node) noexcept {
  const auto it = node.params.find("identifier");
  if (it != node.params.end()) {
    const std::string* text = it->second.as_text();
    // The view refers to the parameter's own text and must not outlive it.
    if (text != nullptr && !text->empty()) return *text;
  }
  return node.def == "output" ? std::string_view("output") : std::string_view("input");
}

std::string_view type_code_name(std::uint32_t code) noexcept {
  if (const std::optional<TypeCode> t = TypeCode::from_code(code)) return t->name();
  return "Unknown";
}

NodePorts node_ports(const PackageDocument& package, const Graph& graph, const Node& node) {
  return ports_of(package, node, WiresInto{graph, node.id});
}

NodePorts node_ports(const PackageDocument& package, const Node& node,
                     std::span<const Connection* const> wires_in) {
  return ports_of(package, node, wires_in);
}

const NodePorts& PortTable::add(const Node& node, std::span<const Connection* const> wires_in) {
  const void* shared_by = ports_shared_by(package_, node);
  const NodePorts* ports = nullptr;
  if (shared_by != nullptr)
    if (const auto it = shared_.find(shared_by); it != shared_.end()) ports = it->second;
  if (ports == nullptr) {
    // A deque keeps its elements in place as it grows, so the pointers in by_node_ and shared_
    // stay valid; a vector would move them.
    ports = &ports_.emplace_back(ports_of(package_, node, wires_in));
    if (shared_by != nullptr) shared_.emplace(shared_by, ports);
  }
  by_node_.insert_or_assign(node.id, ports);
  return *ports;
}

}  // namespace olv
