#pragma once
// The function graphs of a graph that have problems where they are used,
// each with its place and its messages: what the inspect report lists under
// "functionWarnings" and the package explorer marks on every graph.
#include <string>
#include <vector>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/canvas_target.hpp"

namespace olv {

struct FunctionWarning {
  FunctionGraphTarget target;
  std::vector<std::string> messages;  // never empty
  bool operator==(const FunctionWarning&) const = default;
};

// Every function graph of `graph`, in this order: its own function body;
// then per node in node order its base-parameter functions (base order), its
// dynamic functions (ascending parameter id), and the function values among
// its parameter values (the values it sets in ascending id order, then the
// defaults of the definition's parameters it does not set), a pattern value
// searched node by node and parameter by parameter. Only graphs with
// messages are listed. Only reads the graph.
std::vector<FunctionWarning> collect_function_warnings(const Graph& graph);

// [{"messages": [...], "target": {...}}, ...]
Json function_warnings_to_json(const std::vector<FunctionWarning>& warnings);

}  // namespace olv
