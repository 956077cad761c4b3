#pragma once
// Reading one `graph` or `function` item of a package into a graph: the
// header (base parameters, options, attributes), the exposed inputs, the
// graph outputs, the nodes and the wires, repaired to one wire per input and
// no cycle.
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/graph.hpp"
#include "formats/sbs/comp_node.hpp"
#include "formats/sbs/read_context.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

// Never fails: what cannot be read becomes a warning. A `function` item gives
// a graph with a function body. The returned graph's folder is empty.
Graph read_sbs_graph(SbsReadContext& context, XmlNode item, std::string name);

// Reports, once per name, each element child of `parent` whose local name
// is not in `read`: the writers write back only what the readers take in, so
// saving over the file would lose it. A package read with a warning keeps no
// path to be saved over without asking. The warning begins with `where`.
void report_unread_sbs_children(SbsWarnings& warnings, XmlNode parent, std::span<const std::string_view> read,
                                std::string_view where);

// Reports what the writer would not write back of a `usages` element: the
// writer writes one usage of a known name for all four components.
// The warnings begin with `where`.
void report_unread_sbs_usages(SbsWarnings& warnings, XmlNode usages, std::string_view where);

// Reports a `gpos` of the `GUILayout` element `layout` whose depth (its third
// number) is not `depth`, or that holds more than three numbers: the writers
// write a position as x, y and the depth of its kind of object. The warning
// begins with `where`.
void report_other_sbs_depth(SbsWarnings& warnings, XmlNode layout, float depth, std::string_view where);

// Reports each `parameter` child of `parameters` other than the base
// parameters whose `relativeTo` is not 0, which the writers write for them,
// once per parameter name. The warnings begin with `where`.
void report_other_sbs_relative_to(SbsWarnings& warnings, XmlNode parameters, std::string_view where);

// Text hashing that also looks up string views without a copy.
struct SbsTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

// compNode uid -> what its conversion gave.
using NodeUidTable = std::unordered_map<std::string, CompNodeEntry, SbsTextHash, std::equal_to<>>;

struct GraphNodesRead {
  std::vector<XmlNode> comp_nodes;  // all of them, also those passed over
  NodeUidTable table;
};
// The node pass: converts the compNodes within the package-wide node limit,
// passing over those without uid and duplicates, and reads their typed value
// inputs.
GraphNodesRead read_graph_nodes(SbsReadContext& context, Graph& graph, XmlNode graph_element,
                                const ConnectableInputs& inputs, const GraphOutputTable& outputs,
                                CompNodeConverter convert = convert_sbs_comp_node);

// The wire pass: the connections of every compNode, mapped onto the nodes'
// ports; then self-wires, second wires into one input and wires that would
// close a cycle are dropped (the earlier wires of a cycle are kept).
void read_graph_wires(SbsReadContext& context, Graph& graph, std::string_view graph_name,
                      const std::vector<XmlNode>& comp_nodes, const NodeUidTable& table);

}  // namespace olv
