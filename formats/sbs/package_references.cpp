/*
 * Flattens the package names used by one graph or a list of graphs into strings, in visiting
 * order.
 */
#include "formats/sbs/package_references.hpp"

namespace olv {

std::vector<std::string> graph_package_references(const Graph& graph) {
  std::vector<std::string> out;
  for_each_instance_record(graph, [&](const GraphInstance& inst) {
    if (!inst.package.empty()) out.push_back(inst.package);
  });
  // A second pass, so a node with both an instance and this text can give two entries; values that
  // are not text are skipped.
  for (const Node& n : graph.nodes)
    if (const auto it = n.params.find("sbs_package"); it != n.params.end())
      if (const std::string* t = it->second.as_text(); t && !t->empty()) out.push_back(*t);
  return out;
}

std::vector<std::string> collect_package_references(const CowVector<Graph>& graphs) {
  std::vector<std::string> out;
  for (const Graph& g : graphs) {
    std::vector<std::string> refs = graph_package_references(g);
    out.insert(out.end(), std::make_move_iterator(refs.begin()), std::make_move_iterator(refs.end()));
  }
  return out;
}

}  // namespace olv
