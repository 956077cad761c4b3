#pragma once
// Reading a graph's `paraminputs`: value parameters become the graph's
// exposed parameters; image inputs and connectable value inputs are returned
// by uid for the input nodes that refer to them.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/graph.hpp"
#include "formats/sbs/comp_node.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

// Never fails and reports nothing: malformed entries take defaults or are
// passed over.
ConnectableInputs read_sbs_param_inputs(XmlNode graph_element, Graph& graph);

// Appends the `paraminputs` element (input nodes in node order, then exposed
// parameters) and returns the uid of each input node's entry. Cannot fail.
std::unordered_map<NodeId, std::uint64_t> write_sbs_param_inputs(std::string& out, std::uint64_t& uid_counter,
                                                                 const Graph& graph);

}  // namespace olv
