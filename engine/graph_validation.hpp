#pragma once
// The checks every function graph and FX-map pattern graph passes before a
// command stores it. Pure: each reads a graph and gives nothing or the first
// problem found as a message, which the command reports under its own id.
#include <optional>
#include <string>

#include "core/function_graph.hpp"
#include "core/pattern_graph.hpp"
#include "core/value.hpp"

namespace olv {

// The graph orders (no missing, unknown or cyclic nodes and the like); a set
// output names a node that instances a graph, carries a function operation
// (not the dot's "passthrough") or stands in for an unsupported operation
// ("Dot nodes cannot be function outputs"); every node position is finite
// ("function node positions must be finite").
std::optional<std::string> validate_function_graph(const FunctionGraph& graph);

// The same for the graph and every function and pattern graph held by its
// nodes' values, nested to any depth.
std::optional<std::string> validate_function_graph_tree(const FunctionGraph& graph);

// The pattern graph's structure (PatternGraph::validate), finite node
// positions ("pattern node positions must be finite"), then every graph held
// by its nodes' parameter values, nested to any depth.
std::optional<std::string> validate_pattern_graph_tree(const PatternGraph& graph);

// The graphs a value holds (function and patternGraph kinds), nested to any
// depth; every other kind passes.
std::optional<std::string> validate_value_graphs(const Value& value);

}  // namespace olv
