/*
 * Checks Value::from_json_arg, which turns loosely written JSON into the kind of a sample value or
 * answers nothing. A table test parses each argument, converts it and compares first whether there
 * is a result and then its content. A second test covers tagged payloads of another kind and shows
 * that the argument stays as given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "core/function_graph.hpp"
#include "core/json.hpp"
#include "core/value.hpp"
#include "core/value_json.hpp"

namespace olv {
namespace value_args_test {

// Keeps the points in the order given and leaves both handles unset, so an expected result spells
// out the exact point order that the conversion must produce.
Curve curve_of(std::initializer_list<std::pair<float, float>> pts) {
  Curve c;
  for (auto [x, y] : pts) c.points.push_back(CurvePoint{x, y, std::nullopt, std::nullopt});
  return c;
}

// Lists treat bad entries in two ways. A point beyond the float range (1e39) or a key with an
// unreadable colour (`nope`) is dropped and the rest is kept. An entry of the wrong shape or type,
// such as `[1]` or `["0", 1]`, refuses the whole list.
TEST(ValueFromJsonArg, ConvertsLooseArgumentsToTheExpectedKind) {
  struct Case {
    Value expected;
    std::string arg;
    std::optional<Value> result;
  };
  const Value f = Value::of_float(0), f3 = Value::of_float3({}), i = Value::of_int(0),
              i2 = Value::of_int2({}), b = Value::of_bool(false), e = Value::of_enum(0),
              col = Value::of_color({}), t = Value::of_text(""), cur = Value::of_curve({}),
              grad = Value::of_gradient({}), fn = Value::of_function(FunctionGraph{});
  // Loose numbers for an int round to the nearest, halves away from zero: 2.5 gives 3 and -2.5
  // gives -3. The range applies to the rounded number, so 2147483647.4 is kept as 2147483647,
  // while 2147483647.5 would become 2147483648 and is refused. int2 is stricter than float3: 1.0
  // is no integer for it and a third element is an error, whereas float3 ignores a fourth and
  // spreads a single number over its three parts.
  const Case cases[] = {
      // float
      {f, "0.5", Value::of_float(0.5f)},
      {f, "7", Value::of_float(7.0f)},
      {f, "-7", Value::of_float(-7.0f)},
      {f, R"("0.5")", std::nullopt},
      {f, "1e39", std::nullopt},
      {f, R"({"t": "int", "v": 3})", Value::of_float(3.0f)},
      {f, R"({"t": "float", "v": 2})", Value::of_float(2.0f)},
      {f, R"(["int", 3])", std::nullopt},
      {f, R"({"t": "text", "v": "x"})", std::nullopt},
      {f, "null", std::nullopt},
      // vectors
      {f3, "0.25", Value::of_float3({0.25f, 0.25f, 0.25f})},
      {f3, "[1, 2, 3, 4]", Value::of_float3({1, 2, 3})},
      {f3, "[1, 2]", std::nullopt},
      {f3, R"([1, "a", 3])", std::nullopt},
      {f3, "[1, 2, 1e300]", std::nullopt},
      // int
      {i, "3", Value::of_int(3)},
      {i, "2.5", Value::of_int(3)},
      {i, "-2.5", Value::of_int(-3)},
      {i, "2147483647.4", Value::of_int(2147483647)},
      {i, "2147483647.5", std::nullopt},
      {i, "-2147483648.4", Value::of_int(-2147483647 - 1)},
      {i, "3000000000", std::nullopt},
      {i, "-2147483649", std::nullopt},
      {i, "1e300", std::nullopt},
      {i2, "[1, 2]", Value::of_int2({1, 2})},
      {i2, "[1.0, 2]", std::nullopt},
      {i2, "[1, 2, 3]", std::nullopt},
      {i2, "5", std::nullopt},
      {i2, "[1, 2147483648]", std::nullopt},
      // bool and enum
      {b, "true", Value::of_bool(true)},
      {b, "0", Value::of_bool(false)},
      {b, "0.1", Value::of_bool(true)},
      {b, R"("true")", std::nullopt},
      {e, "2", Value::of_enum(2)},
      {e, "4294967295", Value::of_enum(4294967295u)},
      {e, "4294967296", std::nullopt},
      {e, "-1", std::nullopt},
      {e, "2.0", std::nullopt},
      // colour
      {col, R"("#ff0000")", Value::of_color({1, 0, 0, 1})},
      {col, R"({"t": "float3", "v": [1, 0.5, 0]})", Value::of_color({1, 0.5f, 0, 1})},
      {col, R"({"t": "color", "v": [0, 0, 1, 1]})", Value::of_color({0, 0, 1, 1})},
      {col, "[1, 2]", std::nullopt},
      // text
      {t, R"("abc")", Value::of_text("abc")},
      {t, "1", std::nullopt},
      // curve
      {cur, "[[1, 1], [0, 0]]", Value::of_curve(curve_of({{0, 0}, {1, 1}}))},
      {cur, "[[0.5, 1], [0, 2], [0.5, 0], [1e39, 0], [-0.0, 3], [0, 4]]",
       Value::of_curve(curve_of({{-0.0f, 3}, {0, 2}, {0, 4}, {0.5f, 1}, {0.5f, 0}}))},
      {cur, "[[0, 0], [1]]", std::nullopt},
      {cur, R"([[0, 0], [1, "1"]])", std::nullopt},
      {cur, "[]", Value::of_curve(Curve{})},
      {cur, R"({"points": [[0, 0]]})", std::nullopt},
      // tagged values of the expected kind pass as read, unsorted
      {cur, R"({"t": "curve", "v": {"points": [{"x": 1, "y": 1}, {"x": 0, "y": 0}]}})",
       Value::of_curve(curve_of({{1, 1}, {0, 0}}))},
      // gradient
      {grad, R"([[1, "#ffffff"], [0, "#000000"], [0.5, "nope"]])",
       Value::of_gradient(Gradient{{GradientKey{0, {0, 0, 0, 1}, 0.5f},
                                    GradientKey{1, {1, 1, 1, 1}, 0.5f}}})},
      {grad, "[[0, 1], [1]]", std::nullopt},
      {grad, R"([["0", 1]])", std::nullopt},
      {grad, "[]", Value::of_gradient(Gradient{})},
      // graphs have no loose form
      {fn, "[]", std::nullopt},
      {fn, "{}", std::nullopt},
      {fn, "1", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto arg = parse_json(c.arg);
    // Stops the test on text that does not parse, because the next line dereferences the result.
    ASSERT_TRUE(arg.has_value()) << c.arg;
    const auto r = Value::from_json_arg(c.expected, *arg);
    // Asserted before the contents are compared, so that `*c.result` below is set whenever `r` is.
    ASSERT_EQ(r.has_value(), c.result.has_value()) << c.expected.kind_name() << " " << c.arg;
    if (r) {
      EXPECT_EQ(*r, *c.result) << c.expected.kind_name() << " " << c.arg;
      // -0 and +0 compare equal: check the sign where the order depends on it.
      if (const Curve* cv = r->as_curve(); cv && !cv->points.empty()) {
        // The point at -0.0 is fifth in its row's input yet must come first, ahead of both points
        // at +0. Those two keep their input order, as do the two at 0.5, so the sort has to be
        // stable.
        EXPECT_EQ(std::signbit(cv->points[0].x), std::signbit(c.result->as_curve()->points[0].x));
      }
    }
  }
}

TEST(ValueFromJsonArg, NestedTaggedPayloadsAndArgumentUnchanged) {
  // The payload of a tagged value of another kind is converted; the
  // argument itself is left as it was.
  const auto arg = parse_json(R"({"t": "int2", "v": [4, 5]})");
  ASSERT_TRUE(arg.has_value());
  const Json copy = *arg;
  EXPECT_EQ(Value::from_json_arg(Value::of_float2({}), *arg), Value::of_float2({4, 5}));
  EXPECT_EQ(*arg, copy);
  // An int given as a tagged float payload is rounded like a loose float.
  const auto tagged_float = parse_json(R"({"t": "float", "v": 2.5})");
  EXPECT_EQ(Value::from_json_arg(Value::of_int(0), *tagged_float), Value::of_int(3));
}

}  // namespace value_args_test
}  // namespace olv
