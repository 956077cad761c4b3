// Graph outputs with their usages, as exporters list them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "eval/graph_outputs.hpp"
#include "eval/tests/eval_fixtures.hpp"

namespace olv {
namespace graph_outputs_test {

using namespace eval_test;

TEST(GraphOutputs, UsageOfAnOutputNode) {
  struct Case {
    std::optional<Value> usage;
    std::string_view expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Numbers are rounded to the nearest usage and negatives count as 0: 1.5 gives 2, "roughness",
  // and 47.4 gives 47, "user7". From 48 on, and for NaN or infinity, the answer is "any". A vector
  // uses its first component, so {3, 9} gives 3, "metallic". Text is not looked up by name: even
  // "roughness" yields "any".
  const Case cases[] = {
      {std::nullopt, "baseColor"},
      {Value::of_float(1.5f), "roughness"},
      {Value::of_float(-3.0f), "baseColor"},
      {Value::of_float(nan), "any"},
      {Value::of_float(INFINITY), "any"},
      {Value::of_float(47.4f), "user7"},
      {Value::of_float(48.0f), "any"},
      {Value::of_float(3e9f), "any"},
      {Value::of_int(-4), "baseColor"},
      {Value::of_int2({3, 9}), "metallic"},
      {Value::of_enum(9), "any"},
      {Value::of_enum(4294967295u), "any"},
      {Value::of_bool(true), "normal"},
      {Value::of_text("roughness"), "any"},
  };
  for (const Case& c : cases) {
    Node n;
    n.def = "output";
    // An absent parameter is left out altogether, which is a different case from a stored 0
    // although both give "baseColor".
    if (c.usage) n.params["usage"] = *c.usage;
    EXPECT_EQ(output_usages(n), c.expected) << (c.usage ? c.usage->kind_name() : "absent");
  }
}

TEST(GraphOutputs, CollectsEveryOutputNodeInNodeOrder) {
  PackageDocument package("pkg");
  Graph g = small_graph("main", 4);
  const NodeId bad = add(g, "blur");  // fails: fed a value
  wire(g, add(g, "input_value"), "output", bad, "input");
  const NodeId normal = add(g, "output", {{"identifier", Value::of_text("n")},
                                          {"usage", Value::of_enum(1)}});
  const NodeId base = add(g, "output");
  wire(g, bad, "output", normal, "input");
  wire(g, add(g, "uniform"), "output", base, "input");
  // Not among the requested nodes below, so it gets no result; it must still be listed, with a
  // null image.
  const NodeId unevaluated = add(g, "output", {{"identifier", Value::of_text("")}});
  package.graphs.push_back(g);

  CookCache cache;
  EvalContext ctx;
  ctx.requested_nodes = std::vector<NodeId>{normal, base};
  const GraphEvaluation e = evaluate_graph(package, 0, ctx, cache);
  const std::vector<GraphOutput> outs = collect_graph_outputs(package.graphs[0], e.nodes);
  // The order follows the graph's nodes, and neither a failed input nor a missing result drops an
  // entry.
  ASSERT_EQ(outs.size(), 3u);
  EXPECT_EQ(outs[0].identifier, "n");
  EXPECT_EQ(outs[0].usage, "normal");
  EXPECT_EQ(outs[0].node, normal);
  ASSERT_NE(outs[0].image, nullptr);  // the failed blur's magenta passes through
  EXPECT_EQ(outs[0].image->pixel_rgba(0), (Rgba{1, 0, 1, 1}));
  EXPECT_EQ(outs[1].identifier, "output");
  EXPECT_EQ(outs[1].usage, "baseColor");
  EXPECT_NE(outs[1].image, nullptr);
  EXPECT_EQ(outs[2].identifier, "output");
  EXPECT_EQ(outs[2].node, unevaluated);
  EXPECT_EQ(outs[2].image, nullptr);

  // The graph decides what is listed; results left over from other nodes add nothing.
  EXPECT_TRUE(collect_graph_outputs(Graph("empty"), e.nodes).empty());
}

}  // namespace graph_outputs_test
}  // namespace olv
