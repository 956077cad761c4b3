#pragma once
// The check a function or FX-map pattern graph passes before an edit stores
// it: the graph orders and types without error (no cycle, no unknown
// operation, no dangling input), a set output is a usable node, and every
// node position is finite, down through the graphs held in node values.
#include <optional>
#include <string>

#include "core/function_graph.hpp"
#include "core/pattern_graph.hpp"

namespace olv {

// The first problem found, none when the graph may be stored.
std::optional<std::string> function_graph_problem(const FunctionGraph& graph);
std::optional<std::string> pattern_graph_problem(const PatternGraph& graph);

}  // namespace olv
