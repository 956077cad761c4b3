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
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/cow_vector.hpp"
#include "core/graph.hpp"
#include "core/package.hpp"

namespace olv {

// Old graph path -> new graph path.
using GraphRenames = std::map<std::string, std::string, std::less<>>;

// PackageDocument::find_graph over a document that does not change, with
// the paths and names indexed once: by path first, else by a bare name only
// one graph bears. Borrows the document.
class GraphLookup {
 public:
  explicit GraphLookup(const PackageDocument& document);
  // The index of the graph, or none.
  std::optional<std::size_t> find(std::string_view path_or_name) const;
  const Graph& graph(std::size_t index) const { return document_->graphs[index]; }
  const std::string& path(std::size_t index) const { return paths_[index]; }

 private:
  static constexpr std::size_t kAmbiguous = static_cast<std::size_t>(-1);
  const PackageDocument* document_;
  std::vector<std::string> paths_;
  std::unordered_map<std::string_view, std::size_t> by_path_;  // first graph of a path
  std::unordered_map<std::string_view, std::size_t> by_name_;  // kAmbiguous when shared
};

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

}  // namespace olv
