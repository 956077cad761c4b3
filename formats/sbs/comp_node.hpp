#pragma once
// What the graph reader hands to the conversion of one `compNode` and what it
// gets back: the tables of the graph's inputs and outputs, and the ports of
// the converted node that wires attach to.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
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

// The graph outputs of one graph by uid: identifier, label and usage.
struct GraphOutputInfo {
  std::string identifier;
  Usage usage;
  std::string label;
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

// One `outputBridging` of a read `compInstance`.
struct SbsOutputBridgingRecord {
  std::string uid;
  std::string identifier = "output";
};

// The (uid, output identifier) pairs of a placeholder: per compOutput the
// identifier of the first bridging record of its uid, else "output" for the
// first and "output_{n}" for the n-th; then the bridging records of uids no
// compOutput has. The names are those the node's "outputs" list keeps: an
// identifier is trimmed and its "," and ":" become "_", one left empty is
// named as a compOutput without a record, and ports past the list's 64 are
// left out (wires from them take the first port).
std::vector<OutputPortPair> placeholder_output_ports(const std::vector<SbsCompOutputRecord>& outputs,
                                                     const std::vector<SbsOutputBridgingRecord>& bridgings);

// Sets a placeholder's label and the text parameters that writing it back
// needs ("sbs_kind", "sbs_name", "sbs_package", "sbs_parameters", "outputs",
// "inputs").
void fill_sbs_placeholder(Node& node, std::string_view kind, std::string_view name, std::string_view package,
                          std::optional<std::string_view> parameters,
                          const std::vector<SbsCompOutputRecord>& outputs,
                          const std::vector<SbsOutputBridgingRecord>& bridgings);

// Appends one node for `comp_node` to the graph (a placeholder when it cannot
// be mapped) and returns its entry. Never fails.
using CompNodeConverter = CompNodeEntry (*)(SbsReadContext& context, Graph& graph, XmlNode comp_node,
                                            const ConnectableInputs& inputs, const GraphOutputTable& outputs);
CompNodeEntry convert_sbs_comp_node(SbsReadContext& context, Graph& graph, XmlNode comp_node,
                                    const ConnectableInputs& inputs, const GraphOutputTable& outputs);

// A node's position in the file is its canvas position less this offset.
inline constexpr float kNodeOffsetX = 50.0f;
inline constexpr float kNodeOffsetY = 40.0f;

}  // namespace olv
