#pragma once
// Questions asked of a function graph without running it: default
// parameters of operations, node labels and input names, the output node,
// node typing with shape checks, the first problem for display; and the
// compiler that turns a graph into a self-contained program.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/function_graph.hpp"
#include "nodes/function/program.hpp"

namespace olv {

// The default parameter of an operation: the variable name "" of "set",
// "isdefined" and every id beginning with "get_", the loop limit 100 of
// "while", swizzle and sampler settings, the constants' defaults.
std::optional<Value> parse_function_operation(std::string_view op);

namespace function_node {
// The catalogue label (the op text for an unknown op); for an instance its
// cached label, else the last part of its graph path.
std::string label(const FunctionNode& node);
// Catalogue input names of a plain node, then instance port identifiers,
// then the names of a missing-operation list.
std::vector<std::string> input_names(const FunctionNode& node);
}  // namespace function_node

namespace function_graph {

inline constexpr std::size_t node_limit = 4096;

// The first node whose id is `output`, when it carries a missing-operation
// list or its op passes `is_function_operation`.
const FunctionNode* output_node(const FunctionGraph& graph);

// Every node typed after its inputs: node id -> TypeCode number.
std::expected<std::map<std::uint32_t, std::uint32_t>, std::string> topological_order(
    const FunctionGraph& graph);

// At most one text: the first problem that keeps the graph from producing a
// value; empty when usable.
std::vector<std::string> collect_issues(const FunctionGraph& graph);

}  // namespace function_graph

inline constexpr unsigned function_nesting_limit = 8;

// Compiles `graph` into a program. `depth` is 0 for a top-level call and
// `budget` the number of function nodes that may still be compiled (4096 for
// a top-level call), decremented in place, also by nested instances.
std::expected<FunctionProgram, std::string> compile_function_graph(const FunctionGraph& graph,
                                                                   std::uint32_t seed,
                                                                   unsigned depth,
                                                                   std::uint64_t& budget);

}  // namespace olv
