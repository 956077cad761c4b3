#pragma once
// Curves and gradients of atomic nodes, stored as parameter arrays: lists of
// cells whose fields are plain constant parameters.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/graph.hpp"
#include "formats/sbs/read_context.hpp"
#include "formats/sbs/xml.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

// The most cells of one parameter array that are read.
inline constexpr std::size_t kMaxSbsArrayCells = 4096;

// Reads the first `paramsArrays` of a `compFilter` into the node parameters
// "curve" and "gradient". Never fails, reports nothing.
void read_sbs_params_arrays(Node& node, XmlNode comp_filter);

// Reports what the `paramsArrays` of a `compFilter` hold that the writer
// would drop or write otherwise: another array, other fields, cells past
// the first kMaxSbsArrayCells, a curve point's tangents other than broken
// and unlocked. The warnings name the graph `graph`.
void report_unread_sbs_params_arrays(SbsWarnings& warnings, XmlNode comp_filter, std::string_view graph);

// Appends one `paramsArrays` element for the node's curve and one for its
// gradient (the stored value, else the definition's default), when present.
void write_sbs_params_arrays(std::string& out, const Node& node, const NodeDefinition& def,
                             std::uint64_t& uid_counter);

}  // namespace olv
