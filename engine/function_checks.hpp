#pragma once
// The problems a function graph shows at its place of use: what the
// parameter inspector and the function warnings scan report.
#include <string>
#include <vector>

#include "core/function_graph.hpp"
#include "core/graph.hpp"
#include "engine/canvas_target.hpp"

namespace olv {

// The function's first usage problem, then the output check of its place
// (engine/commands/function_edit_commands.hpp) when the output names an instance or
// a node whose operation the function catalogue knows, a Dot included.
std::vector<std::string> function_graph_warnings(const Graph& graph, const FunctionGraphTarget& target,
                                                 const FunctionGraph& function);

}  // namespace olv
