/*
 * Checks that records survive being written and read, and fixes the exact text of the cases where
 * keys are left out. There are two writers: to_json builds a tree with sorted keys, and
 * to_json_text writes text in declaration order, so a change to a record has to hold for both. The
 * fixtures nest, with the function graph used again inside the pattern graph, the values and the
 * node, so one field added there is exercised at several depths. expect_round_trip sends a record
 * down both paths.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "core/document_json.hpp"
#include "core/graph_json.hpp"
#include "core/json.hpp"
#include "engine/canvas_records.hpp"
#include "engine/json_args.hpp"

namespace olv {
namespace record_writers_test {

FunctionGraph function_fixture() {
  FunctionGraph f;
  FunctionNode a;
  a.id = 1;
  a.type_code = 256;
  a.op = "const_float1";
  a.value = Value::of_float(0.1f);
  a.pos = {-3.5f, 7.0f};
  FunctionNode b;
  b.id = 2;
  b.op = "missing";
  // Set but empty, which is not the same as unset: it is written as `[]` and has to come back as a
  // list.
  b.missing = std::vector<std::string>{};
  b.missing_data = "<x/>";
  b.instance = GraphInstance{"sbs://lib.sbs", "fx/noise", {{"in", 1}}, {{"out", 512}}, {}, {}};
  // The first slot is linked to node 1 and the second is open; the open slot must keep its place
  // when read back.
  b.inputs = {1, std::nullopt};
  f.nodes = {a, b};
  f.output = 2;
  // One pin is enough for the annotations to be written, as they are left out when empty.
  f.annotations.pins = {Pin{9, "p", {1, 2}}};
  return f;
}

PatternGraph pattern_fixture() {
  PatternGraph p = PatternGraph::single(PatternNodeKind::Markov2);
  p.nodes[0].children = {std::nullopt, 1};
  p.nodes[0].parameters.insert_or_assign("switch", Value::of_bool(true));
  p.nodes[0].parameters.insert_or_assign("f", Value::of_function(function_fixture()));
  // Leaves a graph that has a node but no root, so a null root is read back alongside nodes.
  p.root.reset();
  return p;
}

std::vector<Value> value_fixtures() {
  Curve curve;
  // Each point has one handle set and the other unset, on opposite sides, so swapping the two in a
  // writer or reader would break equality.
  curve.points = {CurvePoint{0, 0, std::nullopt, Float2{0.25f, 0.5f}}, CurvePoint{1, 1, Float2{0.75f, 1}, std::nullopt}};
  Gradient gradient;
  gradient.keys = {GradientKey{0, {1, 0, 0, 1}, 0.5f}, GradientKey{1, {0, 0, 1, 1}, 0.3f}};
  // The text holds quotes, a newline and a control character, all of which need escaping in JSON.
  // NaN has no place here because it is written as null; the last test covers it.
  return {Value::of_float(0.1f),          Value::of_float2({1, -2}),        Value::of_float4({1, 2, 3, 4}),
          Value::of_int(-7),              Value::of_int4({1, -2, 3, -4}),    Value::of_bool(false),
          Value::of_color({0.2f, 0.4f, 0.6f, 1}), Value::of_enum(3),        Value::of_text("a \"b\"\n\x01"),
          Value::of_curve(curve),          Value::of_gradient(gradient),     Value::of_function(function_fixture()),
          Value::of_pattern_graph(pattern_fixture())};
}

// Fills the optional parts of a node, including functions in both the named map and the base map,
// so that a member dropped by either writer makes the records differ.
Node node_fixture() {
  Node n;
  n.id = 42;
  n.def = "graph_instance";
  n.instance = GraphInstance{"", "other", {}, {{"output", 1}}, {}, {}};
  n.label = "Instance";
  n.pos = {10, 20};
  n.params.insert_or_assign("opacity", Value::of_float(0.5f));
  n.bindings.insert_or_assign("opacity", "in");
  n.functions.insert_or_assign("size", function_fixture());
  n.inputValues.insert_or_assign("v", TypeCode(TypeCode::Float2));
  n.base.functions.insert_or_assign(BaseParameter(BaseParameter::RandomSeed), function_fixture());
  n.disabled = true;
  return n;
}

// Written as a value tree and as pretty text, a record reads back equal.
template <class T>
void expect_round_trip(const T& record) {
  // The helper runs for many records, so a failure inside it carries the text of the one at hand.
  SCOPED_TRACE(to_json_text(record));
  auto from_tree = read_json_value<T>(to_json(record));
  // A failed ASSERT leaves only this helper; the caller goes on with the next record.
  ASSERT_TRUE(from_tree) << from_tree.error();
  // Exact equality holds for floats too: a float widened to a double narrows back to the same
  // float.
  EXPECT_EQ(*from_tree, record);
  auto from_text = from_json_text<T>(to_json_text(record, JsonStyle::Pretty));
  ASSERT_TRUE(from_text) << from_text.error();
  EXPECT_EQ(*from_text, record);
}

TEST(RecordWriters, EveryRecordReadsBackEqual) {
  for (const Value& v : value_fixtures()) expect_round_trip(v);
  expect_round_trip(function_fixture());
  expect_round_trip(FunctionGraph{});
  expect_round_trip(pattern_fixture());
  expect_round_trip(node_fixture());
  expect_round_trip(std::vector<Connection>{{1, "output", 2, "input"}, {3, "a", 4, "b"}});
  expect_round_trip(std::vector<GraphPort>{{"x", 512}, {"img", 1}});
  expect_round_trip(CanvasAnnotations{{Frame{1, "", false, "why", {0, 0, 10, 10}, {1, 0, 0, 1}}},
                                      {Comment{2, "c", {1, 1}, {200, 80}}},
                                      {Pin{3, "p", {4, 5}}}});
  // An empty optional is written as a plain null and must read back as empty, not as a default
  // instance.
  expect_round_trip(std::optional<GraphInstance>{});
  BaseParameters base;
  base.seed = -3;
  base.tiling = {true, false};
  expect_round_trip(base);
  ExposedParameter exposed;
  exposed.id = "in";
  exposed.label = "In";
  exposed.default_value = Value::of_float3({1, 2, 3});
  exposed.editor = ParameterEditor{};
  exposed.step = 0.25f;
  exposed.options = {"a", "b"};
  expect_round_trip(exposed);
  expect_round_trip(ExposedParameter{"id", "", "", Value::of_int(1), "", std::nullopt, true, std::nullopt, 0, 1, {}});
  // The connection ends at node 7, which the clip does not contain: reading does not check that
  // both ends exist.
  expect_round_trip(Clip{{node_fixture()}, {{42, "output", 7, "input"}}, {}, std::nullopt});
  expect_round_trip(std::optional<EmbeddedClipboard>{});
  expect_round_trip(std::optional<EmbeddedClipboard>{EmbeddedClipboard{EmbeddedClipboard::Pattern{"src", pattern_fixture().nodes}}});
}

TEST(RecordWriters, KeysLeftOutAndNumbers) {
  // Floats: shortest in text, the double of the same value in trees; NaN null.
  EXPECT_EQ(to_json_text(Value::of_float(0.1f)), R"({"t":"float","v":0.1})");
  EXPECT_EQ(json_text(to_json(Value::of_float(0.1f))), R"({"t":"float","v":0.10000000149011612})");
  const Value nan = Value::of_float(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(to_json_text(nan), R"({"t":"float","v":null})");
  EXPECT_EQ(json_text(to_json(nan)), R"({"t":"float","v":null})");

  // Frames: keys sorted in trees, in declaration order in text; an empty
  // description is left out, an empty title is not.
  const Frame frame{1, "", true, "", {0, 0, 1, 1}, {0, 0, 0, 1}};
  EXPECT_EQ(json_text(to_json(frame)), R"({"color":[0.0,0.0,0.0,1.0],"id":1,"rect":[0.0,0.0,1.0,1.0],"title":"","title_visible":true})");
  EXPECT_EQ(to_json_text(frame), R"({"id":1,"title":"","title_visible":true,"rect":[0.0,0.0,1.0,1.0],"color":[0.0,0.0,0.0,1.0]})");

  FunctionGraph f;
  FunctionNode n;
  n.id = 1;
  n.op = "const_float1";
  f.nodes = {n};
  // A zero type code, empty inputs and a null output are still written; the unset value, the unset
  // missing list and the empty annotations are not.
  EXPECT_EQ(to_json_text(f), R"({"nodes":[{"id":1,"type_code":0,"op":"const_float1","inputs":[],"pos":[0.0,0.0]}],"output":null})");
  f.annotations.pins = {Pin{2, "p", {0, 0}}};
  // Being set decides whether the key appears, not having elements, so `"missing":[]` shows up in
  // the text below.
  f.nodes[0].missing = std::vector<std::string>{};
  EXPECT_EQ(to_json_text(f), R"({"annotations":{"frames":[],"comments":[],"pins":[{"id":2,"name":"p","pos":[0.0,0.0]}]},)"
                             R"("nodes":[{"id":1,"type_code":0,"op":"const_float1","missing":[],"inputs":[],"pos":[0.0,0.0]}],"output":null})");
  EXPECT_EQ(to_json_text(PatternGraph{}), R"({"nodes":[],"root":null})");
  // Unset handles are left out, not written as null, and the whole number 1 keeps its decimal
  // point.
  EXPECT_EQ(to_json_text(CurvePoint{0.5f, 1, std::nullopt, std::nullopt}), R"({"x":0.5,"y":1.0})");
  EXPECT_EQ(to_json_text(GraphPort{"v", TypeCode(TypeCode::Float2).code()}), R"({"identifier":"v","type_code":512})");
  EXPECT_EQ(to_json_text(std::optional<GraphInstance>{}), "null");

  BaseParameters base;
  EXPECT_EQ(to_json(base).get("functions"), nullptr);
  base.functions.insert_or_assign(BaseParameter(BaseParameter::RandomSeed), FunctionGraph{});
  EXPECT_EQ(json_text(*to_json(base).get("functions")), R"({"randomseed":{"nodes":[],"output":null}})");

  const Json exposed = to_json(ExposedParameter{"id", "", "", Value::of_int(1), "", std::nullopt, false, std::nullopt, 0, 1, {}});
  // The empty label stays, while the other empty texts, the unset optionals and the empty options
  // are left out.
  EXPECT_EQ(json_text(exposed), R"({"clamp":false,"default":{"t":"int","v":1},"id":"id","label":"","max":1.0,"min":0.0})");

  // Pretty text: one member per line, two spaces a level.
  EXPECT_EQ(to_json_text(Value::of_float2({1, 0.5f}), JsonStyle::Pretty),
            "{\n  \"t\": \"float2\",\n  \"v\": [\n    1.0,\n    0.5\n  ]\n}");
  // An empty array stays on its line as `[]` even in the pretty style.
  EXPECT_EQ(to_json_text(FunctionGraph{}, JsonStyle::Pretty), "{\n  \"nodes\": [],\n  \"output\": null\n}");
}

}  // namespace record_writers_test
}  // namespace olv
