#pragma once
// The outputs of an evaluated graph as exporters and views list them: each
// output node with its identifier, the material usage it feeds and its image.
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "eval/evaluator.hpp"

namespace olv {

struct GraphOutput {
  std::string identifier;
  std::string_view usage;  // an identifier of the usage table
  NodeId node = 0;
  // Points into the node results the list was built from.
  const Image* image = nullptr;
};

// The usage identifier named by the node's "usage" parameter: absent gives
// "baseColor"; numbers, bools and enums index the usage table (negative
// values count as 0); a non-finite float, an index of 48 or more, or any
// other kind gives "any".
std::string_view output_usages(const Node& node);

// Every "output" node of the graph, in node order.
std::vector<GraphOutput> collect_graph_outputs(const Graph& graph,
                                               const std::map<NodeId, NodeResult>& results);

}  // namespace olv
