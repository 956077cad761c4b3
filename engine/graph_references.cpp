/*
 * Resolves graph references by path or unique bare name, and rewrites them after graphs have
 * changed paths. GraphLookup indexes a document, graph_rename_aliases uses it to find the bare
 * names that led to moved graphs, and extend_graph_renames merges these into the rename table.
 * That has to happen while the document still holds the old paths. rewrite_graph_references then
 * applies a table, testing each graph read-only before it writes.
 */
#include "engine/graph_references.hpp"

#include <string_view>
#include <type_traits>
#include <utility>

#include "formats/sbs/package_references.hpp"

namespace olv {

namespace {

// "a/b/c" gives "c"; a path without a slash is returned whole.
std::string_view reference_last_segment(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The "graph" text a bare-named instance node carries, when it counts as a
// same-package reference.
template <class N>
auto* graph_text_reference(N& node) {
  using Text = std::conditional_t<std::is_const_v<N>, const std::string, std::string>;
  // A typed null keeps the deduced return type the same at each return; a plain nullptr would not
  // match the final Text pointer.
  Text* none = nullptr;
  if (std::string_view(node.def) != "graph_instance") return none;
  if (node.instance && !node.instance->package.empty()) return none;
  const auto it = node.params.find("graph");
  if (it == node.params.end()) return none;
  return static_cast<Text*>(it->second.as_text());
}

// Serves as both test and rewrite. With `apply` false it only reports whether some reference would
// change; a const graph compiles without the assignments.
template <class G>
bool visit_references(G& graph, const GraphRenames& renames, bool apply) {
  bool hit = false;
  for_each_instance_record(graph, [&](auto& inst) {
    if (!inst.package.empty()) return;
    const auto it = renames.find(inst.graph);
    if (it == renames.end()) return;
    hit = true;
    if constexpr (!std::is_const_v<G>) {
      if (apply) inst.graph = it->second;
    }
  });
  for (auto& node : graph.nodes) {
    auto* text = graph_text_reference(node);
    if (text == nullptr) continue;
    // The text is looked up once and replaced at most once here, so a table that swaps "a" and "b"
    // does not send "a" to "b" and back.
    const auto it = renames.find(*text);
    if (it == renames.end()) continue;
    hit = true;
    if constexpr (!std::is_const_v<G>) {
      if (apply) *text = it->second;
    }
  }
  return hit;
}

}  // namespace

GraphLookup::GraphLookup(const PackageDocument& document) : document_(&document) {
  const std::size_t n = document.graphs.size();
  paths_.reserve(n);
  // All paths are in place before by_path_ takes views of them, since growth of the vector could
  // move the strings and leave the views dangling.
  for (const Graph& g : document.graphs) paths_.push_back(g.path());
  by_path_.reserve(n);
  by_name_.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    by_path_.try_emplace(paths_[i], i);
    const auto [it, added] = by_name_.try_emplace(document.graphs[i].name, i);
    // A second or later graph of the same name marks the name as shared, so find gives no result
    // for it unless it is also a path.
    if (!added) it->second = kAmbiguous;
  }
}

std::optional<std::size_t> GraphLookup::find(std::string_view path_or_name) const {
  if (const auto it = by_path_.find(path_or_name); it != by_path_.end()) return it->second;
  if (const auto it = by_name_.find(path_or_name); it != by_name_.end() && it->second != kAmbiguous)
    return it->second;
  return std::nullopt;
}

GraphRenames graph_rename_aliases(const PackageDocument& document, const GraphRenames& renames) {
  GraphRenames aliases;
  if (renames.empty()) return aliases;
  const GraphLookup lookup(document);
  for (const auto& [old_path, new_path] : renames) {
    const std::string_view name = reference_last_segment(old_path);
    const std::optional<std::size_t> found = lookup.find(name);
    // For "a/x" the bare name "x" becomes an alias only if it finds the graph at "a/x". If a root
    // graph "x" exists, its path wins the lookup and no alias is made.
    if (!found || lookup.path(*found) != old_path) continue;
    aliases.try_emplace(std::string(name), new_path);
  }
  return aliases;
}

GraphRenames extend_graph_renames(const PackageDocument& document, const GraphRenames& renames) {
  GraphRenames out = renames;
  for (auto& [alias, path] : graph_rename_aliases(document, renames)) out.try_emplace(alias, std::move(path));
  return out;
}

void rewrite_graph_references(CowVector<Graph>& graphs, const GraphRenames& renames) {
  if (renames.empty()) return;
  for (std::size_t i = 0; i < graphs.size(); ++i)
    if (visit_references(std::as_const(graphs)[i], renames, false)) visit_references(graphs[i], renames, true);
}

}  // namespace olv
