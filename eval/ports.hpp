#pragma once
// How a node looks from outside: the identifier under which input and output
// nodes appear in their graph's interface, the ordered input and output ports
// of any node, and readable labels made from identifiers.
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/graph.hpp"
#include "core/package.hpp"

namespace olv {

// Kinds of a node port.
inline constexpr std::uint8_t kNodePortGray = 0;
inline constexpr std::uint8_t kNodePortColor = 1;
inline constexpr std::uint8_t kNodePortAny = 2;    // image of either kind
inline constexpr std::uint8_t kNodePortValue = 3;

struct NodePort {
  std::string id;     // the name wires use
  std::string label;  // shown to the user
  std::uint8_t kind = kNodePortAny;

  bool operator==(const NodePort&) const = default;
};

struct NodePorts {
  std::vector<NodePort> inputs;
  std::vector<NodePort> outputs;

  bool operator==(const NodePorts&) const = default;
};

// The node's non-empty text parameter "identifier"; else "output" for an
// "output" node and "input" for every other node.
std::string_view node_identifier(const Node& node) noexcept;

// A label for an identifier: "_" and "-" runs become one space, words split
// at letter-digit and lower-upper boundaries, each word's first character
// upper-cased (full Unicode mapping), trailing white space removed.
// 'roughness_map-2' gives "Roughness Map 2", '_Base__color_' "Base Color".
std::string input_label_from_identifier(std::string_view identifier);

// Appends the full (context-free, root locale) upper-case mapping of one
// character, which may be several characters ("SS" for U+00DF).
void append_upper_case(std::string& out, char32_t c);

// The ports of `node`, a node of `graph`, in order. Graph instances resolve
// through `package`; the graph's wires into the node count the numbered
// image inputs of pixel processors, value processors ("input1"...) and FX-maps
// ("pattern1"...), which always offer one free numbered port past the highest
// wired one (up to 255).
NodePorts node_ports(const PackageDocument& package, const Graph& graph, const Node& node);
// The same with the wires into the node given directly (as GraphIndex::wires_in
// returns them), for callers that have indexed the graph.
NodePorts node_ports(const PackageDocument& package, const Node& node,
                     std::span<const Connection* const> wires_in);

// The ports of the nodes of one graph walk, by node id. Nodes whose ports are
// bound to be alike share one entry: catalogue nodes of one definition with
// no value inputs and no numbered ports, and instances (without a recorded
// interface) of one graph. The package must not change while the table is
// in use.
class PortTable {
 public:
  explicit PortTable(const PackageDocument& package) : package_(package) {}
  PortTable(const PortTable&) = delete;
  PortTable& operator=(const PortTable&) = delete;

  // Computes the ports of `node` (node_ports) and keeps them under its id.
  const NodePorts& add(const Node& node, std::span<const Connection* const> wires_in);
  // The ports kept for node `id`, or null.
  const NodePorts* find(NodeId id) const noexcept {
    const auto it = by_node_.find(id);
    return it == by_node_.end() ? nullptr : it->second;
  }

 private:
  const PackageDocument& package_;
  std::unordered_map<NodeId, const NodePorts*> by_node_;
  // By definition or by instanced graph.
  std::unordered_map<const void*, const NodePorts*> shared_;
  std::deque<NodePorts> ports_;
};

// "Boolean", "Integer", ..., "String" for the TypeCode members; "Unknown"
// for any other number.
std::string_view type_code_name(std::uint32_t code) noexcept;

}  // namespace olv
