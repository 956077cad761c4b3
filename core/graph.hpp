#pragma once
// Graphs of a package: nodes joined by wires, the graph's output settings,
// the inputs it exposes to its users, presets, attributes and the canvas
// annotations drawn over it; the edits and the walks over the wires.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/annotations.hpp"
#include "core/cow_vector.hpp"
#include "core/graph_instance.hpp"
#include "core/base_parameters.hpp"
#include "core/function_graph.hpp"
#include "core/value.hpp"
#include "core/vector_types.hpp"

namespace olv {

// Identifier of a node within its graph, handed out by the graph's counter.
using NodeId = std::uint64_t;

struct Node {
  NodeId id = 0;
  std::string def;                        // node catalogue id
  std::optional<GraphInstance> instance;  // the instanced graph, for instance nodes
  std::string label;
  Float2 pos{0.0f, 0.0f};
  ValueMap params;
  std::map<std::string, std::string, std::less<>> bindings;  // parameter id -> exposed input id
  std::map<std::string, FunctionGraph, std::less<>> functions;
  std::map<std::string, TypeCode, std::less<>> inputValues;
  BaseParameters base;
  bool disabled = false;

  // Ports declared by the "inputs" and "outputs" text parameters.
  struct DeclaredPorts {
    std::vector<std::string> inputs;
    std::vector<std::pair<std::string, bool>> outputs;  // (id, greyscale)
    bool operator==(const DeclaredPorts&) const = default;
  };
  DeclaredPorts declared_instance_ports() const;

  // An output passes its input on as it is, and a package keeps no base
  // parameters for it (its element in the file holds none): the commands
  // set none on it and the Properties panel offers none.
  bool keeps_base_parameters() const { return def != "output"; }

  bool operator==(const Node&) const = default;
};
using DeclaredPorts = Node::DeclaredPorts;

// A wire from output `fromPort` of node `from` into input `toPort` of `to`.
// A graph's nodes. Copies of a graph share the nodes neither copy has
// changed (core/cow_vector.hpp): change a node through a changing access of
// the list (find_node, operator[]) and only that node is copied.
using NodeList = CowVector<Node>;

struct Connection {
  NodeId from = 0;
  std::string fromPort;
  NodeId to = 0;
  std::string toPort;

  bool operator==(const Connection&) const = default;
};
// A graph's wires, shared by copies of the graph the same way as its nodes.
using ConnectionList = CowVector<Connection>;

enum class ParameterEditor : std::uint8_t {
  Slider = 0,
  Input = 1,
  Color = 2,
  Dropdown = 3,
  Toggle = 4,
  Text = 5,
};
// The text names of the editors, indexed by their numbers.
inline constexpr std::array<std::string_view, 6> parameter_editor_names{"slider",   "input",  "color",
                                                                       "dropdown", "toggle", "text"};

// The editors an exposed input holding a value of `kind` may use, its default
// first: slider or input for numbers (colour too for float3 and float4),
// toggle, color or input, dropdown, text. Empty for curves, gradients,
// functions and pattern graphs.
std::span<const ParameterEditor> allowed_parameter_editors(ValueKind kind) noexcept;
// The editor shown when none is recorded: the first allowed one, input for
// the kinds that allow none.
ParameterEditor default_parameter_editor(ValueKind kind) noexcept;

// An input of a graph as its users see it.
struct ExposedParameter {
  std::string id{};
  std::string label{};
  std::string group{};
  Value default_value{};  // "default" in the JSON form
  std::string description{};
  std::optional<ParameterEditor> editor{};
  bool clamp = false;
  std::optional<float> step{};
  float min = 0.0f;
  float max = 1.0f;
  std::vector<std::string> options{};

  // The stored editor when it suits the kind of the default, else the
  // kind's first choice.
  ParameterEditor effective_editor() const noexcept;

  bool operator==(const ExposedParameter&) const = default;
};

struct GraphAttributes {
  std::string label, category, description, author, authorUrl, tags, group, userData;
  bool operator==(const GraphAttributes&) const = default;
};

struct GraphPreset {
  std::string name;
  ValueMap values;  // exposed input id -> value
  bool operator==(const GraphPreset&) const = default;
};

// Failure of a graph edit.
struct GraphError {
  enum class Kind : std::uint8_t { NoNode, NoGraph, Cycle, IdsExhausted };
  Kind kind = Kind::Cycle;
  NodeId node = 0;    // NoNode
  std::string graph;  // NoGraph

  static GraphError no_node(NodeId id) { return {Kind::NoNode, id, {}}; }
  static GraphError no_graph(std::string name) { return {Kind::NoGraph, 0, std::move(name)}; }
  static GraphError cycle() { return {Kind::Cycle, 0, {}}; }
  static GraphError ids_exhausted() { return {Kind::IdsExhausted, 0, {}}; }

