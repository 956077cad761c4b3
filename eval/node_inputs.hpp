#pragma once
// What a node is cooked from: its connected inputs (images for image ports,
// variables for value ports), a hash per input for the cache key, the
// primary input whose settings relative base parameters follow, the resolved
// output settings with base-parameter functions run, and the cook size.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/graph.hpp"
#include "core/value.hpp"
#include "eval/node_output.hpp"
#include "eval/output_settings.hpp"
#include "eval/ports.hpp"
#include "image/image.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

struct NodeResult;

// A node's variables: the graph's map, copied for this node on its first
// change so untouched nodes share the graph's map.
class NodeVariables {
 public:
  explicit NodeVariables(const ValueMap& graph) noexcept : shared_(&graph) {}
  const ValueMap& get() const noexcept { return own_ ? *own_ : *shared_; }
  ValueMap& edit() {
    if (!own_) own_ = *shared_;
    return *own_;
  }

 private:
  const ValueMap* shared_;
  std::optional<ValueMap> own_;
};

struct NodeInputs {
  // Per input port, in port order: the source output, or none.
  std::vector<std::optional<NodeOutput>> connected;
  // Per input port that is not a value port, in port order.
  std::vector<std::optional<Image>> images;
  // Per input port: a hash of the source node's key and output index, 0 when
  // nothing usable is connected.
  std::vector<std::uint64_t> hashes;
  // The message of the last input that failed.
  std::optional<std::string> error;
  // Index of the primary input port, and the settings it brings.
  std::optional<std::size_t> primary;
  std::optional<OutputSettings> primary_settings;
};

// Results of the nodes evaluated so far, by id.
using NodeResults = std::map<NodeId, NodeResult>;

// Whether input `port` of `node` is read as a value, and of which type.
std::optional<TypeCode> value_port_type(const Node& node, std::string_view port);

// Gathers the inputs of `node` (steps 1-5 of the input walk and the primary
// input). Value ports write their variables into `variables`.
NodeInputs gather_node_inputs(const GraphIndex& index, const Node& node,
                              const NodeDefinition* definition, const NodePorts& ports,
                              const PortTable& port_table, const NodeResults& results,
                              const OutputSettings& graph_settings, NodeVariables& variables);

struct ResolvedSettings {
  OutputSettings settings;
  // Base parameter (0..5) -> value; empty without base-parameter functions.
  std::map<std::uint8_t, Value> base_values;
  // The failure of a base-parameter function, with `settings` then resolved
  // from the node's own base parameters.
  std::optional<std::string> error;
};

// The node's output settings against the graph's settings, running the
// functions attached to its base parameters.
ResolvedSettings resolve_node_settings(const Node& node, const NodeInputs& inputs,
                                       const OutputSettings& parent,
                                       const NodeVariables& variables);

// The size at which settings of width × height are cooked under a preview
// cap: the larger side brought down to the cap (at least 1 pixel a side).
std::pair<std::uint32_t, std::uint32_t> capped_cook_size(std::uint32_t width,
                                                         std::uint32_t height,
                                                         std::optional<std::uint32_t> cap) noexcept;

// The type code of a value's kind (colours are Float4, enums Integer); none
// for curves, gradients, functions and pattern graphs.
std::optional<TypeCode> value_type_code_of(const Value& value) noexcept;

// The type's zero: false, 0, the zero vector or the empty text.
Value zero_value(TypeCode type);

}  // namespace olv
