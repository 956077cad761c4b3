#pragma once
// Reading function graphs and canvas objects stored inside SBS elements.
#include <expected>
#include <string>

#include "core/function_graph.hpp"
#include "core/graph.hpp"
#include "core/pattern_graph.hpp"
#include "formats/sbs/gui_objects.hpp"
#include "formats/sbs/read_context.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

// The function graph of a `dynamicValue` element, or the reason it cannot be
// read.
std::expected<FunctionGraph, std::string> read_function_graph(XmlNode dynamic_value);

// The pattern graph of an FX-map's `paramsGraph` element, or the reason it
// cannot be read.
std::expected<PatternGraph, std::string> read_sbs_params_graph(XmlNode params_graph);


}  // namespace olv
