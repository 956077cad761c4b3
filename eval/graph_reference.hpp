#pragma once
// The graph that a graph_instance node uses, in its own package or in a
// loaded dependency package.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/package.hpp"

namespace olv {

// Loaded packages by name, against which package-qualified references
// resolve: those of the evaluation's dependency root.
using PackageDependencies = std::map<std::string, std::shared_ptr<const PackageDocument>, std::less<>>;

struct ResolvedGraph {
  const PackageDocument* document = nullptr;  // the package holding the graph
  std::size_t index = 0;                      // its place in document->graphs
  const Graph* graph = nullptr;
};

// A node without an instance record: its "graph" text parameter looked up in
// `package`. A record with an empty package name: its graph path in
// `package`. A record naming a package: that entry of `dependencies` (exact
// name; absent resolves to nothing), then the path within it.
std::optional<ResolvedGraph> resolve_graph_reference(const PackageDependencies& dependencies,
                                                     const PackageDocument& package,
                                                     const Node& node);

}  // namespace olv
