#pragma once
// Function instances: the interface of a Graph used as a function, and the
// refresh that brings every instance node of a function graph up to date
// with the Function Graph it calls, storing a private refreshed copy of the
// called body in the node.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/function_graph.hpp"
#include "core/graph.hpp"
#include "core/package.hpp"
#include "core/pattern_graph.hpp"

namespace olv {

struct NodeDefinition;

struct FunctionSignature {
  std::vector<GraphPort> inputs;   // one per exposed input, in the graph's order
  std::vector<GraphPort> outputs;  // exactly ("output", result type)
};

namespace function_graph {
// The ports of a Function Graph as seen by its instances.
std::expected<FunctionSignature, std::string> signature(const Graph& graph);
}  // namespace function_graph

// One Function Graph being refreshed above the current one.
struct InstanceChainEntry {
  const PackageDocument* document = nullptr;
  std::string key;  // "folder/name", or the name at the root
};
using InstanceChain = std::vector<InstanceChainEntry>;
using PackageDependencies = std::map<std::string, std::shared_ptr<const PackageDocument>, std::less<>>;

inline constexpr std::size_t function_instance_nesting_limit = 8;
inline constexpr std::size_t function_input_limit = 4096;

// Refreshes every instance node of `graph` in place. Instances with an empty
// package are found in `document`, others among `dependencies`. Callers start
// with an empty chain and a budget of 4096 function nodes; every outcome is
// stored in the nodes (`resolved_source` resolved or failed with its text).
void refresh_function_instances(FunctionGraph& graph, const PackageDocument& document,
                                const PackageDependencies& dependencies, InstanceChain& chain,
                                std::uint64_t& budget);

// The pattern-node catalogue entry of an FX-map node kind, or null.
const NodeDefinition* pattern_node_definition(PatternNodeKind kind);

}  // namespace olv
