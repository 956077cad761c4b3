#pragma once
// Reading one `graph` or `function` item of a package into a graph.
#include <string>

#include "core/graph.hpp"
#include "formats/sbs/read_context.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

// Never fails: what cannot be read becomes a warning. A `function` item gives
// a graph with a function body.
Graph read_sbs_graph(SbsReadContext& context, XmlNode item, std::string name);

}  // namespace olv
