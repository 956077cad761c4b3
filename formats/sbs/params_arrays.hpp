#pragma once
// Curves and gradients of atomic nodes, stored as parameter arrays: lists of
// cells whose fields are plain constant parameters.
#include <cstdint>
#include <string>

#include "core/graph.hpp"
#include "formats/sbs/xml.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

// The most cells of one parameter array that are read.
inline constexpr std::size_t kMaxSbsArrayCells = 4096;

// Reads the first `paramsArrays` of a `compFilter` into the node parameters
// "curve" and "gradient". Never fails, reports nothing.
void read_sbs_params_arrays(Node& node, XmlNode comp_filter);

// Appends one `paramsArrays` element for the node's curve and one for its
// gradient (the stored value, else the definition's default), when present.
void write_sbs_params_arrays(std::string& out, const Node& node, const NodeDefinition& def,
                             std::uint64_t& uid_counter);

}  // namespace olv
