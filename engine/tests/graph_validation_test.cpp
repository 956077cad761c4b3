/*
 * Runs small hand-built graphs through the validators and compares the result with nullopt for an
 * accepted graph or with the exact message for a refused one. The builders at the top each yield a
 * graph with one known trait, and the tests nest these inside constants and pattern parameters.
 * The flat check is set against the tree check to show which of them enters held graphs. Nesting
 * also fixes the order of the walk, since one message comes back even when two graphs are bad.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "engine/graph_validation.hpp"

namespace olv {
namespace graph_validation_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

FunctionGraph constant(float v) { return FunctionGraph::from_constant(Value::of_float(v)); }

// A graph whose output is a dot fed by a constant.
FunctionGraph dot_output() {
  // The constant's id is passed on as the sole input of the passthrough node, and the
  // passthrough's own id becomes the output. A message about dots is therefore about the output
  // node, not the constant.
  FunctionGraph f;
  const std::uint32_t c = f.add_constant_node(Value::of_float(1));
  f.output = f.add_node("passthrough", std::array<std::uint32_t, 1>{c}, std::nullopt);
  return f;
}

// The graph is taken by value, so the caller's copy keeps its position. It needs at least one
// node, because back() on an empty list is undefined.
FunctionGraph with_position(FunctionGraph f, Float2 pos) {
  f.nodes.back().pos = pos;
  return f;
}

// A graph with a constant node per value, in order, whose output is the first.
FunctionGraph holding(std::initializer_list<Value> values) {
  FunctionGraph f;
  // Each value goes in as it is, functions included, so this is how the tests nest one graph
  // inside another.
  for (const Value& v : values) f.add_node("const_float1", {}, v);
  // Ids start at 1, so this names the node of the first value. With an empty list it would name no
  // node.
  f.output = 1;
  return f;
}

TEST(FunctionGraphValidation, OutputsAndPositions) {
  FunctionGraph missing_op;
  missing_op.output = missing_op.add_node("some_future_op", {}, std::nullopt);
  // The `missing` list is the sole difference from unknown_op below: the same operation name
  // passes with it and is refused without it.
  missing_op.nodes[0].missing = std::vector<std::string>{"a"};
  FunctionGraph unknown_op;
  unknown_op.output = unknown_op.add_node("some_future_op", {}, std::nullopt);
  FunctionGraph instance_output;
  instance_output.output = instance_output.add_node("instance", {}, std::nullopt);
  instance_output.nodes[0].instance = GraphInstance{};
  FunctionGraph no_output = constant(1);
  no_output.output.reset();
  FunctionGraph gone_output = constant(1);
  // constant(1) holds a single node, so id 9 matches nothing. That differs from no_output, where
  // the output is unset and the graph passes.
  gone_output.output = 9;

  const std::pair<const char*, std::pair<FunctionGraph, std::optional<std::string>>> cases[] = {
      {"constant", {constant(1), std::nullopt}},
      {"no output", {no_output, std::nullopt}},
      {"kept unsupported operation", {missing_op, std::nullopt}},
      {"graph instance", {instance_output, std::nullopt}},
      {"dot output", {dot_output(), "Dot nodes cannot be function outputs"}},
      {"unknown operation", {unknown_op, "unknown function `some_future_op`"}},
      {"output names no node", {gone_output, "function result references a missing node"}},
      {"NaN position", {with_position(constant(1), {kNaN, 0}), "function node positions must be finite"}},
      {"infinite position", {with_position(constant(1), {0, -kInf}), "function node positions must be finite"}},
  };
  // None of these graphs holds another graph, so the flat and the tree check must agree on every
  // row.
  for (const auto& [what, c] : cases) {
    EXPECT_EQ(validate_function_graph(c.first), c.second) << what;
    EXPECT_EQ(validate_function_graph_tree(c.first), c.second) << what;
  }
}

TEST(FunctionGraphValidation, NestedGraphsLastSiblingFirst) {
  const FunctionGraph nan_inside = with_position(constant(2), {kNaN, kNaN});
  // A NaN position in a function held by a constant of another function.
  const FunctionGraph outer = holding({Value::of_function(nan_inside)});
  // The flat check looks at the outer graph's own nodes and does not enter the function held by
  // its constant, so the NaN goes unreported here.
  EXPECT_EQ(validate_function_graph(outer), std::nullopt);
  EXPECT_EQ(validate_function_graph_tree(outer), "function node positions must be finite");
  EXPECT_EQ(validate_value_graphs(Value::of_function(outer)), "function node positions must be finite");
  // Deeper, through a pattern graph.
  PatternGraph pattern = PatternGraph::single(PatternNodeKind::Paramset);
  // The bad position now sits two functions below the pattern: parameter "offset" holds outer,
  // whose constant holds nan_inside.
  pattern.nodes[0].parameters.insert_or_assign("offset", Value::of_function(outer));
  EXPECT_EQ(validate_value_graphs(Value::of_pattern_graph(pattern)), "function node positions must be finite");

  // Of two bad siblings the later one is reported.
  const FunctionGraph both = holding({Value::of_function(nan_inside), Value::of_function(dot_output())});
  // Both siblings are bad, and swapping them swaps the message. This shows that position decides,
  // not the kind of error.
  EXPECT_EQ(validate_function_graph_tree(both), "Dot nodes cannot be function outputs");
  const FunctionGraph swapped = holding({Value::of_function(dot_output()), Value::of_function(nan_inside)});
  EXPECT_EQ(validate_function_graph_tree(swapped), "function node positions must be finite");
  // A nested graph is looked into before the earlier siblings of its holder.
  const FunctionGraph deep = holding(
      {Value::of_function(dot_output()), Value::of_function(holding({Value::of_function(nan_inside)}))});
  // The walk takes the second sibling first and finds it good, then enters its held graph and
  // meets the NaN. The dot in the first sibling is not reached before that.
  EXPECT_EQ(validate_function_graph_tree(deep), "function node positions must be finite");
}

TEST(PatternGraphValidation, StructurePositionsAndValues) {
  PatternGraph fine = PatternGraph::single(PatternNodeKind::Paramset);
  fine.nodes[0].parameters.insert_or_assign("size", Value::of_function(constant(1)));
  EXPECT_EQ(validate_pattern_graph_tree(fine), std::nullopt);

  PatternGraph dangling = fine;
  // No node has the id 7, and the message quotes the id that was not found.
  dangling.nodes[0].children[0] = 7;
  EXPECT_EQ(validate_pattern_graph_tree(dangling), "missing pattern node 7");
  PatternGraph placed = fine;
  placed.nodes[0].position = {kInf, 0};
  EXPECT_EQ(validate_pattern_graph_tree(placed), "pattern node positions must be finite");
  PatternGraph held = fine;
  held.nodes[0].parameters.insert_or_assign("offset", Value::of_function(dot_output()));
  EXPECT_EQ(validate_pattern_graph_tree(held), "Dot nodes cannot be function outputs");
  EXPECT_EQ(validate_value_graphs(Value::of_pattern_graph(held)), "Dot nodes cannot be function outputs");
}

TEST(ValueGraphValidation, KindsWithoutGraphsPass) {
  // A NaN float passes as a plain value, since the finiteness rule concerns node positions.
  for (const Value& v : {Value::of_float(kNaN), Value::of_text("x"), Value::of_int2({1, 2}), Value::of_bool(true),
                         Value::of_curve(Curve{}), Value::of_function(constant(1))})
    EXPECT_EQ(validate_value_graphs(v), std::nullopt) << v.kind_name();
}

}  // namespace graph_validation_test
}  // namespace olv
