#pragma once
// Reading a graph's `paraminputs`: value parameters become the graph's
// exposed parameters; image inputs and connectable value inputs are returned
// by uid for the input nodes that refer to them.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/graph.hpp"
#include "formats/sbs/comp_node.hpp"
#include "formats/sbs/read_context.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

// Never fails and reports nothing: malformed entries take defaults or are
// passed over.
ConnectableInputs read_sbs_param_inputs(XmlNode graph_element, Graph& graph);

// Whether a `paraminput` is one an input node refers to (an image input or a
// connectable value input) rather than an exposed parameter.
bool is_connectable_sbs_param_input(XmlNode paraminput);

// Reports what read_sbs_param_inputs passes over and the writer would not
// write back: elements of an entry it does not read (an input node's label,
// an exposed parameter's attribute or widget option of another name) and an
// exposed parameter listed again under an identifier already read.
void report_unread_param_inputs(XmlNode graph_element, std::string_view graph, SbsWarnings& warnings);

// Appends the `paraminputs` element (input nodes in node order, then exposed
// parameters) and returns the uid of each input node's entry. Cannot fail.
std::unordered_map<NodeId, std::uint64_t> write_sbs_param_inputs(std::string& out, std::uint64_t& uid_counter,
                                                                 const Graph& graph);

}  // namespace olv
