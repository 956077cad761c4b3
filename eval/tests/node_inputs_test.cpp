// Node inputs, output settings with base-parameter functions, and the
// effective parameters with bindings and parameter functions.
#include <gtest/gtest.h>

#include "eval/evaluator.hpp"
#include "eval/tests/eval_fixtures.hpp"
#include "nodes/cook.hpp"

namespace olv {
namespace node_inputs_test {

using namespace eval_test;

// Shared fixture: run() always evaluates graph 0 with the same cache, so a second run within one
// test can reuse results of the first.
struct NodeStages : ::testing::Test {
  CookCache cache;
  PackageDocument package{"pkg"};
  // Points into package.graphs, so adding another graph to the package after SetUp could move the
  // vector's storage and leave this pointer dangling.
  Graph* g = nullptr;

  void SetUp() override {
    package.graphs.push_back(small_graph("main"));
    // The address is taken after the push, because push_back may reallocate.
    g = &package.graphs[0];
  }
  GraphEvaluation run(EvalContext context = {}) {
    return evaluate_graph(package, 0, context, cache);
  }
  // An input_value node that outputs `v` (no variable carries its identifier).
  NodeId value_node(Value v) {
    return add(*g, "input_value", {{"identifier", Value::of_text("unset")}, {"default", std::move(v)}});
  }
  // A value processor with one value input `port` of `type` whose function
  // returns that variable.
  NodeId reader(std::string port, TypeCode type) {
    // The function reads a variable named like the port, so both uses of `port` and `type` must
    // agree: inputValues declares the port, and the value wired to it is what the variable yields.
    const NodeId id = add(*g, "value_processor", {{"function", Value::of_function(
                                                       FunctionGraph::from_variable(port, type))}});
    g->find_node(id)->inputValues.emplace(port, type);
    return id;
  }
};

// Each reader tries one pairing of fed and declared type: a colour is refused by Float3 but
// accepted by Float4, and an enum is accepted by Integer. The String port stays unwired to show
// what an unfed port reads as.
TEST_F(NodeStages, ValuePortsCheckTheDeclaredType) {
  const NodeId colour = value_node(Value::of_color({1, 2, 3, 4}));
  const NodeId option = value_node(Value::of_enum(3));
  const NodeId f3 = reader("p", TypeCode::Float3);
  wire(*g, colour, "output", f3, "p");
  const NodeId i1 = reader("p", TypeCode::Integer);
  wire(*g, option, "output", i1, "p");
  const NodeId text = reader("s", TypeCode::String);
  const NodeId f4 = reader("c", TypeCode::Float4);
  wire(*g, colour, "output", f4, "c");

  const GraphEvaluation e = run();
  EXPECT_EQ(error_of(e, f3), "input `p` requires Float3");
  EXPECT_EQ(error_of(e, i1), "");
  // Only the number is compared, through value_to_int, so the test does not fix whether the result
  // is still an enum or already an integer.
  EXPECT_EQ(value_to_int(output_value(e, i1)), 3);
  EXPECT_EQ(output_value(e, text), Value::of_text(""));
  EXPECT_EQ(error_of(e, f4), "");
  EXPECT_EQ(output_value(e, f4).to_float4(), (Float4{1, 2, 3, 4}));
}

// One number feeds image inputs of three node kinds. Blur refuses it and dot takes it. Blend gets
// it on both ports, and the expected message fixes that `background` is the one reported.
TEST_F(NodeStages, ImagePortsFedByValues) {
  const NodeId number = value_node(Value::of_float(0.5f));
  const NodeId blur = add(*g, "blur");
  wire(*g, number, "output", blur, "input");
  const NodeId dot = add(*g, "dot");
  wire(*g, number, "output", dot, "input");
  const NodeId blend = add(*g, "blend");
  wire(*g, number, "output", blend, "foreground");
  wire(*g, number, "output", blend, "background");

  const GraphEvaluation e = run();
  EXPECT_EQ(error_of(e, blur), "input `input` requires an image");
  EXPECT_EQ(error_of(e, dot), "");
  EXPECT_EQ(error_of(e, blend), "input `background` requires an image");
}

// One node per outcome: a function value that is limited, one out of range, one of the wrong type,
// one accepted as it is, and a node without functions for comparison.
TEST_F(NodeStages, BaseParameterFunctions) {
  const NodeId sized = add(*g, "uniform");
  // The pair holds size exponents, not pixels. 20 and -20 are expected to be held to 13 and -12,
  // and the resolved size then ends at the limits 8192 (2 to the 13th) and 16.
  g->find_node(sized)->base.functions[BaseParameter::OutputSize] =
      FunctionGraph::from_constant(Value::of_int2({20, -20}));
  const NodeId bad_format = add(*g, "uniform");
  g->find_node(bad_format)->base.functions[BaseParameter::Format] =
      FunctionGraph::from_constant(Value::of_int(4));
  const NodeId mistyped = add(*g, "uniform");
  g->find_node(mistyped)->base.functions[BaseParameter::PixelRatio] =
      FunctionGraph::from_constant(Value::of_float(1.0f));
  const NodeId seeded = add(*g, "uniform");
  // Absolute mode makes 77 the seed itself; in a relative mode it would be added to an inherited
  // seed.
  g->find_node(seeded)->base.seedMode = Inheritance::Absolute;
  g->find_node(seeded)->base.functions[BaseParameter::RandomSeed] =
      FunctionGraph::from_constant(Value::of_int(77));
  const NodeId plain = add(*g, "uniform");

  EvalContext ctx;
  // The cap shrinks the rendered image only: `sized` keeps 8192 in its settings while its image
  // comes out 64 wide.
  ctx.preview_cap = 64;
  const GraphEvaluation e = run(ctx);
  const NodeResult& s = node_result(e, sized);
  EXPECT_FALSE(s.error);
  EXPECT_EQ(s.base_values.at(BaseParameter::OutputSize), Value::of_int2({13, -12}));
  EXPECT_EQ(s.settings.width, 8192u);
  EXPECT_EQ(s.settings.height, 16u);
  EXPECT_EQ(output_image(e, sized).width(), 64u);

  EXPECT_EQ(error_of(e, bad_format), "Output format must be between 0 and 3");
  // A failing base function leaves no values recorded, and the width stays at the inherited 32.
  EXPECT_TRUE(node_result(e, bad_format).base_values.empty());
  EXPECT_EQ(node_result(e, bad_format).settings.width, 32u);
  EXPECT_EQ(error_of(e, mistyped), "function of `pixelratio`: output must be Integer");
  EXPECT_EQ(node_result(e, seeded).settings.seed, 77u);
  EXPECT_EQ(node_result(e, seeded).base_values.at(BaseParameter::RandomSeed), Value::of_int(77));
  // base_values lists driven parameters only, so a node without functions has none.
  EXPECT_TRUE(node_result(e, plain).base_values.empty());
}

// The first three nodes cover bindings, the others parameter functions. Both get their numbers
// from the exposed parameters, which is why the second run can change them through input_values
// alone.
TEST_F(NodeStages, ParameterFunctionsAndBindings) {
  ExposedParameter amount;
  amount.id = "amount";
  amount.default_value = Value::of_float(4.0f);
  g->exposed.push_back(amount);
  ExposedParameter word;
  word.id = "word";
  word.default_value = Value::of_text("soft");
  g->exposed.push_back(word);

  const NodeId bound = add(*g, "blur");
  // The key is the node's parameter and the value is the id of an exposed parameter, here giving
  // the default 4.
  g->find_node(bound)->bindings["intensity"] = "amount";
  // The node's own 3 differs from the 4 of `amount`, so the result shows which source won. A text
  // value cannot feed a number, and the binding falls back to 3.
  const NodeId refused = add(*g, "blur", {{"intensity", Value::of_float(3.0f)}});
  g->find_node(refused)->bindings["intensity"] = "word";
  // A binding to an id that no exposed parameter has is not an error either; the node keeps its
  // own 3.
  const NodeId unset = add(*g, "blur", {{"intensity", Value::of_float(3.0f)}});
  g->find_node(unset)->bindings["intensity"] = "nobody";

  const NodeId driven = add(*g, "blur");
  // Exposed parameters are visible to functions as variables under their id.
  g->find_node(driven)->functions["intensity"] = FunctionGraph::from_variable("amount", TypeCode::Float);
  const NodeId unknown = add(*g, "blur");
  g->find_node(unknown)->functions["nope"] = FunctionGraph::from_constant(Value::of_float(1));
  const NodeId curve = add(*g, "curve");
  g->find_node(curve)->functions["curve"] = FunctionGraph::from_constant(Value::of_float(1));
  const NodeId order = add(*g, "levels");
  // `in_low` is added before `in_high`, yet the expected error names `in_high`.
  g->find_node(order)->functions["in_low"] = FunctionGraph::from_constant(Value::of_float(1));
  g->find_node(order)->functions["in_high"] = FunctionGraph::from_constant(Value::of_int(1));
  const NodeId invalid = add(*g, "blend");
  g->find_node(invalid)->functions["mode"] = FunctionGraph::from_constant(Value::of_int(-1));
  const NodeId huge = add(*g, "blur");
  // The plain range 0 to 32 has a span of 32, so the widened upper limit is 32 + 16 * 32 = 544,
  // and 1e9 is cut to that.
  g->find_node(huge)->functions["intensity"] = FunctionGraph::from_constant(Value::of_float(1e9f));

  const GraphEvaluation e = run();
  EXPECT_EQ(node_result(e, bound).parameter_values.at("intensity"), Value::of_float(4.0f));
  EXPECT_EQ(node_result(e, refused).parameter_values.at("intensity"), Value::of_float(3.0f));
  EXPECT_EQ(node_result(e, unset).parameter_values.at("intensity"), Value::of_float(3.0f));
  EXPECT_EQ(node_result(e, driven).parameter_values.at("intensity"), Value::of_float(4.0f));
  EXPECT_EQ(error_of(e, unknown), "unknown function parameter `nope`");
  EXPECT_EQ(error_of(e, curve), "parameter `curve` cannot have a function");
  EXPECT_EQ(error_of(e, order), "function of `in_high`: output must be Float4");
  EXPECT_EQ(error_of(e, invalid), "invalid function value for `mode`");
  // Driven values are still kept within the widened range (0 .. 32 widened by 16 spans).
  EXPECT_EQ(node_result(e, huge).parameter_values.at("intensity"), Value::of_float(544.0f));

  EvalContext ctx;
  // Replaces the default 4 of `amount` for this run, without touching the graph.
  ctx.input_values["amount"] = Value::of_float(1.0f);
  const GraphEvaluation changed = run(ctx);
  EXPECT_EQ(node_result(changed, bound).parameter_values.at("intensity"), Value::of_float(1.0f));
  EXPECT_EQ(node_result(changed, driven).parameter_values.at("intensity"), Value::of_float(1.0f));
  // The key must follow the effective value, 4 before and 1 now; equal keys would let the cache
  // return the old blur.
  EXPECT_NE(node_result(changed, driven).key, node_result(e, driven).key);
  // This node still resolves to 3, so its result from the first run is found again in the shared
  // cache.
  EXPECT_TRUE(node_result(changed, refused).from_cache);
}

TEST_F(NodeStages, FunctionsSeeTilingAndPixelRatio) {
  g->pixelRatio = 1;
  // The Absolute modes make the graph use its own ratio and tiling instead of inherited ones, so
  // the expected numbers depend on this test alone.
  g->pixelRatioMode = Inheritance::Absolute;
  g->tiling = {false, true};
  g->tilingMode = Inheritance::Absolute;
  const NodeId t = add(*g, "value_processor", {{"function", Value::of_function(
                                                   FunctionGraph::from_variable("$tiling", TypeCode::Integer))}});
  const NodeId r = add(*g, "value_processor", {{"function", Value::of_function(
                                                   FunctionGraph::from_variable("$pixelratio", TypeCode::Integer))}});
  const GraphEvaluation e = run();
  // The flags are packed into one integer, the first worth 1 and the second worth 2, so {false,
  // true} reads as 2.
  EXPECT_EQ(output_value(e, t), Value::of_int(2));
  EXPECT_EQ(output_value(e, r), Value::of_int(1));
}

}  // namespace node_inputs_test
}  // namespace olv
