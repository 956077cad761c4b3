/*
 * Lists a function graph's problems in two stages: those of the function itself, then, if it names
 * an output, whether that output suits the place of use.
 */
#include "engine/function_checks.hpp"

#include <utility>

#include "engine/commands/function_edit_commands.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/function/operations.hpp"

namespace olv {

std::vector<std::string> function_graph_warnings(const Graph& graph, const FunctionGraphTarget& target,
                                                 const FunctionGraph& function) {
  std::vector<std::string> messages = function_graph::collect_issues(function);
  if (!function.output) return messages;
  for (const FunctionNode& out : function.nodes) {
    if (out.id != *function.output) continue;
    // An unknown operation is left to the usage problem above.
    if (out.instance || find_function_operation(out.op) != nullptr)
      if (auto checked = validate_function_output_node(graph, target, function, out.id); !checked)
        messages.push_back(std::move(checked.error()));
    // Only the first node with the output's id is looked at.
    break;
  }
  return messages;
}

}  // namespace olv
