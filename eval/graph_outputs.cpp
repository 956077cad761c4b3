/*
 * Lists a graph's output nodes by pairing each with a usage name read from its own parameters and
 * a pointer to its image in the evaluation results. A node without a result is still listed, with
 * a null image, so the list follows the graph and not the evaluation.
 */
#include "eval/graph_outputs.hpp"

#include <cmath>

#include "core/numeric.hpp"
#include "core/usage.hpp"
#include "eval/ports.hpp"

namespace olv {

std::string_view output_usages(const Node& node) {
  const auto it = node.params.find("usage");
  if (it == node.params.end()) return usage_table[0].identifier;
  const Value& v = it->second;
  std::int64_t index = -1;  // -1: "any"
  if (const float* f = v.as_float()) {
    // Rounding saturates to the 32-bit range before widening, so 1e20 ends up past the table and
    // gives "any", while -3.2 is raised to 0.
    if (std::isfinite(*f)) index = std::max<std::int64_t>(0, saturating_round<std::int32_t>(*f));
  } else if (const std::int32_t* i = v.as_int()) {
    index = std::max<std::int64_t>(0, *i);
  } else if (const Int2* i2 = v.as_int2()) {
    index = std::max<std::int64_t>(0, (*i2)[0]);
  } else if (const Int3* i3 = v.as_int3()) {
    index = std::max<std::int64_t>(0, (*i3)[0]);
  } else if (const Int4* i4 = v.as_int4()) {
    index = std::max<std::int64_t>(0, (*i4)[0]);
  } else if (const bool* b = v.as_bool()) {
    index = *b ? 1 : 0;
  } else if (const std::uint32_t* e = v.as_enum()) {
    index = *e;
  }
  // The comparison is signed 64-bit, so the -1 marker and a very large enum value both land here
  // without wrapping.
  if (index < 0 || index >= static_cast<std::int64_t>(usage_count))
    return usage_table[Usage::any_index].identifier;
  return usage_table[static_cast<std::size_t>(index)].identifier;
}

std::vector<GraphOutput> collect_graph_outputs(const Graph& graph,
                                               const std::map<NodeId, NodeResult>& results) {
  std::vector<GraphOutput> out;
  for (const Node& node : graph.nodes) {
    if (node.def != "output") continue;
    GraphOutput o;
    o.identifier = std::string(node_identifier(node));
    o.usage = output_usages(node);
    o.node = node.id;
    // get_if yields null when the first output is a value, so such a node is listed without an
    // image.
    if (const auto it = results.find(node.id);
        it != results.end() && it->second.outputs && !it->second.outputs->empty())
      o.image = std::get_if<Image>(&it->second.outputs->front());
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace olv
