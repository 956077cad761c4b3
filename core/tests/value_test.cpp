/*
 * Checks values in memory: kind names, copying, equality, the sharing and hashing of function
 * graphs and the conversion to four floats, along with type codes and hex colours. Payloads are
 * reached through pointers that are null when the value holds another kind. For function graphs
 * the constness of that access matters: a non-const one gives a value that shares its graph a copy
 * of its own. Tests of sharing therefore look through const values or std::as_const.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "core/function_graph.hpp"
#include "core/graph_json.hpp"
#include "core/pattern_graph.hpp"
#include "core/value.hpp"

namespace olv {
namespace value_test {

TEST(Value, KindNamesInTableOrder) {
  // The position of a name is the numeric value of its kind, since the loop casts the index to
  // ValueKind. A new kind needs its name here at the same position, because the loop runs up to
  // kValueKindCount.
  const char* names[] = {"float", "float2", "float3", "float4", "int",  "int2",     "int3",     "int4",
                         "bool",  "color",  "enum",   "text",   "curve", "gradient", "function", "patternGraph"};
  for (std::size_t i = 0; i < kValueKindCount; ++i) {
    const auto kind = static_cast<ValueKind>(i);
    EXPECT_EQ(kind_name(kind), names[i]);
    EXPECT_EQ(value_kind_from_name(names[i]), kind);
  }
  EXPECT_FALSE(value_kind_from_name("vec"));
  EXPECT_FALSE(value_kind_from_name("Float"));
}

TEST(Value, ScalarKindsStayInline) {
  // The interpreter copies values per pixel: no heap and a small object.
  static_assert(sizeof(Value) <= 24);
  // Four floats take 16 bytes, which leaves 8 of the allowed 24 for the kind and padding.
  const Value a = Value::of_float4({1, 2, 3, 4});
  Value b = a;
  EXPECT_EQ(b, a);
  EXPECT_EQ(*b.as_float4(), (Float4{1, 2, 3, 4}));
  EXPECT_EQ(b.as_color(), nullptr);  // same payload shape, other kind
  EXPECT_NE(Value::of_color({1, 2, 3, 4}), a);
}

TEST(Value, HeapKindsCopyDeeply) {
  Value text = Value::of_text("abc");
  Value copy = text;
  *copy.as_text() += "d";
  EXPECT_EQ(*text.as_text(), "abc");

  FunctionGraph inner = FunctionGraph::from_constant(Value::of_float(2));
  Value fn = Value::of_function(inner);
  Value fn2 = fn;
  EXPECT_EQ(fn, fn2);
  // Both calls are non-const, so the graph is no longer shared by the time the pointers are
  // compared. Through const access the two values would still show one graph, as the next test
  // checks.
  EXPECT_NE(fn.as_function(), fn2.as_function());
  fn2.as_function()->nodes[0].value = Value::of_float(3);
  EXPECT_NE(fn, fn2);

  PatternGraph pg = PatternGraph::single(PatternNodeKind::Passthrough);
  Value pv = Value::of_pattern_graph(pg);
  Value pv2;
  pv2 = pv;  // heap into inline
  pv = Value::of_int(1);  // inline over heap releases the graph
  EXPECT_EQ(*pv2.as_pattern_graph(), pg);
  Value moved = std::move(pv2);
  EXPECT_EQ(*moved.as_pattern_graph(), pg);
  // Assigning through a reference avoids the compiler warning that a plain `moved = moved` can
  // raise.
  const Value& self = moved;
  moved = self;  // self-assignment keeps the payload
  EXPECT_EQ(*moved.as_pattern_graph(), pg);

  Value curve = Value::of_curve(Curve::default_identity());
  // One heap kind replaces another here, so the payload changes its type as well as its content.
  curve = Value::of_gradient(Gradient::default_black_white());
  EXPECT_EQ(*curve.as_gradient(), Gradient::default_black_white());
}

TEST(Value, FunctionGraphsAreSharedUntilChanged) {
  const Value fn = Value::of_function(FunctionGraph::from_constant(Value::of_float(2)));
  Value copy = fn;
  // Without std::as_const this call would split the copy from `fn`, and the pointers would differ.
  EXPECT_EQ(std::as_const(copy).as_function(), fn.as_function());  // one graph
  const std::uint64_t hash = fn.function_hash();
  EXPECT_EQ(hash, content_hash(*fn.as_function()));
  EXPECT_EQ(copy.function_hash(), hash);

  // A change through the copy gives it a graph of its own and a new hash.
  copy.as_function()->nodes[0].value = Value::of_float(3);
  EXPECT_NE(std::as_const(copy).as_function(), fn.as_function());
  EXPECT_EQ(*fn.as_function()->nodes[0].value, Value::of_float(2));
  EXPECT_NE(copy.function_hash(), hash);
  EXPECT_EQ(fn.function_hash(), hash);
  // A value that holds its graph alone is changed in place, and its hash
  // is worked out again.
  copy.as_function()->nodes[0].value = Value::of_float(2);
  // The graph is back at the constant 2, so the first hash must return. A hash kept from the time
  // the constant was 3 would fail here.
  EXPECT_EQ(copy.function_hash(), hash);
  EXPECT_EQ(copy, fn);
  // An int has no function graph, and its function hash is 0.
  EXPECT_EQ(Value::of_int(1).function_hash(), 0u);
}

TEST(Value, FunctionContentHashCoversWhatCompilingReads) {
  FunctionGraph called = FunctionGraph::from_constant(Value::of_float(1));
  FunctionGraph caller;
  FunctionNode call;
  call.id = 1;
  call.op = "instance";
  // make_shared copies `called`, so the change made to `called` further down does not reach the
  // graph held by `caller`, and `base` stays valid for the comparisons.
  call.resolved_source.state = std::make_shared<const FunctionGraph>(called);
  caller.nodes.push_back(call);
  caller.output = 1;
  const std::uint64_t base = content_hash(caller);
  // A copied graph hashes the same, so the hash depends on content and not on addresses.
  EXPECT_EQ(content_hash(FunctionGraph(caller)), base);

  // Each of the three variants differs from `caller` in one respect: the body behind the call, an
  // input bound by name, or a resolution that ended in an error text instead of a graph.
  FunctionGraph other_body = caller;
  called.nodes[0].value = Value::of_float(-1);
  other_body.nodes[0].resolved_source.state = std::make_shared<const FunctionGraph>(called);
  FunctionGraph bound = caller;
  bound.nodes[0].source_inputs["x"] = Value::of_float(0);
  FunctionGraph failed = caller;
  failed.nodes[0].resolved_source.state = std::string("missing graph");
  FunctionGraph nan = FunctionGraph::from_constant(Value::of_float(std::nanf("")));
  FunctionGraph inf = FunctionGraph::from_constant(Value::of_float(std::numeric_limits<float>::infinity()));
  for (const FunctionGraph* g : {&other_body, &bound, &failed}) EXPECT_NE(content_hash(*g), base);
  EXPECT_NE(content_hash(nan), content_hash(inf));  // both null in JSON text
}

TEST(Value, EqualityIsIeee) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NE(Value::of_float(nan), Value::of_float(nan));
  EXPECT_EQ(Value::of_float(0.0f), Value::of_float(-0.0f));
  EXPECT_NE(Value::of_float(1), Value::of_int(1));
  EXPECT_NE(Value::of_int(1), Value::of_enum(1));
  Curve c = Curve::default_identity();
  c.points[0].right = Float2{nan, 0};
  // One NaN inside a handle is enough to make a curve unequal to its own copy, so inequality does
  // not prove that something was changed.
  EXPECT_NE(Value::of_curve(c), Value::of_curve(c));
}

TEST(Value, ToFloat4) {
  struct Case {
    Value v;
    std::optional<Float4> want;
  };
  // Padding depends on the kind. A lone float fills three parts and sets the fourth to 1, a lone
  // int fills all four, and shorter vectors are padded with 0, so a float3 ends in 0 and not in 1.
  const Case cases[] = {
      {Value::of_float(0.5f), Float4{0.5f, 0.5f, 0.5f, 1}},
      {Value::of_float2({1, 2}), Float4{1, 2, 0, 0}},
      {Value::of_float3({1, 2, 3}), Float4{1, 2, 3, 0}},
      {Value::of_float4({1, 2, 3, 4}), Float4{1, 2, 3, 4}},
      {Value::of_int(3), Float4{3, 3, 3, 3}},
      {Value::of_int2({-1, 2}), Float4{-1, 2, 0, 0}},
      {Value::of_int3({1, 2, 3}), Float4{1, 2, 3, 0}},
      {Value::of_int4({1, 2, 3, 4}), Float4{1, 2, 3, 4}},
      {Value::of_color({0.1f, 0.2f, 0.3f, 0.4f}), Float4{0.1f, 0.2f, 0.3f, 0.4f}},
      {Value::of_bool(true), std::nullopt},
      {Value::of_enum(2), std::nullopt},
      {Value::of_text("1"), std::nullopt},
      {Value::of_curve({}), std::nullopt},
      {Value::of_function({}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.v.to_float4(), c.want) << c.v.kind_name();
}

TEST(TypeCode, FromCodeAndNames) {
  EXPECT_EQ(TypeCode::from_code(4), TypeCode::Boolean);
  EXPECT_EQ(TypeCode::from_code(16384), TypeCode::String);
  EXPECT_EQ(TypeCode::from_code(1024)->name(), "Float3");
  // 4096 and 8192 lie between the accepted codes 1024 and 16384, so a plain range check would not
  // be enough to refuse them.
  for (std::uint32_t bad : {0u, 1u, 2u, 3u, 8u, 4096u, 8192u, 48u, 0x80000000u})
    EXPECT_FALSE(TypeCode::from_code(bad)) << bad;
  EXPECT_EQ(TypeCode::from_name("Integer2"), TypeCode::Integer2);
  EXPECT_FALSE(TypeCode::from_name("integer2"));
}

TEST(Color, HexParsing) {
  EXPECT_EQ(parse_hex_color("#ff0000"), (Float4{1, 0, 0, 1}));
  EXPECT_EQ(parse_hex_color("ffffff"), (Float4{1, 1, 1, 1}));
  // The alpha digits 80 are 128 in decimal and are only divided by 255, with no transfer curve
  // applied.
  EXPECT_EQ(parse_hex_color("##ff000080"), (Float4{1, 0, 0, 128.0f / 255.0f}));
  EXPECT_EQ(parse_hex_color("#FF0000"), (Float4{1, 0, 0, 1}));
  // The length is exact, so seven digits fail, and each character must be a hex digit: a sign or a
  // blank, which common number parsers accept, is refused.
  for (const char* bad : {"#fff", "#gg0000", "", "#", "#ff00000", "#ff 000", "#+f0000"})
    EXPECT_FALSE(parse_hex_color(bad)) << bad;
  // Byte 10 lies on the linear segment, byte 11 on the power segment.
  EXPECT_EQ(srgb_byte_to_linear(10), (10.0f / 255.0f) / 12.92f);
  // The sRGB formula changes over at 0.04045: 10/255 is about 0.0392 and 11/255 about 0.0431, so
  // these neighbours fall on either side.
  EXPECT_EQ(srgb_byte_to_linear(11), std::pow((11.0f / 255.0f + 0.055f) / 1.055f, 2.4f));
  // Confirms that the two formulas differ at byte 11, so the check above really tells the segments
  // apart.
  EXPECT_NE(srgb_byte_to_linear(11), (11.0f / 255.0f) / 12.92f);
}

}  // namespace value_test
}  // namespace olv
