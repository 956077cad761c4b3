#pragma once
// Keeping the references between the graphs of one package in step when
// graphs change their paths (renamed, moved, pasted, or their folder renamed
// or moved).
//
// Same-package references name a graph by its path ("folder/name", or the
// name alone at the root) or by a bare name only one graph bears. A table of
// path changes maps old paths to new ones; aliases add the bare names that
// resolved to the moved graphs. References into other packages are never
// touched, and keys match whole texts only.
#include <map>
#include <string>

#include "core/cow_vector.hpp"
#include "core/graph.hpp"
#include "core/package.hpp"

namespace olv {

// Old graph path -> new graph path.
using GraphRenames = std::map<std::string, std::string, std::less<>>;

// For each entry (in ascending old path) whose last path segment, looked up
// as a bare name in `document` (where the old paths still hold), finds the
// graph at the entry's old path: segment -> the entry's new path. An earlier
// entry wins a segment.
GraphRenames graph_rename_aliases(const PackageDocument& document, const GraphRenames& renames);

// `renames` widened by its aliases; an alias never replaces an entry.
GraphRenames extend_graph_renames(const PackageDocument& document, const GraphRenames& renames);

// Re-points, in place, every same-package reference whose graph path is a
// key of `renames`: the instance records of nodes and of the function nodes
// in every function graph the graphs hold (FX-map pattern functions too),
// and the "graph" text parameter of "graph_instance" nodes that carry no
// record or a same-package one. A graph no reference of which changes stays
// shared with earlier copies of the list.
void rewrite_graph_references(CowVector<Graph>& graphs, const GraphRenames& renames);
// The same for one graph; whether anything changed.
bool rewrite_graph_references(Graph& graph, const GraphRenames& renames);

}  // namespace olv
