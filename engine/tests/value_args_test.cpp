/*
 * Reads engine values from JSON text and checks both what a good text yields and the exact wording
 * of the error for a bad one. The texts go through two routes, a direct read and a read from
 * buffered content, which may differ in some messages and in some accepted forms. Good texts
 * mostly go through `read_both` and are compared with a built value, while most bad ones sit in
 * tables that are fed row by row to `expect_read`. The tests share no changing state, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/graph_json.hpp"
#include "engine/json_args.hpp"
#include "engine/tests/engine_json_test_util.hpp"

namespace olv {
namespace value_args_test {

using test::expect_read;
using test::read_both;

// The unknown-kind message must match this text in names and in order. The order also fits the
// index form used below: counted from 0, `float4` is 3, and with 16 kinds the index 16 is the
// first one past the end.
const std::string kKinds =
    "one of `float`, `float2`, `float3`, `float4`, `int`, `int2`, `int3`, `int4`, `bool`, `color`, `enum`, "
    "`text`, `curve`, `gradient`, `function`, `patternGraph`";

TEST(EngineValues, PayloadsByKind) {
  // A whole number is fine for a float, but the reverse does not hold: the table below refuses
  // `2.0` for an int.
  EXPECT_EQ(read_both<Value>(R"({"t": "float", "v": 1})"), Value::of_float(1.0f));
  EXPECT_EQ(read_both<Value>(R"({"t": "float", "v": 0.1})"), Value::of_float(0.1f));
  // Too large for a float is not an error: 1e39 is above the float maximum of about 3.4e38 and
  // turns into infinity. Integers are stricter, and 2147483648 is refused below.
  EXPECT_EQ(read_both<Value>(R"({"t": "float", "v": 1e39})"), Value::of_float(std::numeric_limits<float>::infinity()));
  EXPECT_EQ(read_both<Value>(R"({"t": "int", "v": 2147483647})"), Value::of_int(2147483647));
  // The top of the unsigned 32-bit range still fits, so an enum must not pass through a signed int
  // on its way in.
  EXPECT_EQ(read_both<Value>(R"({"t": "enum", "v": 4294967295})"), Value::of_enum(4294967295u));
  EXPECT_EQ(read_both<Value>(R"({"t": "text", "v": ""})"), Value::of_text(""));
  EXPECT_EQ(read_both<Value>(R"({"t": "color", "v": [1, 0, 0.5, 1]})"), Value::of_color({1, 0, 0.5f, 1}));
  EXPECT_EQ(read_both<Value>(R"({"t": "int3", "v": [1, -2, 3]})"), Value::of_int3({1, -2, 3}));
  // A member besides `t` and `v` is skipped, whatever its value holds.
  EXPECT_EQ(read_both<Value>(R"({"t": "float", "v": 1, "note": [null]})"), Value::of_float(1.0f));

  // The columns are the text, the message of the direct read and the message of the buffered read.
  // "=" stands for the same message on both routes, and an empty third column means that the
  // buffered read accepts the text. Surplus array elements are a case where the wording differs:
  // the direct route does not say how many were expected.
  const char* cases[][3] = {
      {R"({"t": "float", "v": true})", "invalid type: boolean `true`, expected f32", "="},
      {R"({"t": "float", "v": "1"})", "invalid type: string \"1\", expected f32", "="},
      {R"({"t": "float", "v": null})", "invalid type: null, expected f32", "="},
      {R"({"t": "int", "v": 2147483648})", "invalid value: integer `2147483648`, expected i32", "="},
      {R"({"t": "int", "v": 2.0})", "invalid type: floating point `2.0`, expected i32", "="},
      {R"({"t": "enum", "v": -1})", "invalid value: integer `-1`, expected u32", "="},
      {R"({"t": "float3", "v": [1, 2]})", "invalid length 2, expected an array of length 3", "="},
      {R"({"t": "float3", "v": [1, 2, 3, 4]})", "invalid length 4, expected fewer elements in array",
       "invalid length 4, expected 3 elements in sequence"},
      {R"({"t": "float3", "v": [1, true, 3]})", "invalid type: boolean `true`, expected f32", "="},
      {R"({"t": "float2", "v": 1})", "invalid type: integer `1`, expected an array of length 2", "="},
      {R"({"t": "color", "v": [1, 0, 0]})", "invalid length 3, expected an array of length 4", "="},
      {R"({"t": "int2", "v": [1, 2.5]})", "invalid type: floating point `2.5`, expected i32", "="},
      {R"({"t": "bool", "v": 1})", "invalid type: integer `1`, expected a boolean", "="},
      {R"({"t": "text", "v": null})", "invalid type: null, expected a string", "="},
  };
  for (const auto& c : cases) expect_read<Value>(c[0], c[1], c[2]);
}

TEST(EngineValues, TaggedForms) {
  // The kind may also be an object with the kind as its single key and null under it.
  EXPECT_EQ(read_both<Value>(R"({"t": {"float": null}, "v": 2})"), Value::of_float(2.0f));
  // As an array, the value is the kind followed by the payload, with no member names.
  EXPECT_EQ(read_both<Value>(R"(["float", 1.5])"), Value::of_float(1.5f));
  // Index 3 picks `float4`, the fourth kind. This goes through the buffered route alone because
  // the direct one refuses a number as the kind, as the table shows.
  EXPECT_EQ(test::buffered<Value>("[3, [1, 2, 3, 4]]"), Value::of_float4({1, 2, 3, 4}));

  // `{}` lacks both members and the error names `t`, so a missing kind is reported ahead of a
  // missing payload.
  const char* cases[][3] = {
      {R"({"v": 1})", "missing field `t`", "="},
      {"{}", "missing field `t`", "="},
      {R"({"t": "float"})", "missing field `v`", "="},
      {R"({"t": "curve"})", "missing field `v`", "="},
      {R"({"t": {"float": 1}, "v": 2})", "invalid type: integer `1`, expected unit", "="},
      // Under the one key of the kind object, {} stands for null only when buffered.
      {R"({"t": {"float": {}}, "v": 2})", "invalid type: map, expected unit", ""},
      {R"({"t": {}, "v": 2})", "invalid value: map, expected map with a single key", "="},
      {R"({"t": 3, "v": 2})", "invalid type: integer `3`, expected string or map", "="},
      // The kind by index is only for held-back content.
      {"[3, [1, 2, 3, 4]]", "invalid type: integer `3`, expected variant identifier", ""},
      {"[16, 0]", "invalid type: integer `16`, expected variant identifier",
       "invalid value: integer `16`, expected variant index 0 <= i < 16"},
      {"[-1, 0]", "invalid type: integer `-1`, expected variant identifier", "="},
      {"[1.0, 0]", "invalid type: floating point `1.0`, expected variant identifier", "="},
      {"[]", "invalid length 0, expected adjacently tagged enum Value", "="},
      {R"(["float"])", "invalid length 1, expected adjacently tagged enum Value", "="},
      {R"(["float", 1, 2])", "invalid length 3, expected fewer elements in array",
       "invalid length 3, expected 2 elements in sequence"},
      // Elements past the payload are never read.
      {R"(["float", true, 2])", "invalid type: boolean `true`, expected f32", "="},
      {"1.5", "invalid type: floating point `1.5`, expected adjacently tagged enum Value", "="},
      {"null", "invalid type: null, expected adjacently tagged enum Value", "="},
  };
  for (const auto& c : cases) expect_read<Value>(c[0], c[1], c[2]);
  // Kind names are case-sensitive, in the plain form and as the key of the object form alike.
  expect_read<Value>(R"({"t": "Float", "v": 1})", "unknown variant `Float`, expected " + kKinds);
  expect_read<Value>(R"({"t": {"Float": null}, "v": 1})", "unknown variant `Float`, expected " + kKinds);
}

TEST(EngineValues, CurvesAndGradients) {
  // Three levels of array stand for three things: the curve as a list of its one field, the list
  // of points, and each point as [x, y]. Leaving out a level fails, as `[{"x": 0, "y": 0}]` does
  // in the table below.
  const Value curve = read_both<Value>(R"({"t": "curve", "v": [[[0, 0], [1, 1]]]})");
  ASSERT_NE(curve.as_curve(), nullptr);
  ASSERT_EQ(curve.as_curve()->points.size(), 2u);
  EXPECT_EQ(curve.as_curve()->points[1].x, 1.0f);
  // A point given as [x, y] stops before its handles, which then stay empty. One element is too
  // few and five are too many.
  EXPECT_FALSE(curve.as_curve()->points[1].left.has_value());
  EXPECT_TRUE(read_both<Value>(R"({"t": "curve", "v": {"points": []}})").as_curve()->points.empty());

  const auto points = read_both<std::vector<CurvePoint>>(
      R"([{"x": 1, "y": 0}, {"x": 0, "y": 0, "left": null, "right": [0.1, 0.2]}])");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].x, 1.0f);  // kept in the given order
  EXPECT_FALSE(points[1].left.has_value());
  // The inner parentheses keep the comma between the braces from splitting the macro's arguments.
  EXPECT_EQ(points[1].right, (Float2{0.1f, 0.2f}));

  // A missing midpoint becomes 0.5, both in an object and in a shorter array. Writing null is not
  // the same as leaving it out: the table below has it refused as no f32.
  const auto key = read_both<GradientKey>(R"({"pos": 0, "color": [0, 0, 0, 1]})");
  EXPECT_EQ(key.midpoint, 0.5f);
  EXPECT_EQ(read_both<GradientKey>("[0, [0, 0, 0, 1]]").midpoint, 0.5f);

  // The `left` handle may be null but not half given, and `points` may be empty but neither null
  // nor missing.
  const char* cases[][3] = {
      {R"({"t": "curve", "v": [{"x": 0, "y": 0}]})", "invalid type: map, expected a sequence", "="},
      {R"({"t": "curve", "v": {}})", "missing field `points`", "="},
      {R"({"t": "curve", "v": []})", "invalid length 0, expected struct Curve with 1 element", "="},
      {R"({"t": "curve", "v": [[], 1]})", "invalid length 2, expected fewer elements in array",
       "invalid length 2, expected 1 element in sequence"},
      {R"({"t": "curve", "v": 1})", "invalid type: integer `1`, expected struct Curve", "="},
      {R"({"t": "curve", "v": {"points": [{"y": 1}]}})", "missing field `x`", "="},
      {R"({"t": "curve", "v": {"points": [{"x": 1}]}})", "missing field `y`", "="},
      {R"({"t": "curve", "v": {"points": [[0.5]]}})", "invalid length 1, expected struct CurvePoint with 4 elements",
       "="},
      {R"({"t": "curve", "v": {"points": [[0, 0, null, null, 1]]}})",
       "invalid length 5, expected fewer elements in array", "invalid length 5, expected 4 elements in sequence"},
      {R"({"t": "curve", "v": {"points": [{"x": 0, "y": 0, "left": [1]}]}})",
       "invalid length 1, expected an array of length 2", "="},
      {R"({"t": "curve", "v": {"points": null}})", "invalid type: null, expected a sequence", "="},
      {R"({"t": "gradient", "v": {"keys": [{"color": [0, 0, 0, 1]}]}})", "missing field `pos`", "="},
      {R"({"t": "gradient", "v": {"keys": [{"pos": 0, "color": [0, 0, 0, 1], "midpoint": null}]}})",
       "invalid type: null, expected f32", "="},
      {R"({"t": "gradient", "v": {"keys": [[0, [0, 0, 0, 1], 0.5, 1]]}})",
       "invalid length 4, expected fewer elements in array", "invalid length 4, expected 3 elements in sequence"},
      {R"({"t": "gradient", "v": "x"})", "invalid type: string \"x\", expected struct Gradient", "="},
      {R"({"t": "gradient", "v": [[], 0]})", "invalid length 2, expected fewer elements in array",
       "invalid length 2, expected 1 element in sequence"},
  };
  for (const auto& c : cases) expect_read<Value>(c[0], c[1], c[2]);
}

TEST(EngineValues, GraphPayloads) {
  const Value fn = read_both<Value>(R"({"t": "function", "v": {"nodes": [{"id": 1, "op": "const_float1"}], "output": 1}})");
  ASSERT_NE(fn.as_function(), nullptr);
  EXPECT_EQ(fn.as_function()->output, 1u);
  // All three elements have to be present, even when the last is null. The table below refuses the
  // array of two, unlike a curve point, whose trailing handles may be left off.
  const Value pattern = read_both<Value>(R"({"t": "patternGraph", "v": [{}, [], null]})");
  ASSERT_NE(pattern.as_pattern_graph(), nullptr);
  EXPECT_FALSE(pattern.as_pattern_graph()->root.has_value());

  // A graph payload of the wrong type is named by its own struct in the error, not by the value
  // around it.
  const char* cases[][3] = {
      {R"({"t": "function", "v": 1})", "invalid type: integer `1`, expected struct FunctionGraph", "="},
      {R"({"t": "patternGraph", "v": null})", "invalid type: null, expected struct PatternGraph", "="},
      {R"({"t": "patternGraph", "v": [{}, []]})", "invalid length 2, expected struct PatternGraph with 3 elements",
       "="},
      // Nested node lists word surplus by the path of the value holding them.
      {R"({"t": "function", "v": {"nodes": [[1, 0, "x", null, "", null, [], null, [0, 0], 9]]}})",
       "invalid length 10, expected fewer elements in array", "invalid length 10, expected 9 elements in sequence"},
      {R"({"t": "function", "v": {"nodes": [{"id": 1, "op": "x", "pos": [0, 0, 0]}]}})",
       "invalid length 3, expected fewer elements in array", "invalid length 3, expected 2 elements in sequence"},
  };
  for (const auto& c : cases) expect_read<Value>(c[0], c[1], c[2]);
}

TEST(EngineValues, NameToValueMaps) {
  const ValueMap m = read_both<ValueMap>(R"({"opacity": {"t": "float", "v": 0.5}, "mode": {"t": "enum", "v": 2}})");
  ASSERT_EQ(m.size(), 2u);
  // `mode` comes first although the text gives `opacity` first: the map runs in name order, not in
  // the order of arrival.
  EXPECT_EQ(m.begin()->first, "mode");
  EXPECT_EQ(m.at("opacity"), Value::of_float(0.5f));
  EXPECT_TRUE(read_both<ValueMap>("{}").empty());
  // The values need their kind here too; a bare number is not taken as a float.
  expect_read<ValueMap>(R"({"opacity": 0.5})",
                        "invalid type: floating point `0.5`, expected adjacently tagged enum Value");
  // Structs can be read from arrays, but a map cannot, not even from an empty one.
  expect_read<ValueMap>("[]", "invalid type: sequence, expected a map");

  // An optional value: null is none, anything else a value.
  EXPECT_EQ(read_both<std::optional<Value>>("null"), std::nullopt);
  EXPECT_EQ(read_both<std::optional<Value>>(R"(["bool", true])"), Value::of_bool(true));
  // An empty object is not none. It is read as a value and fails on its missing kind.
  expect_read<std::optional<Value>>("{}", "missing field `t`");
}

}  // namespace value_args_test
}  // namespace olv
