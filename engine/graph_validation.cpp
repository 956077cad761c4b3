#include "engine/graph_validation.hpp"

#include <cmath>
#include <vector>

#include "nodes/function/graph.hpp"
#include "nodes/function/operations.hpp"

namespace olv {

namespace {

bool finite(const Float2& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

std::optional<std::string> check_pattern_graph(const PatternGraph& graph) {
  if (auto valid = graph.validate(); !valid) return std::move(valid.error());
  for (const PatternNode& n : graph.nodes)
    if (!finite(n.position)) return std::string("pattern node positions must be finite");
  return std::nullopt;
}

// The values still to look into, as one explicit stack: nesting depth costs
// heap, never the call stack. A graph's own check runs when its value is
// popped; its nodes' values are pushed after it passed, so the last pushed is
// looked into first.
class NestedGraphs {
 public:
  void push_function_values(const FunctionGraph& graph) {
    for (const FunctionNode& n : graph.nodes)
      if (n.value) push(*n.value);
  }
  void push_pattern_values(const PatternGraph& graph) {
    for (const PatternNode& n : graph.nodes)
      for (const auto& entry : n.parameters) push(entry.second);
  }
  void push(const Value& value) {
    if (value.as_function() != nullptr || value.as_pattern_graph() != nullptr) pending_.push_back(&value);
  }

  std::optional<std::string> drain() {
    while (!pending_.empty()) {
      const Value* v = pending_.back();
      pending_.pop_back();
      if (const FunctionGraph* f = v->as_function()) {
        if (auto problem = validate_function_graph(*f)) return problem;
        push_function_values(*f);
      } else if (const PatternGraph* p = v->as_pattern_graph()) {
        if (auto problem = check_pattern_graph(*p)) return problem;
        push_pattern_values(*p);
      }
    }
    return std::nullopt;
  }

 private:
  std::vector<const Value*> pending_;
};

}  // namespace

std::optional<std::string> validate_function_graph(const FunctionGraph& graph) {
  if (auto order = function_graph::topological_order(graph); !order) return std::move(order.error());
  if (graph.output) {
    const FunctionNode* out = nullptr;
    for (const FunctionNode& n : graph.nodes)
      if (n.id == *graph.output) {
        out = &n;
        break;
      }
    // A node kept for an operation this system lacks may stay the output, so
    // functions read from files remain editable.
    const bool usable = out != nullptr && (out->instance || out->missing || is_function_operation(out->op));
    if (!usable) return std::string("Dot nodes cannot be function outputs");
  }
  for (const FunctionNode& n : graph.nodes)
    if (!finite(n.pos)) return std::string("function node positions must be finite");
  return std::nullopt;
}

std::optional<std::string> validate_function_graph_tree(const FunctionGraph& graph) {
  if (auto problem = validate_function_graph(graph)) return problem;
  NestedGraphs nested;
  nested.push_function_values(graph);
  return nested.drain();
}

std::optional<std::string> validate_pattern_graph_tree(const PatternGraph& graph) {
  if (auto problem = check_pattern_graph(graph)) return problem;
  NestedGraphs nested;
  nested.push_pattern_values(graph);
  return nested.drain();
}

std::optional<std::string> validate_value_graphs(const Value& value) {
  NestedGraphs nested;
  nested.push(value);
  return nested.drain();
}

}  // namespace olv