  std::string message() const;
  bool operator==(const GraphError&) const = default;
};

struct Graph;

// Read-only view of one graph, valid while the graph is unchanged: its nodes
// by id (ascending) and, for every id that wires touch, the wires into and
// out of it in the order of the graph's connections. Wires are indexed
// whether or not their end nodes exist. Flat sorted arrays, looked up by
// binary search.
class GraphIndex {
 public:
  struct Entry {
    NodeId id;
    const Node* node;
  };
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // The nodes in ascending id order; of nodes sharing an id, the first.
  std::span<const Entry> nodes() const noexcept { return nodes_; }
  std::size_t size() const noexcept { return nodes_.size(); }
  // The place of `id` in nodes(), or npos.
  std::size_t position(NodeId id) const noexcept;
  bool contains(NodeId id) const noexcept { return position(id) != npos; }
  const Node* node(NodeId id) const noexcept;
  // The wires whose `to` / `from` is `id`, in the graph's order.
  std::span<const Connection* const> wires_in(NodeId id) const noexcept { return in_.find(id); }
  std::span<const Connection* const> wires_out(NodeId id) const noexcept { return out_.find(id); }

 private:
  friend struct Graph;
  struct Lists {
    std::vector<NodeId> keys;           // ascending
    std::vector<std::size_t> starts;    // keys.size() + 1 offsets into wires
    std::vector<const Connection*> wires;
    std::span<const Connection* const> find(NodeId id) const noexcept;
  };
  std::vector<Entry> nodes_;
  Lists in_, out_;
};

struct Graph {
  std::string name;
  std::string folder;
  std::optional<FunctionGraph> function;
  std::uint32_t functionType = 0;
  NodeList nodes;
  ConnectionList connections;
  std::vector<Frame> frames;
  std::vector<Comment> comments;
  std::vector<Pin> pins;
  Int2 size{10, 10};
  OutputFormat format = OutputFormat::U16;
  std::int32_t seed = 0;
  std::int32_t pixelRatio = 0;
  Inheritance pixelRatioMode = Inheritance::RelativeToInput;
  std::array<bool, 2> tiling{true, true};
  Inheritance tilingMode = Inheritance::RelativeToInput;
  Float3 physicalSize{0.0f, 0.0f, 0.0f};
  std::vector<ExposedParameter> exposed;
  ValueMap inputs;
  std::vector<GraphPreset> presets;
  std::map<std::string, std::string, std::less<>> inputImages;
  std::set<std::string, std::less<>> inputImagesLinear;
  GraphAttributes attributes;
  NodeId nextId = 1;

  Graph() = default;
  explicit Graph(std::string graph_name);
  // Compiled once, in core/graph.cpp, rather than in every unit that copies,
  // moves or drops a graph. Nothing assigns one graph's copy over another,
  // so that assignment stays with whoever writes it.
  Graph(const Graph&);
  Graph(Graph&&) noexcept;
  Graph& operator=(const Graph&) = default;
  Graph& operator=(Graph&&) noexcept;
  ~Graph();

  // Appends a node with a fresh id. The counter never hands out an id twice:
  // once it has reached the largest 64-bit value the graph takes no more
  // nodes and the call fails.
  std::expected<NodeId, GraphError> add_node(std::string def, Float2 pos);

  // Adds the wire, replacing any wire into the same input. Fails without a
  // change when an end is missing or the wire would close a cycle.
  std::expected<void, GraphError> connect(NodeId from, std::string_view fromPort, NodeId to,
                                          std::string_view toPort);
  // True when `target` can be reached from `start` along the wires.
  bool would_create_cycle(NodeId start, NodeId target) const;
  bool disconnect_input(NodeId to, std::string_view toPort);
  const Connection* connection_to(NodeId to, std::string_view toPort) const noexcept;
  // The stored value of an exposed input, else its default; null for an id
  // that is neither.
  const Value* input_value(std::string_view id) const noexcept;
  void remove_nodes(const std::vector<NodeId>& ids);

  // "{folder}/{name}", or the name alone at the root.
  std::string path() const;

  const Node* find_node(NodeId id) const noexcept;
  // The node made this graph's own (see NodeList), or null.
  Node* find_node(NodeId id);

  GraphIndex nodes_by_id() const;
  // The nodes met walking from `start` upstream (against the wires) or
  // downstream, in order of discovery, without `start` itself; wires to
  // nodes the index does not hold are not followed.
  static std::vector<NodeId> reachable_nodes(const GraphIndex& index, NodeId start,
                                             bool upstream);
  // The seeds and every node they depend on.
  static std::set<NodeId> upstream_closure(const GraphIndex& index,
                                           const std::vector<NodeId>& seeds);
  // Each node after the nodes it reads; nodes on or below a cycle are left out.
  static std::vector<NodeId> topological_order(const GraphIndex& index);

  bool operator==(const Graph&) const = default;
};

}  // namespace olv
