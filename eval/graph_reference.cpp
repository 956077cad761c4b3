/*
 * Settles first which package document and path a node refers to, then looks the path up there; a
 * missing piece on the way gives nullopt and leaves the message to the caller. The result holds
 * plain pointers, so the chosen document must stay loaded while it is used.
 */
#include "eval/graph_reference.hpp"

namespace olv {

std::optional<ResolvedGraph> resolve_graph_reference(const PackageDependencies& dependencies,
                                                     const PackageDocument& package,
                                                     const Node& node) {
  const PackageDocument* doc = &package;
  std::string_view path;
  if (!node.instance) {
    const auto it = node.params.find("graph");
    if (it == node.params.end()) return std::nullopt;
    const std::string* text = it->second.as_text();
    if (text == nullptr) return std::nullopt;
    path = *text;
  } else {
    path = node.instance->graph;
    if (!node.instance->package.empty()) {
      const auto dep = dependencies.find(node.instance->package);
      if (dep == dependencies.end() || !dep->second) return std::nullopt;
      // The dependency map keeps owning the package.
      doc = dep->second.get();
    }
  }
  const std::optional<GraphRef> found = doc->find_graph(path);
  if (!found) return std::nullopt;
  return ResolvedGraph{doc, found->index, found->graph};
}

}  // namespace olv
