/*
 * Checks how values, colours, curves and gradients are read from JSON and written to it, down to
 * the exact error wording. Tagged values go through two reading paths, one over a parsed tree and
 * one over text, which must agree. Repeated members and payloads that come before their tag are
 * the exception and have a test on text alone. Written text is compared literally and, for floats,
 * read back to show what survives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/graph_json.hpp"
#include "core/tests/json_test_util.hpp"
#include "core/value_json.hpp"

namespace olv {
namespace value_json_test {

using test::error_of;
using test::read_text;
using test::read_tree;

// A tagged value has two forms: a map with `t` and `v` in either order, where other members are
// skipped, and an array with the tag first and the payload second. The tag may also be a map with
// one key whose value is null.
TEST(ValueJson, ReadsTaggedForms) {
  struct Case {
    const char* json;
    Value want;
  };
  // 1e39 lies past the largest float, about 3.4e38, and reads as infinity instead of failing.
  // Records also read by position: a curve has one member, its point list, so `[[[0, 0], [1, 1]]]`
  // is the record, then the list, then the points. The lowest int is written as a subtraction
  // because the literal 2147483648 does not fit an int.
  const Case cases[] = {
      {R"({"t": "float3", "v": [0.5, 0.25, 1]})", Value::of_float3({0.5f, 0.25f, 1})},
      {R"({"v": [1, 2], "t": "int2"})", Value::of_int2({1, 2})},
      {R"(["bool", true])", Value::of_bool(true)},
      {R"(["enum", 2])", Value::of_enum(2)},
      {R"({"t": "float", "v": 7})", Value::of_float(7)},
      {R"({"t": "float", "v": 0.1})", Value::of_float(0.1f)},
      {R"({"t": "float", "v": 1e39})", Value::of_float(std::numeric_limits<float>::infinity())},
      {R"({"t": "float", "v": 1, "note": [null], "x": {}})", Value::of_float(1)},
      {R"({"t": {"float": null}, "v": 2})", Value::of_float(2)},
      {R"({"t": "int", "v": 2147483647})", Value::of_int(2147483647)},
      {R"({"t": "int", "v": -2147483648})", Value::of_int(-2147483647 - 1)},
      {R"({"t": "enum", "v": 4294967295})", Value::of_enum(4294967295u)},
      {R"({"t": "color", "v": [1, 0, 0, 1]})", Value::of_color({1, 0, 0, 1})},
      {R"({"t": "text", "v": ""})", Value::of_text("")},
      {R"({"t": "curve", "v": {"points": []}})", Value::of_curve({})},
      {R"({"t": "curve", "v": [[[0, 0], [1, 1]]]})", Value::of_curve(Curve::default_identity())},
      {R"({"t": "gradient", "v": {"keys": [[0, [0, 0, 0, 1]], {"pos": 1, "color": [1, 1, 1, 1]}]}})",
       Value::of_gradient(Gradient::default_black_white())},
      {R"({"t": "function", "v": {"nodes": []}})", Value::of_function({})},
      {R"({"t": "patternGraph", "v": [[], [], null]})", Value::of_pattern_graph({})},
  };
  for (const Case& c : cases) {
    auto tree = read_tree<Value>(c.json);
    // Must be an ASSERT, since the value is dereferenced right after it.
    ASSERT_TRUE(tree) << c.json << ": " << tree.error();
    EXPECT_EQ(*tree, c.want) << c.json;
    auto text = read_text<Value>(c.json);
    ASSERT_TRUE(text) << c.json << ": " << text.error();
    EXPECT_EQ(*text, c.want) << c.json;
  }
}

TEST(ValueJson, ReadingFailures) {
  // The message for an unknown tag lists the kinds in their table order, so adding, renaming or
  // moving a kind changes this text and its copy in the next test.
  const std::string kinds =
      "one of `float`, `float2`, `float3`, `float4`, `int`, `int2`, `int3`, `int4`, `bool`, `color`, "
      "`enum`, `text`, `curve`, `gradient`, `function`, `patternGraph`";
  struct Case {
    const char* json;
    std::string error;
  };
  // The array form needs exactly two elements: too few names the tagged enum, too many reports
  // leftover elements. When both members are missing, `t` is the one named. Integer kinds refuse
  // any number written with a fraction, even 2.0, as an invalid type, while an integer outside the
  // range, such as 2147483648 for i32 or -1 for u32, is an invalid value.
  const Case cases[] = {
      {R"(["bool"])", "invalid length 1, expected adjacently tagged enum Value"},
      {R"([])", "invalid length 0, expected adjacently tagged enum Value"},
      {R"(["float", 1, 2])", "invalid length 3, expected fewer elements in array"},
      {R"([3, [1, 2, 3, 4]])", "invalid type: integer `3`, expected variant identifier"},
      {R"({"t":"float"})", "missing field `v`"},
      {R"({"v": 1})", "missing field `t`"},
      {R"({})", "missing field `t`"},
      {R"({"t":"vec","v":1})", "unknown variant `vec`, expected " + kinds},
      {R"({"t":"Float","v":1})", "unknown variant `Float`, expected " + kinds},
      {R"({"t": {"float": 1}, "v": 2})", "invalid type: integer `1`, expected unit"},
      {R"({"t": {}, "v": 2})", "invalid value: map, expected map with a single key"},
      {R"({"t": {"float": null, "int": null}, "v": 2})", "invalid value: map, expected map with a single key"},
      {R"({"t": 3, "v": 2})", "invalid type: integer `3`, expected string or map"},
      {R"(1.5)", "invalid type: floating point `1.5`, expected adjacently tagged enum Value"},
      {R"(null)", "invalid type: unit value, expected adjacently tagged enum Value"},
      {R"({"t": "float", "v": null})", "invalid type: unit value, expected f32"},
      {R"({"t": "float", "v": true})", "invalid type: boolean `true`, expected f32"},
      {R"({"t": "float", "v": "1"})", "invalid type: string \"1\", expected f32"},
      {R"({"t": "int", "v": 1.5})", "invalid type: floating point `1.5`, expected i32"},
      {R"({"t": "int", "v": 2.0})", "invalid type: floating point `2.0`, expected i32"},
      {R"({"t": "int", "v": 2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"t": "enum", "v": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"t": "float3", "v": [1, 2]})", "invalid length 2, expected an array of length 3"},
      {R"({"t": "float3", "v": [1, 2, 3, 4]})", "invalid length 4, expected fewer elements in array"},
      {R"({"t": "float3", "v": [1, true, 3]})", "invalid type: boolean `true`, expected f32"},
      {R"({"t": "float3", "v": 1})", "invalid type: integer `1`, expected an array of length 3"},
      {R"({"t": "color", "v": [1, 0, 0]})", "invalid length 3, expected an array of length 4"},
      {R"({"t": "int2", "v": [1, 2.5]})", "invalid type: floating point `2.5`, expected i32"},
      {R"({"t": "bool", "v": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"t": "text", "v": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"t": "curve", "v": [{"x": 0, "y": 0}]})", "invalid type: map, expected a sequence"},
      {R"({"t": "curve", "v": {}})", "missing field `points`"},
      {R"({"t": "curve", "v": []})", "invalid length 0, expected struct Curve with 1 element"},
      {R"({"t": "curve", "v": 5})", "invalid type: integer `5`, expected struct Curve"},
      {R"({"t": "function", "v": {}})", "missing field `nodes`"},
  };
  for (const Case& c : cases) {
    // Both paths must give the same words. The expected errors hold no line or column, although
    // from_json_text adds them, as the end of the next test shows.
    EXPECT_EQ(error_of(read_tree<Value>(c.json)), c.error) << c.json;
    EXPECT_EQ(error_of(read_text<Value>(c.json)), c.error) << "text " << c.json;
  }
}

// The order of members changes the wording. Four numbers for a float3 give `expected fewer
// elements in array` when the tag comes first, but `expected 3 elements in sequence` when the
// payload does. Inside buffered content a nested value may also name its kind by index, from 0 to
// 15, so 16 is refused. The gradient payload `[[]]` reads because its single element is an empty
// key list.
TEST(ValueJson, TextOnlyAndBufferedRules) {
  struct Case {
    const char* json;
    std::string error;  // "<ok>" when it reads
  };
  // Repeated members exist only in text; a payload before its tag is held as
  // buffered content, whose over-long arrays and tags read slightly
  // differently.
  const Case cases[] = {
      {R"({"t": "float", "t": "int", "v": 1})", "duplicate field `t`"},
      {R"({"t": "float", "v": 1, "v": 2})", "duplicate field `v`"},
      {R"({"v": 1, "v": 2, "t": "float"})", "duplicate field `v`"},
      {R"({"v": 1, "t": "float", "t": "float"})", "duplicate field `t`"},
      {R"({"v": [1, 2, 3, 4], "t": "float3"})", "invalid length 4, expected 3 elements in sequence"},
      {R"({"v": ["float", 1, 2], "t": "float"})", "invalid type: sequence, expected f32"},
      {R"({"v": [[[0, 0, null, null, 3]]], "t": "curve"})", "invalid length 5, expected 4 elements in sequence"},
      {R"({"v": [[]], "t": "gradient"})", "<ok>"},
      {R"({"v": [[], [], null, 4], "t": "patternGraph"})", "invalid length 4, expected 3 elements in sequence"},
      {R"({"v": {"nodes": [{"id": 1, "op": "c", "pos": [1, 2, 3]}]}, "t": "function"})",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"v": {"nodes": [{"id": 1, "op": "c", "value": [3, [1, 2, 3, 4]]}]}, "t": "function"})", "<ok>"},
      {R"({"v": {"nodes": [{"id": 1, "op": "c", "value": [16, 0]}]}, "t": "function"})",
       "invalid value: integer `16`, expected variant index 0 <= i < 16"},
      {R"({"v": {"nodes": [{"id": 1, "op": "c", "value": ["float", 1, 2]}]}, "t": "function"})",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"v": {"nodes": [{"id": 1, "op": "c", "value": {"t": {"float": {}}, "v": 1}}]}, "t": "function"})",
       "<ok>"},
      {R"({"v": 1, "t": "vec"})", "unknown variant `vec`, expected one of `float`, `float2`, `float3`, `float4`, "
                                 "`int`, `int2`, `int3`, `int4`, `bool`, `color`, `enum`, `text`, `curve`, "
                                 "`gradient`, `function`, `patternGraph`"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(read_text<Value>(c.json)), c.error) << c.json;

  // The buffered index form selects the kind by position.
  auto r = read_text<Value>(R"({"v": {"nodes": [{"id": 1, "op": "c", "value": [3, [1, 2, 3, 4]]}]}, "t": "function"})");
  ASSERT_TRUE(r);
  // Counting from zero, index 3 is the fourth kind, float4, so the four numbers become its parts.
  EXPECT_EQ(r->as_function()->nodes[0].value, Value::of_float4({1, 2, 3, 4}));
  // Errors from text carry the place.
  auto placed = from_json_text<Value>("{\"t\": \"float\",\n \"v\": true}");
  ASSERT_FALSE(placed);
  // Matches up to the word `column` and leaves the column number open.
  EXPECT_NE(placed.error().find("expected f32 at line 2 column"), std::string::npos) << placed.error();
}

TEST(ValueJson, Writing) {
  struct Case {
    Value v;
    const char* text;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The text is compact and puts `t` before `v`, so a reader knows the kind before it meets the
  // payload. A function without an output writes `"output":null`, whereas an unset curve handle is
  // left out altogether.
  const Case cases[] = {
      {Value::of_float(inf), R"({"t":"float","v":null})"},
      {Value::of_int(-3), R"({"t":"int","v":-3})"},
      {Value::of_enum(4294967295u), R"({"t":"enum","v":4294967295})"},
      {Value::of_bool(false), R"({"t":"bool","v":false})"},
      {Value::of_text("a\"b"), R"({"t":"text","v":"a\"b"})"},
      {Value::of_int3({1, -2, 3}), R"({"t":"int3","v":[1,-2,3]})"},
      {Value::of_function({}), R"({"t":"function","v":{"nodes":[],"output":null}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_json_text(c.v), c.text);
  EXPECT_EQ(error_of(read_text<Value>(to_json_text(Value::of_float(inf)))), "invalid type: unit value, expected f32");
  // 0.1f is written as its own shortest text and reads back to the same float.
  const Value tenth = Value::of_float2({0.1f, -1e-7f});
  EXPECT_EQ(*read_text<Value>(to_json_text(tenth)), tenth);
  // The same round trip through a JSON value, without any text in between.
  EXPECT_EQ(*Value::from_json_value(tenth.to_json_value()), tenth);
}

// A number past the float range reads as an infinity, which is written as
// null; what was written is then refused with the error of a null float, on
// both reading paths, never read as some other value.
TEST(ValueJson, FloatPastItsRangeIsRefusedWhenReadBack) {
  const float inf = std::numeric_limits<float>::infinity();
  // The largest float is about 3.4028e38, so -3.5e38 is already past it and reads as minus
  // infinity. The sign is lost in writing, since both infinities become null.
  const struct {
    const char* json;
    Value read;
  } cases[] = {
      {R"({"t": "float", "v": 1e39})", Value::of_float(inf)},
      {R"({"t": "float2", "v": [0.5, -3.5e38]})", Value::of_float2({0.5f, -inf})},
      {R"({"t": "color", "v": [0, 1e300, 0, 1]})", Value::of_color({0, inf, 0, 1})},
  };
  for (const auto& c : cases) {
    // Each row is read by both paths, and each result is written and read again by both, which
    // makes four combinations. The braced list lives as long as its loop, so the references into
    // it stay valid.
    for (const auto& first : {read_text<Value>(c.json), read_tree<Value>(c.json)}) {
      ASSERT_TRUE(first) << c.json;
      EXPECT_EQ(*first, c.read) << c.json;
      const std::string written = to_json_text(*first);
      // Shows that the refusal below is caused by a written null. In the rows with several parts,
      // the finite ones are still written as numbers.
      EXPECT_NE(written.find("null"), std::string::npos) << written;
      for (const auto& back : {read_text<Value>(written), read_tree<Value>(written)})
        EXPECT_EQ(error_of(back), "invalid type: unit value, expected f32") << written;
    }
  }
}

// A single number is a grey: it fills red, green and blue with alpha 1 and is not clamped, so 2
// and -1 stay as they are.
TEST(ColorJson, LooseColours) {
  struct Case {
    const char* json;
    std::optional<Float4> want;
  };
  // Hex text may start with several `#` or none, and then needs six or eight digits. An array is
  // cut to its first four elements, those that are not numbers in float range are dropped, and at
  // least three must remain; a fourth becomes alpha, which is otherwise 1. So `[1, null, 2, 3, 4]`
  // is cut to 1, null, 2, 3 and gives 1, 2, 3 with alpha 1, without ever using the 4.
  const Case cases[] = {
      {R"("#ff0000")", Float4{1, 0, 0, 1}},
      {R"("##ff000080")", Float4{1, 0, 0, 128.0f / 255.0f}},
      {R"("ffffff")", Float4{1, 1, 1, 1}},
      {R"("#fff")", std::nullopt},
      {R"("#gg0000")", std::nullopt},
      {R"(0.25)", Float4{0.25f, 0.25f, 0.25f, 1}},
      {R"(2)", Float4{2, 2, 2, 1}},
      {R"(-1)", Float4{-1, -1, -1, 1}},
      {R"(1e39)", std::nullopt},
      {R"([1, 0.5, 0])", Float4{1, 0.5f, 0, 1}},
      {R"([1, "x", 0.5, 0])", Float4{1, 0.5f, 0, 1}},
      {R"([1, 2, 3, 4, 5])", Float4{1, 2, 3, 4}},
      {R"([1, null, 2, 3, 4])", Float4{1, 2, 3, 1}},  // only the first four count
      {R"([2, 0.5, 1e39, 7])", Float4{2, 0.5f, 7, 1}},
      {R"([1, 2])", std::nullopt},
      {R"(true)", std::nullopt},
      {R"(null)", std::nullopt},
      {R"({"r": 1})", std::nullopt},
  };
  for (const Case& c : cases) {
    auto j = parse_json(c.json);
    ASSERT_TRUE(j) << c.json;
    EXPECT_EQ(parse_color_value(*j), c.want) << c.json;
  }
}

TEST(CurveJson, RecordsAndMessages) {
  // A handle given as null reads as unset, the same as one that is left out.
  auto point = read_tree<CurvePoint>(R"({"x": 0, "y": 0, "left": null, "right": [0.1, 0.2]})");
  ASSERT_TRUE(point);
  EXPECT_FALSE(point->left);
  EXPECT_EQ(point->right, (Float2{0.1f, 0.2f}));
  // In the array form the two handles may be left off the end, so two numbers already make a
  // point.
  EXPECT_FALSE(read_tree<CurvePoint>("[0.2, 0.4]")->right);
  // A midpoint that is left out becomes 0.5 in both forms. An explicit null is not the same as
  // leaving it out and is refused further down.
  EXPECT_EQ(read_tree<GradientKey>(R"({"pos": 0, "color": [0, 0, 0, 1]})")->midpoint, 0.5f);
  EXPECT_EQ(read_tree<GradientKey>(R"([0, [0, 0, 0, 1]])")->midpoint, 0.5f);
  // Reading a curve record keeps the points as written, here with x = 1 first. Sorting belongs to
  // the loose argument form of from_json_arg, not to this reader.
  auto unsorted = read_tree<Curve>(R"({"points": [{"x": 1, "y": 0}, {"x": 0, "y": 1}]})");
  EXPECT_EQ(unsorted->points[0].x, 1.0f);

  struct Case {
    const char* json;
    const char* error;
  };
  // With both coordinates missing, `x` is the one named. The message for a short array speaks of 4
  // elements although two are enough, because it counts the optional handles as well.
  const Case points[] = {
      {R"({"y": 1})", "missing field `x`"},
      {R"({"x": 1})", "missing field `y`"},
      {R"({})", "missing field `x`"},
      {R"([0.5])", "invalid length 1, expected struct CurvePoint with 4 elements"},
      {R"([0, 0, null, null, 1])", "invalid length 5, expected fewer elements in array"},
      {R"({"x": 0, "y": 0, "left": [1]})", "invalid length 1, expected an array of length 2"},
      {R"("p")", "invalid type: string \"p\", expected struct CurvePoint"},
  };
  for (const Case& c : points) EXPECT_EQ(error_of(read_tree<CurvePoint>(c.json)), c.error) << c.json;
  const Case keys[] = {
      {R"({"color": [0, 0, 0, 1]})", "missing field `pos`"},
      {R"({"pos": 0, "color": [0, 0, 0, 1], "midpoint": null})", "invalid type: unit value, expected f32"},
      {R"({"pos": 0, "color": [0, 0, 1]})", "invalid length 3, expected an array of length 4"},
      {R"([0])", "invalid length 1, expected struct GradientKey with 3 elements"},
      {R"([0, [0, 0, 0, 1], 0.5, 1])", "invalid length 4, expected fewer elements in array"},
  };
  for (const Case& c : keys) EXPECT_EQ(error_of(read_tree<GradientKey>(c.json)), c.error) << c.json;
  // An array stands for the record by position, so `[]` is not an empty gradient but a record
  // whose key list is missing. An empty gradient in this form is `[[]]`.
  EXPECT_EQ(error_of(read_tree<Gradient>("[]")), "invalid length 0, expected struct Gradient with 1 element");
  EXPECT_EQ(error_of(read_tree<Gradient>("{}")), "missing field `keys`");
  EXPECT_EQ(error_of(read_tree<Gradient>(R"({"keys": 1})")), "invalid type: integer `1`, expected a sequence");
  EXPECT_EQ(error_of(read_text<CurvePoint>(R"({"x": 0, "x": 1, "y": 0})")), "duplicate field `x`");

  // Writing: handles only when set, members in declaration order.
  Curve c = Curve::default_identity();
  // Only the second point gets a handle, and only on its left, so the text must show one `left`
  // and no `right` at all.
  c.points[1].left = Float2{0.5f, 0.75f};
  EXPECT_EQ(to_json_text(c), R"({"points":[{"x":0.0,"y":0.0},{"x":1.0,"y":1.0,"left":[0.5,0.75]}]})");
  // A midpoint is written even when it equals the default 0.5, unlike an unset handle. Whole
  // floats keep a `.0`, which marks them as floats in the text.
  EXPECT_EQ(to_json_text(Gradient::default_black_white()),
            R"({"keys":[{"pos":0.0,"color":[0.0,0.0,0.0,1.0],"midpoint":0.5},)"
            R"({"pos":1.0,"color":[1.0,1.0,1.0,1.0],"midpoint":0.5}]})");
}

}  // namespace value_json_test
}  // namespace olv
