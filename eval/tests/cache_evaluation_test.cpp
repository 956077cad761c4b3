// The cook cache as evaluations use it: what shares an entry and what is
// cooked again.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "eval/evaluator.hpp"
#include "eval/tests/eval_fixtures.hpp"

namespace olv {
namespace cache_evaluation_test {

using namespace eval_test;

struct CacheUse : ::testing::Test {
  CookCache cache;
  PackageDocument package{"pkg"};
  CacheUse() { package.graphs.push_back(small_graph("main", 4)); }
  Graph& graph() { return package.graphs[0]; }
  GraphEvaluation run() { return evaluate_graph(package, 0, {}, cache); }
};

TEST_F(CacheUse, IdenticalNodesShareOneEntry) {
  const ValueMap params{{"color", Value::of_color({0.2f, 0.4f, 0.6f, 1.0f})}};
  const NodeId a = add(graph(), "uniform", params);
  const NodeId b = add(graph(), "uniform", params);
  graph().find_node(a)->label = "first";
  graph().find_node(b)->label = "second";
  const GraphEvaluation e = run();
  const NodeResult& ra = node_result(e, a);
  const NodeResult& rb = node_result(e, b);
  EXPECT_EQ(ra.key, rb.key);
  EXPECT_NE(ra.from_cache, rb.from_cache);  // whichever came second
  EXPECT_EQ(ra.outputs, rb.outputs);
}

FunctionGraph read_float(std::string name) { return FunctionGraph::from_variable(name, TypeCode::Float); }

TEST_F(CacheUse, AnExposedValueRecooksOnlyItsReaders) {
  Graph& g = graph();
  for (const char* id : {"amount", "other"}) {
    ExposedParameter p;
    p.id = id;
    p.default_value = Value::of_float(0.5f);
    g.exposed.push_back(p);
  }
  const NodeId reader = add(g, "pixel_processor", {{"function", Value::of_function(read_float("amount"))}});
  const NodeId below = add(g, "blur");
  wire(g, reader, "output", below, "input");
  const NodeId aside = add(g, "uniform");
  run();

  g.inputs["other"] = Value::of_float(0.9f);
  GraphEvaluation e = run();
  for (const NodeId id : {reader, below, aside}) EXPECT_TRUE(node_result(e, id).from_cache) << id;

  g.inputs["amount"] = Value::of_float(0.75f);
  e = run();
  EXPECT_FALSE(node_result(e, reader).from_cache);
  EXPECT_FALSE(node_result(e, below).from_cache);
  EXPECT_TRUE(node_result(e, aside).from_cache);
  EXPECT_EQ(output_image(e, reader).data()[0], 0.75f);
}

TEST_F(CacheUse, NewResourceBytesRecookTheNodesThatReadThem) {
  // One bitmap names "b.png" itself; the other names "a.png" but is bound to
  // an exposed input that names "b.png", which is what it loads.
  Graph& g = graph();
  ExposedParameter tex;
  tex.id = "tex";
  tex.default_value = Value::of_text("");
  g.exposed.push_back(tex);
  g.inputs["tex"] = Value::of_text("b.png");
  const NodeId named = add(g, "bitmap", {{"resource", Value::of_text("b.png")}});
  const NodeId bound = add(g, "bitmap", {{"resource", Value::of_text("a.png")}});
  g.find_node(bound)->bindings["resource"] = "tex";
  package.resources.push_back({"a.png", "", "a.png", "", ResourceData({1}), "", ""});
  package.resources.push_back({"b.png", "", "b.png", "", ResourceData({2}), "", ""});

  auto source = std::make_shared<MapImageSource>();
  source->images["a.png"] = new_filled_image(4, 4, true, {0.1f, 0.1f, 0.1f, 1.0f});
  source->images["b.png"] = new_filled_image(4, 4, true, {0.2f, 0.2f, 0.2f, 1.0f});
  EvalContext context;
  context.image_source = source;
  GraphEvaluation e = evaluate_graph(package, 0, context, cache);
  EXPECT_FLOAT_EQ(output_image(e, bound).pixel_rgba(0)[0], 0.2f);

  package.resources[1].data = ResourceData({3});
  source->images["b.png"] = new_filled_image(4, 4, true, {0.7f, 0.7f, 0.7f, 1.0f});
  e = evaluate_graph(package, 0, context, cache);
  // Both now read the same bytes the same way, so they may share an entry.
  for (const NodeId id : {named, bound}) EXPECT_FLOAT_EQ(output_image(e, id).pixel_rgba(0)[0], 0.7f) << id;
}

TEST_F(CacheUse, ConstantsWrittenAlikeAreNotConfused) {
  // NaN and the infinities all read "null" in JSON text; a node whose
  // function constant changes between them must be cooked again.
  Graph& g = graph();
  const NodeId px = add(g, "pixel_processor");
  const float specials[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
  for (const float f : specials) {
    g.find_node(px)->params["function"] = Value::of_function(FunctionGraph::from_constant(Value::of_float(f)));
    const GraphEvaluation e = run();
    ASSERT_FALSE(node_result(e, px).error) << *node_result(e, px).error;
    EXPECT_FALSE(node_result(e, px).from_cache);
    const float got = output_image(e, px).data()[0];
    if (std::isnan(f)) EXPECT_TRUE(std::isnan(got));
    else EXPECT_EQ(got, f);
  }
}

// The keys of an evaluation are pinned, so that a faster path from a node to
// its key (effective parameters, ports, input hashes) cannot change them: a
// chain with stored, default, bound and function-driven parameters, and an
// instance of a library graph.
TEST_F(CacheUse, EvaluationKeysStayAsTheyAre) {
  Graph lib = small_graph("lib", 4);
  const NodeId lib_in = add(lib, "input_color", {{"identifier", Value::of_text("source")}});
  const NodeId lib_levels = add(lib, "levels", {{"in_mid", Value::of_float4({0.3f, 0.3f, 0.3f, 1.0f})}});
  const NodeId lib_out = add(lib, "output");
  wire(lib, lib_in, "output", lib_levels, "input");
  wire(lib, lib_levels, "output", lib_out, "input");
  package.graphs.push_back(std::move(lib));

  Graph& g = graph();
  ExposedParameter amount;
  amount.id = "amount";
  amount.default_value = Value::of_float(0.5f);
  g.exposed.push_back(amount);
  g.inputs["amount"] = Value::of_float(0.7f);
  const NodeId uniform = add(g, "uniform", {{"color", Value::of_color({0.2f, 0.4f, 0.6f, 1.0f})}});
  const NodeId levels = add(g, "levels", {{"out_high", Value::of_float4({0.9f, 0.8f, 0.7f, 1.0f})}});
  const NodeId blend = add(g, "blend", {{"mode", Value::of_enum(3)}});
  g.find_node(blend)->bindings["opacity"] = "amount";
  const NodeId blur = add(g, "blur");
  g.find_node(blur)->functions["intensity"] = read_float("amount");
  const NodeId instance = add(g, "graph_instance", {{"graph", Value::of_text("lib")}});
  wire(g, uniform, "output", levels, "input");
  wire(g, levels, "output", blend, "foreground");
  wire(g, uniform, "output", blend, "background");
  wire(g, blend, "output", blur, "input");
  wire(g, blur, "output", instance, "source");

  const GraphEvaluation e = run();
  struct Case {
    NodeId id;
    std::uint64_t pinned;
  };
  const Case cases[] = {{uniform, 0xc47d3ad465eed48bull},
                        {levels, 0x6f254bd4d99414c6ull},
                        {blend, 0x76592a27444ad264ull},
                        {blur, 0xc3894bb6bcbd0565ull},
                        {instance, 0x682d55ac91870e53ull}};
  for (const Case& c : cases) {
    const NodeResult& r = node_result(e, c.id);
    EXPECT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.key, c.pinned) << c.id << ": " << std::hex << r.key;
  }
}

}  // namespace cache_evaluation_test
}  // namespace olv
