#pragma once
// What an open document keeps about the graphs it instantiates, and how the
// session tells which documents depend on which packages.
//
// Graph-instance nodes carry a record of the instanced graph (its ports, its
// label and its current input values); function instance nodes carry a
// resolved copy of the called function. Both go stale when the instanced
// package changes, and are re-derived after every recorded edit.
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/cow_vector.hpp"
#include "core/graph.hpp"
#include "core/package.hpp"

namespace olv {

using PackageLinkMap = std::map<std::string, std::shared_ptr<const PackageDocument>, std::less<>>;
using PackageKeySet = std::set<std::string, std::less<>>;

// A graph-instance node whose record would change, with the record it should
// hold now.
struct InstanceRefresh {
  std::size_t graph = 0;
  std::size_t node = 0;
  GraphInstance instance;
};

// The instance record node `node` of `graph` should hold when it instances
// `target`: the target's interface ports, then the old ports that a wire of
// `graph` still uses on the node (in their old order), the target's label
// (or name) and its current input values. None when the node instances no
// graph (no record and no "graph" text parameter).
std::optional<GraphInstance> refreshed_instance(const Graph& graph, const Node& node, const Graph& target);

// The graph-instance nodes of `document` that instance a material graph of
// the same package and whose record differs from what it should be now, in
// graph and node order.
std::vector<InstanceRefresh> instance_refreshes(const PackageDocument& document);

// Re-derives, from the packages of `links`, the instance records of every
// graph-instance node of `document` (same-package instances included) and
// the resolved functions of the function instances in its graphs' function
// bodies and node functions. Changes only what differs (graphs no one
// changes stay shared) and answers whether anything changed.
bool refresh_instance_data(PackageDocument& document, const PackageLinkMap& links);
// Whether refresh_instance_data would change anything (nothing is copied).
bool instance_data_stale(const PackageDocument& document, const PackageLinkMap& links);

// Whether any graph refers, directly or through the packages of `links`
// (each key visited once), to a key of `changed`.
bool depends_on_changed(const CowVector<Graph>& graphs, const PackageKeySet& changed, const PackageLinkMap& links);

// Whether `copy`, a linked copy of an open package, still equals `open`:
// the same name, the same graphs and the same resources (dependency maps are
// not compared).
bool linked_copy_matches(const PackageDocument& copy, const PackageDocument& open);
// Whether every graph of `copy` is the very graph of `open` (same count,
// shared storage).
bool shares_graphs(const PackageDocument& copy, const PackageDocument& open);

}  // namespace olv
