#pragma once
// What the graph reader hands to the conversion of one `compNode` and what it
// gets back: the tables of the graph's inputs and outputs, and the ports of
// the converted node that wires attach to.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/graph.hpp"
#include "core/usage.hpp"
#include "formats/sbs/child_lookups.hpp"
#include "formats/sbs/read_context.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

// An image input or connectable value input of a graph.
struct ConnectableInput {
  std::string identifier;
  Value default_value;
  std::uint32_t type_code = 0;  // the SBS type
  Usage usage;
};
// By the input's "uid" value.
using ConnectableInputs = std::unordered_map<std::string, ConnectableInput>;

// The graph outputs of one graph by uid: identifier and usage.
struct GraphOutputInfo {
  std::string identifier;
  Usage usage;
};
using GraphOutputTable = std::unordered_map<std::string, GraphOutputInfo>;

// One converted compNode.
struct CompNodeEntry {
  std::vector<OutputPortPair> outputs;  // output uid -> port, in output order
  std::unordered_map<std::string, std::string> input_names;  // SBS input identifier -> port
  NodeId node_id = 0;
  std::size_t node_index = 0;  // position in the graph's node list
  // Wires into unknown inputs are kept (graph instances and placeholders).
  bool open_inputs = false;
};

// Appends one node for `comp_node` to the graph (a placeholder when it cannot
// be mapped) and returns its entry. Never fails.
using CompNodeConverter = CompNodeEntry (*)(SbsReadContext& context, Graph& graph, XmlNode comp_node,
                                            const ConnectableInputs& inputs, const GraphOutputTable& outputs);
CompNodeEntry convert_sbs_comp_node(SbsReadContext& context, Graph& graph, XmlNode comp_node,
                                    const ConnectableInputs& inputs, const GraphOutputTable& outputs);

}  // namespace olv
