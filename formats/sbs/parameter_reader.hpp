#pragma once
// Reading `parameter` elements: the base parameters of a graph or node, and
// the value of one node parameter (a constant or a function graph).
#include <cstdint>
#include <string_view>

#include "core/base_parameters.hpp"
#include "core/graph.hpp"
#include "formats/sbs/read_context.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

// The base parameters of the element's `parameter` children (defaults for
// what is absent; a null element gives the defaults). Values the setter
// refuses and unreadable functions become warnings.
BaseParameters read_sbs_parameters(XmlNode parameters, SbsWarnings& warnings, std::string_view source = {});

// `source` is the text the tree was parsed from (function graphs keep parts
// of it).
// Reads the `paramValue` of a `parameter` into node.params[name] (a constant
// coerced to `kind`, or a function when `kind` is function) or
// node.functions[name] (a function driving a value).
void read_sbs_param_value(SbsWarnings& warnings, Node& node, std::string_view name, ValueKind kind,
                          std::uint32_t choices, XmlNode parameter, std::string_view graph_name,
                          std::string_view source = {});

}  // namespace olv
