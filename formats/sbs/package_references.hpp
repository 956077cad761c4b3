#pragma once
// The packages a graph refers to: the packages of its graph instances, of the
// function instances inside every function graph it holds, and of its nodes'
// "sbs_package" texts.
#include <cstddef>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/cow_vector.hpp"
#include "core/graph.hpp"
#include "core/pattern_graph.hpp"

namespace olv {

// Steps through the function graphs held as parameter values of a run of
// pattern nodes (parameters in name order). PN is PatternNode or
// const PatternNode.
template <class PN>
class BasicPatternFunctionRun {
 public:
  using Function = std::conditional_t<std::is_const_v<PN>, const FunctionGraph, FunctionGraph>;
  explicit BasicPatternFunctionRun(std::span<PN> nodes) noexcept : nodes_(nodes) {}
  // The next one, or null once the run is exhausted.
  Function* next() noexcept {
    while (node_ < nodes_.size()) {
      auto& params = nodes_[node_].parameters;
      if (!started_) {
        param_ = params.begin();
        started_ = true;
      }
      while (param_ != params.end())
        if (Function* f = (param_++)->second.as_function()) return f;
      ++node_;
      started_ = false;
    }
    return nullptr;
  }

 private:
  std::span<PN> nodes_;
  std::size_t node_ = 0;
  decltype(std::declval<PN&>().parameters.begin()) param_{};
  bool started_ = false;
};
using PatternFunctionRun = BasicPatternFunctionRun<const PatternNode>;
inline const FunctionGraph* next_pattern_function(PatternFunctionRun& run) noexcept { return run.next(); }

// Calls `visit(f)` for every function graph `graph` holds, in this order: its
// function body; then, node by node, its base-parameter functions, its bound
// functions, its function-valued parameters and the function-valued
// parameters of the pattern nodes inside its pattern-graph parameters
// (parameters in name order). G is Graph or const Graph.
template <class G, class Visit>
void for_each_held_function(G& graph, Visit&& visit) {
  if (graph.function) visit(*graph.function);
  for (auto& node : graph.nodes) {
    for (auto& [key, f] : node.base.functions) visit(f);
    for (auto& [name, f] : node.functions) visit(f);
    for (auto& [name, value] : node.params) {
      if (auto* f = value.as_function()) {
        visit(*f);
      } else if (auto* pattern = value.as_pattern_graph()) {
        BasicPatternFunctionRun<std::remove_reference_t<decltype(pattern->nodes.front())>> run(pattern->nodes);
        while (auto* pf = run.next()) visit(*pf);
      }
    }
  }
}

// Calls `visit(record)` for every graph-instance record of `graph`: the
// records of its nodes in node order, then those of the function nodes of
// every function graph it holds (order of for_each_held_function).
template <class G, class Visit>
void for_each_instance_record(G& graph, Visit&& visit) {
  for (auto& node : graph.nodes)
    if (node.instance) visit(*node.instance);
  for_each_held_function(graph, [&](auto& f) {
    for (auto& fn : f.nodes)
      if (fn.instance) visit(*fn.instance);
  });
}

// In order: the instances of the nodes; the function instances of the graph's
// function body and then, node by node, of its base-parameter functions, its
// bound functions and its function-valued parameters (also those of pattern
// nodes inside pattern-graph parameters); the nodes' "sbs_package" texts.
// Duplicates are kept; empty names are left out.
std::vector<std::string> graph_package_references(const Graph& graph);
// The same over a document's graph list, one graph after the other.
std::vector<std::string> collect_package_references(const CowVector<Graph>& graphs);

}  // namespace olv
