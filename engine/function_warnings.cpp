/*
 * Gathers the warnings of the function graphs used in a graph, either afresh or by reusing an
 * earlier pass. Both ways go through scan_node, which fixes the order of a node's results, and
 * Scan, which appends to the caller's list. FunctionWarningMemo::update first keeps the places
 * that did not change, then scans the other graphs, where find_known takes over the results of
 * nodes still shared with the last pass.
 */
#include "engine/function_warnings.hpp"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>

#include "engine/canvas_records.hpp"
#include "engine/function_checks.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

namespace {

struct Scan {
  const Graph& graph;
  std::vector<FunctionWarning>& out;

  void visit(FunctionGraphTarget target, const FunctionGraph& function) {
    std::vector<std::string> messages = function_graph_warnings(graph, target, function);
    if (!messages.empty()) out.push_back({std::move(target), std::move(messages)});
  }

  void visit_value(const Node& node, const std::string& name, const Value& value) {
    if (const FunctionGraph* f = value.as_function()) {
      visit({FunctionGraphTarget::Parameter{node.id, name}}, *f);
    } else if (const PatternGraph* p = value.as_pattern_graph()) {
      for (const PatternNode& pn : p->nodes)
        for (const auto& [pname, pvalue] : pn.parameters)
          if (const FunctionGraph* f = pvalue.as_function())
            visit({FunctionGraphTarget::Pattern{node.id, pn.id, pname}}, *f);
    }
  }
};

// Whether scan_node visits anything.
bool holds_functions(const Node& node) {
  // Must cover the same four sources as scan_node: one missed here would drop its warnings from
  // the memo, while collect_function_warnings still reports them.
  if (!node.base.functions.empty() || !node.functions.empty()) return true;
  const auto scanned = [](ValueKind kind) { return kind == ValueKind::Function || kind == ValueKind::PatternGraph; };
  for (const auto& [name, value] : node.params)
    if (scanned(value.kind())) return true;
  if (const NodeDefinition* def = node_definition(node.def))
    for (const ParameterDefinition& p : def->parameters)
      if (scanned(p.default_value.kind()) && !node.params.contains(p.id)) return true;
  return false;
}

void scan_node(Scan& scan, const Node& node) {
  for (const auto& [key, function] : node.base.functions)
    scan.visit({FunctionGraphTarget::Base{node.id, key.key}}, function);
  for (const auto& [name, function] : node.functions) scan.visit({FunctionGraphTarget::Dynamic{node.id, name}}, function);
  for (const auto& [name, value] : node.params) scan.visit_value(node, name, value);
  if (const NodeDefinition* def = node_definition(node.def))
    for (const ParameterDefinition& p : def->parameters) {
      const ValueKind kind = p.default_value.kind();
      if (kind != ValueKind::Function && kind != ValueKind::PatternGraph) continue;
      // The set value was visited above; visiting the default too could list the same parameter
      // twice.
      if (node.params.contains(p.id)) continue;
      scan.visit_value(node, std::string(p.id), p.default_value);
    }
}

}  // namespace

std::vector<FunctionWarning> collect_function_warnings(const Graph& graph) {
  std::vector<FunctionWarning> out;
  Scan scan{graph, out};
  if (graph.function) scan.visit({FunctionGraphTarget::Graph{}}, *graph.function);
  for (const Node& node : graph.nodes) scan_node(scan, node);
  return out;
}

void FunctionWarningMemo::update(const CowVector<Graph>& graphs) {
  std::vector<Place> next(graphs.size());
  std::vector<bool> taken(places_.size(), false);
  std::vector<bool> done(graphs.size(), false);
  // A graph whose nodes and own function are those its place had keeps
  // what it gave.
  for (std::size_t i = 0; i < graphs.size() && i < places_.size(); ++i) {
    const Graph& graph = graphs[i];
    Place& place = places_[i];
    // Removing the first of three graphs shifts the others to places 0 and 1, where the stamps no
    // longer match; both are scanned again, yet their nodes are then found among the old places.
    if (place.nodes.stamp() != graph.nodes.stamp() || place.function != graph.function) continue;
    // The place is emptied by the move, so `taken` keeps it out of `gone`.
    next[i] = std::move(place);
    taken[i] = done[i] = true;
  }
  // The nodes of any other graph are looked for among those of the places
  // left (its own before it changed, or the one it came from when graphs
  // moved).
  std::vector<Place*> gone;
  for (std::size_t j = 0; j < places_.size(); ++j)
    if (!taken[j] && !places_[j].known.empty()) gone.push_back(&places_[j]);
  for (std::size_t i = 0; i < graphs.size(); ++i)
    if (!done[i]) scan(graphs[i], gone, next[i]);
  // Not sooner: `gone` points into the old places, whose node lists keep the addresses used as
  // keys from being reused.
  places_ = std::move(next);
}

void FunctionWarningMemo::scan(const Graph& graph, const std::vector<Place*>& gone, Place& out) {
  ++graphs_scanned_;
  out.nodes = graph.nodes;
  out.function = graph.function;
  Scan scan{graph, out.found};
  if (graph.function) scan.visit({FunctionGraphTarget::Graph{}}, *graph.function);
  ids_.clear();
  for (const Node& node : graph.nodes) ids_.push_back(node.id);
  // equal_range needs sorted ids. Ids 5, 7, 5 become 5, 5, 7: node 7 is alone, while both nodes
  // with 5 are scanned anew and not remembered.
  std::ranges::sort(ids_);
  for (const Node& node : graph.nodes) {
    if (!holds_functions(node)) continue;
    const bool alone = std::ranges::equal_range(ids_, node.id).size() == 1;
    if (alone && find_known(node, gone, out)) continue;
    ++nodes_scanned_;
    // Marks where this node's warnings start: with 2 entries before and 3 added, elements 2 to 4
    // are remembered. An empty slice is stored too, which spares a node without problems the next
    // scan.
    const std::size_t first = out.found.size();
    scan_node(scan, node);
    if (alone)
      out.known.emplace(&node, std::vector<FunctionWarning>(out.found.begin() + std::ptrdiff_t(first), out.found.end()));
  }
}

bool FunctionWarningMemo::find_known(const Node& node, const std::vector<Place*>& gone, Place& out) {
  for (Place* place : gone)
    if (auto known = place->known.extract(&node)) {
      // Copied before the handle moves on, since `found` and `known` both need the warnings.
      out.found.insert(out.found.end(), known.mapped().begin(), known.mapped().end());
      out.known.insert(std::move(known));
      return true;
    }
  return false;
}

}  // namespace olv
