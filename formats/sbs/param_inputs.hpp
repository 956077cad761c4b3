#pragma once
// Reading a graph's `paraminputs`: value parameters become the graph's
// exposed parameters; image inputs and connectable value inputs are returned
// by uid for the input nodes that refer to them.
#include "core/graph.hpp"
#include "formats/sbs/comp_node.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

// Never fails and reports nothing: malformed entries take defaults or are
// passed over.
ConnectableInputs read_sbs_param_inputs(XmlNode graph_element, Graph& graph);

}  // namespace olv
