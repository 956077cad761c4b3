#include "gui/graph/node_title.hpp"

#include "eval/ports.hpp"
#include "nodes/catalogue.hpp"

namespace olv::gui {

std::string node_title(const PackageDocument& package, const Node& node) {
  if (!node.label.empty()) return node.label;
  if (node.def == "input_grayscale" || node.def == "input_color" || node.def == "input_value" || node.def == "output")
    return input_label_from_identifier(node_identifier(node));
  if (node.instance) {
    if (auto g = package.resolve_instance(node)) return g->graph->name;
    return "Graph instance";
  }
  if (const NodeDefinition* d = node_definition(node.def)) return std::string(d->label);
  return node.def;
}

}  // namespace olv::gui
