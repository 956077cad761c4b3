#pragma once
// The title a node shows on the canvas and in the lists built from a graph.
#include <string>

#include "core/graph.hpp"
#include "core/package.hpp"

namespace olv::gui {

// The node's label when set; for input and output nodes the label made from
// their identifier; for a graph instance the name of the instanced graph
// (resolved in `package`), or "Graph instance" when it is not found; else
// the catalogue's label of its definition, else the definition id.
std::string node_title(const PackageDocument& package, const Node& node);

}  // namespace olv::gui
