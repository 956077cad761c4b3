#pragma once
// Walks over a package document shared by the package commands (explorer
// paste, folder creation and moves, graph renaming, graph instances), so that
// each sees the same order and the same matching.
//
// The walks hand their items to a visitor one at a time; a visitor that
// returns false stops the walk. Nothing is copied but the names handed out.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/function_graph.hpp"
#include "core/graph.hpp"
#include "core/package.hpp"
#include "core/pattern_graph.hpp"

namespace olv {

namespace detail {
// Calls `visit(item)`; a visitor returning void never stops the walk.
template <class F, class T>
bool visit_item(F& visit, T&& item) {
  if constexpr (std::is_void_v<std::invoke_result_t<F&, T>>) {
    visit(std::forward<T>(item));
    return true;
  } else {
    return static_cast<bool>(visit(std::forward<T>(item)));
  }
}
}  // namespace detail

// The resource names a graph uses: first every name of `names` (the graph's
// own list, ascending as the collection keeps it), then, node by node, the
// text of the node's "resource" parameter when it holds text. Duplicates are
// kept. `visit` takes a std::string.
template <class Names, class Nodes, class F>
void resource_references(const Names& names, const Nodes& nodes, F&& visit) {
  for (const auto& name : names)
    if (!detail::visit_item(visit, std::string(name))) return;
  for (const Node& node : nodes) {
    auto it = node.params.find(std::string_view("resource"));
    if (it == node.params.end()) continue;
    const std::string* text = it->second.as_text();
    if (text == nullptr) continue;
    if (!detail::visit_item(visit, std::string(*text))) return;
  }
}

// The function graphs held in the parameters of a pattern graph's nodes:
// nodes in stored order, parameters in ascending id order; nothing without a
// pattern graph. `visit` takes a const FunctionGraph&.
template <class F>
void pattern_function_graphs(const PatternGraph* pattern, F&& visit) {
  if (pattern == nullptr) return;
  for (const PatternNode& node : pattern->nodes)
    for (const auto& [id, value] : node.parameters)
      if (const FunctionGraph* graph = value.as_function())
        if (!detail::visit_item(visit, *graph)) return;
}

// True when some graph's path ("{folder}/{name}", or the bare name at the
// root) equals `path` byte for byte.
bool graphs_contain_path(const CowVector<Graph>& graphs, std::string_view path);
// The same for resources.
bool resources_contain_path(std::span<const Resource> resources, std::string_view path);

}  // namespace olv
