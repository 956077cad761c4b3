/*
 * Checks a graph and then the graphs nested in its node values, stopping at the first problem,
 * which is returned as text. check_tree handles the root; drain then pops one value at a time,
 * checks the graph it holds and pushes that graph's own values. The stack holds pointers into the
 * graph being checked, so that graph must not change during the walk.
 */
#include "engine/commands/embedded_graph_checks.hpp"

#include <cmath>
#include <vector>

#include "nodes/function/graph.hpp"
#include "nodes/function/operations.hpp"

namespace olv {

namespace {

bool finite(const Float2& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

std::optional<std::string> check_one(const FunctionGraph& g) {
  if (auto order = function_graph::topological_order(g); !order) return std::move(order.error());
  // No output set is accepted. An id that matches no node leaves `out` null and is refused with
  // the same message as an unusable node.
  if (g.output) {
    const FunctionNode* out = nullptr;
    for (const FunctionNode& n : g.nodes)
      if (n.id == *g.output) {
        out = &n;
        break;
      }
    // A node kept for an operation this program lacks stays a valid output, so
    // such functions read from files remain editable.
    if (out == nullptr || (!out->instance && !out->missing && !is_function_operation(out->op)))
      return std::string("Dot nodes cannot be function outputs");
  }
  for (const FunctionNode& n : g.nodes)
    if (!finite(n.pos)) return std::string("function node positions must be finite");
  return std::nullopt;
}

std::optional<std::string> check_one(const PatternGraph& g) {
  if (auto r = g.validate(); !r) return std::move(r.error());
  for (const PatternNode& n : g.nodes)
    if (!finite(n.position)) return std::string("pattern node positions must be finite");
  return std::nullopt;
}

void push_values(const FunctionGraph& g, std::vector<const Value*>& stack) {
  for (const FunctionNode& n : g.nodes)
    if (n.value) stack.push_back(&*n.value);
}

void push_values(const PatternGraph& g, std::vector<const Value*>& stack) {
  for (const PatternNode& n : g.nodes)
    for (const auto& [name, value] : n.parameters) stack.push_back(&value);
}

// Checks the graphs held by the stacked values, last pushed first.
std::optional<std::string> drain(std::vector<const Value*>& stack) {
  // The explicit stack replaces recursion, so deep nesting grows this vector and not the call
  // stack. Values that hold neither kind of graph are simply dropped.
  while (!stack.empty()) {
    const Value* v = stack.back();
    stack.pop_back();
    if (const FunctionGraph* f = v->as_function()) {
      if (auto problem = check_one(*f)) return problem;
      push_values(*f, stack);
    } else if (const PatternGraph* p = v->as_pattern_graph()) {
      if (auto problem = check_one(*p)) return problem;
      push_values(*p, stack);
    }
  }
  return std::nullopt;
}

// Serves both graph types through the overloads of check_one and push_values. The root is checked
// separately because it is not held in a Value.
template <class G>
std::optional<std::string> check_tree(const G& graph) {
  if (auto problem = check_one(graph)) return problem;
  std::vector<const Value*> stack;
  push_values(graph, stack);
  return drain(stack);
}

}  // namespace

std::optional<std::string> function_graph_problem(const FunctionGraph& graph) { return check_tree(graph); }

std::optional<std::string> pattern_graph_problem(const PatternGraph& graph) { return check_tree(graph); }

}  // namespace olv
