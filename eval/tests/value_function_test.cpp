/*
 * Checks the two ways of computing a single value from a function graph. The untyped one takes the
 * graph from a parameter map and returns whatever it yields, while the typed one also demands a
 * declared result type and finite numbers. Errors are compared by their exact text, apart from
 * compile errors, where failing is enough.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "eval/value_function.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace olv {
namespace value_function_test {

using test::add;

// Absent and present with another type are the same failure to the caller.
TEST(ValueFunction, NeedsAFunctionParameter) {
  const ValueMap vars;
  for (const ValueMap& params :
       {ValueMap{}, ValueMap{{"function", Value::of_float(1.0f)}}}) {
    const auto r = evaluate_value_function(params, vars, 0, 16, 16, {}, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "missing value function");
  }
  const ValueMap params{{"function", Value::of_function(FunctionGraph::from_constant(
                                         Value::of_float2({1.0f, std::numeric_limits<float>::infinity()})))}};
  const auto r = evaluate_value_function(params, vars, 0, 16, 16, {}, false);
  ASSERT_TRUE(r) << r.error();  // no finiteness check here
  EXPECT_TRUE(std::isinf((*r->as_float2())[1]));
}

TEST(ValueFunction, RunsOnAFreshCopyOfTheVariables) {
  // x = x + 1, then read x back.
  FunctionGraph g;
  add(g, 1, "get_float1", {}, Value::of_text("x"));
  add(g, 2, "const_float1", {}, Value::of_float(1.0f));
  add(g, 3, "add", {1, 2});
  add(g, 4, "set", {3}, Value::of_text("x"));
  add(g, 5, "get_float1", {}, Value::of_text("x"));
  // The sequence is the graph's output, so the write in node 4 runs before the read in node 5.
  add(g, 6, "sequence", {4, 5});
  g.output = 6;
  const ValueMap vars{{"x", Value::of_float(1.0f)}};
  const ValueMap params{{"function", Value::of_function(g)}};
  // Starting from 1, each run must give 2. If the write outlived a run, the second would give 3.
  for (int i = 0; i < 2; ++i) {
    const auto r = evaluate_value_function(params, vars, 0, 16, 16, {}, false);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Value::of_float(2.0f));
    EXPECT_EQ(vars.at("x"), Value::of_float(1.0f));
  }
}

TEST(TypedFunction, TypeAndFiniteness) {
  const ValueMap vars{{"v", Value::of_float2({2.0f, 3.0f})}};
  auto r = evaluate_typed_function(FunctionGraph::from_variable("v", TypeCode::Float2),
                                   TypeCode::Float2, vars, 0, 16, 16);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, Value::of_float2({2.0f, 3.0f}));

  // Wrong declared type fails before running: a run would fail on the unset variable.
  r = evaluate_typed_function(FunctionGraph::from_variable("unset", TypeCode::Float), TypeCode::Float2,
                              vars, 0, 16, 16);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "output must be Float2");

  // The bad number sits in the second component behind a finite 0, so a check of the first
  // component alone would miss it.
  for (const float bad : {std::numeric_limits<float>::infinity(), std::nanf("")}) {
    r = evaluate_typed_function(FunctionGraph::from_constant(Value::of_float2({0.0f, bad})),
                                TypeCode::Float2, vars, 0, 16, 16);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "function returned a non-finite value");
  }

  // The variable map is empty, so `$tiling` has to come from the evaluation itself. Typed
  // functions run with tiling on, and 3 means both directions.
  r = evaluate_typed_function(FunctionGraph::from_variable("$tiling", TypeCode::Integer),
                              TypeCode::Integer, {}, 0, 16, 16);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, Value::of_int(3));

  FunctionGraph empty;
  // Names an output node that does not exist, which makes compilation fail.
  empty.output = 7;
  r = evaluate_typed_function(empty, TypeCode::Float, vars, 0, 16, 16);
  EXPECT_FALSE(r);  // compile errors come back as they are
}

}  // namespace value_function_test
}  // namespace olv
