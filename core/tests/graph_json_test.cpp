/*
 * Checks how annotations, function graphs and pattern graphs are read from JSON and written to it.
 * Tables of malformed input pin the exact error messages, and literal texts pin key order,
 * defaults and omitted members. Records are read both directly from text and through a parsed
 * value tree, because the two routes differ on repeated keys. A fixture at the end generates
 * random records, nested to a limited depth, and sends them through both routes.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/annotations_json.hpp"
#include "core/graph_json.hpp"
#include "core/tests/json_test_util.hpp"

namespace olv {
namespace graph_json_test {

using test::error_of;
using test::read_text;
using test::read_tree;

TEST(AnnotationsJson, DefaultsAndMessages) {
  // The object and array forms both accept missing parts here, so each of these four texts gives
  // the empty record.
  for (const char* empty : {"{}", "[]", "[[]]", "[[], []]"})
    EXPECT_EQ(*read_tree<CanvasAnnotations>(empty), CanvasAnnotations{}) << empty;
  auto frame = read_tree<Frame>(R"({"id": 3, "title": "T", "rect": [0, 0, 10, 5], "color": [1, 0, 0, 1]})");
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->title_visible);
  EXPECT_EQ(frame->description, "");
  EXPECT_EQ(to_json_text(*frame), R"({"id":3,"title":"T","title_visible":true,"rect":[0.0,0.0,10.0,5.0],)"
                                  R"("color":[1.0,0.0,0.0,1.0]})");
  // Even a single space counts as a description; the member is left out of the text above because
  // it was empty.
  frame->description = " ";
  EXPECT_NE(to_json_text(*frame).find(R"("description":" ")"), std::string::npos);
  auto comment = read_tree<Comment>(R"({"id": 1, "text": "", "pos": [1, 2.5]})");
  EXPECT_EQ(comment->size, (Float2{180, 70}));
  EXPECT_EQ(comment->pos, (Float2{1, 2.5f}));
  // This id is the largest 64-bit unsigned value. A double cannot hold it, so passing through one
  // would change it to 18446744073709551616. The unknown color key is skipped on reading and does
  // not come back on writing.
  auto pin = read_tree<Pin>(R"({"id": 18446744073709551615, "name": "p", "pos": [0, 0], "color": 1})");
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->id, 18446744073709551615ull);
  EXPECT_EQ(to_json_text(*pin), R"({"id":18446744073709551615,"name":"p","pos":[0.0,0.0]})");
  EXPECT_EQ(*read_tree<GraphPort>(R"(["out", 2])"), (GraphPort{"out", 2}));

  struct Case {
    const char* json;
    // A plain function pointer lets one table mix record types. The lambdas below capture nothing,
    // so they convert to it.
    std::string (*read)(std::string_view);
    const char* error;
  };
  auto annotations = [](std::string_view j) { return error_of(read_tree<CanvasAnnotations>(j)); };
  auto frames = [](std::string_view j) { return error_of(read_tree<Frame>(j)); };
  auto comments = [](std::string_view j) { return error_of(read_tree<Comment>(j)); };
  auto pins = [](std::string_view j) { return error_of(read_tree<Pin>(j)); };
  auto ports = [](std::string_view j) { return error_of(read_tree<GraphPort>(j)); };
  auto instances = [](std::string_view j) { return error_of(read_tree<GraphInstance>(j)); };
  // The messages separate a wrong kind from a wrong range: 1.5 for an id is an invalid type, -1 is
  // an invalid value. Even 2.0 is refused for an integer member. A null is not the same as an
  // absent key: size may be left out, but a null size is an error.
  const Case cases[] = {
      {"[[], [], [], []]", annotations, "invalid length 4, expected fewer elements in array"},
      {R"({"frames": null})", annotations, "invalid type: unit value, expected a sequence"},
      {R"(5)", annotations, "invalid type: integer `5`, expected struct CanvasAnnotations"},
      {R"({"id": 1, "pos": [0, 0]})", pins, "missing field `name`"},
      {R"({"id": 1})", frames, "missing field `title`"},
      {R"([1, "t", true, "d"])", frames, "invalid length 4, expected struct Frame with 6 elements"},
      {R"({"id": 1, "title": "t", "title_visible": null, "rect": [0,0,0,0], "color": [0,0,0,0]})", frames,
       "invalid type: unit value, expected a boolean"},
      {R"({"id": 1, "text": "", "pos": [0, 0], "size": null})", comments,
       "invalid type: unit value, expected an array of length 2"},
      {R"({"id": 1.5, "text": "", "pos": [0, 0]})", comments, "invalid type: floating point `1.5`, expected u64"},
      {R"({"id": -1, "text": "", "pos": [0, 0]})", comments, "invalid value: integer `-1`, expected u64"},
      {R"({"id": 1, "text": "", "pos": [0, 0, 0]})", comments, "invalid length 3, expected fewer elements in array"},
      {R"({"id": 1, "text": "", "pos": [0]})", comments, "invalid length 1, expected an array of length 2"},
      {R"({"id": 1, "text": "", "pos": [0, "a"]})", comments, "invalid type: string \"a\", expected f32"},
      {R"(["p"])", ports, "invalid length 1, expected struct GraphPort with 2 elements"},
      {R"(["p", 1, 2])", ports, "invalid length 3, expected fewer elements in array"},
      {R"({"identifier": "p", "type_code": 4294967296})", ports,
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"identifier": "p", "type_code": -1})", ports, "invalid value: integer `-1`, expected u32"},
      {R"({"identifier": "p", "type_code": 2.0})", ports, "invalid type: floating point `2.0`, expected u32"},
      {R"({"package": "", "graph": "g", "inputs": []})", instances, "missing field `outputs`"},
      {R"(["", "g", []])", instances, "invalid length 3, expected struct GraphInstance with 4 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(c.json), c.error) << c.json;
  // The text reader meets both keys and refuses the second. The parsed tree on the next line has
  // kept just the last value, so the same input reads as id 2.
  EXPECT_EQ(error_of(read_text<Pin>(R"({"id": 1, "id": 2, "name": "p", "pos": [0, 0]})")), "duplicate field `id`");
  EXPECT_EQ(read_tree<Pin>(R"({"id": 1, "id": 2, "name": "p", "pos": [0, 0]})")->id, 2u);

  // JSON has no NaN, so it is written as null, and null is refused where a float is expected. Such
  // a frame can be written but not read back, which is why the random records further down use
  // finite floats.
  Frame nan_frame;
  nan_frame.rect[0] = std::nanf("");
  const std::string written = to_json_text(nan_frame);
  EXPECT_NE(written.find(R"("rect":[null,)"), std::string::npos) << written;
  EXPECT_EQ(error_of(read_text<Frame>(written)), "invalid type: unit value, expected f32");

  // The instance's runtime members are neither written nor read.
  GraphInstance inst{"lib", "folder/g", {{"in", 256}}, {{"out", 1}}, "Label", {{"a", Value::of_int(1)}}};
  const std::string text = to_json_text(inst);
  EXPECT_EQ(text, R"({"package":"lib","graph":"folder/g","inputs":[{"identifier":"in","type_code":256}],)"
                  R"("outputs":[{"identifier":"out","type_code":1}]})");
  // The label and input values set on inst are lost on the way, so the record read back has them
  // empty.
  auto back = read_text<GraphInstance>(text);
  EXPECT_TRUE(back->cached_label.empty());
  EXPECT_TRUE(back->input_values.empty());
}

TEST(GraphJson, FunctionGraphForms) {
  // The nodes key alone is enough. The unset output is written as null, while empty annotations
  // are not written at all.
  auto g = read_tree<FunctionGraph>(R"({"nodes": []})");
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, FunctionGraph{});
  EXPECT_EQ(to_json_text(*g), R"({"nodes":[],"output":null})");
  // In array form the order is annotations, nodes, output, and a function graph may stop before
  // the output.
  EXPECT_TRUE(read_tree<FunctionGraph>("[{}, []]"));
  EXPECT_TRUE(read_tree<FunctionGraph>("[{}, [], null]"));
  // A pattern graph in array form needs its root element, even if null; the two-element array is
  // refused further down. In object form the root key may be absent, as the next line shows.
  EXPECT_TRUE(read_tree<PatternGraph>("[{}, [], null]"));
  EXPECT_TRUE(read_tree<PatternGraph>(R"({"nodes": []})"));

  auto node = read_tree<FunctionNode>(R"({"id": 1, "op": "const_float1", "comment": "dropped"})");
  ASSERT_TRUE(node);
  // The absent type_code reads as 0 and is then written out, whereas the unset optional members
  // stay out of the text. The comment key belongs to no member and is dropped.
  EXPECT_EQ(node->type_code, 0u);
  EXPECT_TRUE(node->inputs.empty());
  EXPECT_FALSE(node->value);
  EXPECT_EQ(to_json_text(*node), R"({"id":1,"type_code":0,"op":"const_float1","inputs":[],"pos":[0.0,0.0]})");

  FunctionNode full;
  full.id = 2;
  full.op = "instance";
  full.missing = std::vector<std::string>{"a"};
  full.missing_data = "<d/>";
  full.instance = GraphInstance{"", "g", {}, {}, {}, {}};
  // An unconnected input is written as null and keeps its place, so the second input stays at
  // index 1.
  full.inputs = {std::nullopt, 1u};
  full.value = Value::of_text("x");
  EXPECT_EQ(to_json_text(full),
            R"({"id":2,"type_code":0,"op":"instance","missing":["a"],"missing_data":"<d/>",)"
            R"("instance":{"package":"","graph":"g","inputs":[],"outputs":[]},"inputs":[null,1],)"
            R"("value":{"t":"text","v":"x"},"pos":[0.0,0.0]})");
  EXPECT_EQ(*read_text<FunctionNode>(to_json_text(full)), full);
  // An explicit null on these optional members means unset, just like an absent key.
  auto nulls = read_tree<FunctionNode>(R"({"id": 1, "op": "x", "missing": null, "instance": null, "value": null})");
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->missing || nulls->instance || nulls->value);

  struct Case {
    const char* json;
    const char* error;
  };
  // The length in a short-array message is the position of the first required member that is
  // absent, not the size of the array. For [7], type_code at position 1 takes its default and op
  // at position 2 is missing, so the message says 2, the same as for [7, 0].
  const Case cases[] = {
      {R"([7])", "invalid length 2, expected struct FunctionNode with 9 elements"},
      {R"([7, 0])", "invalid length 2, expected struct FunctionNode with 9 elements"},
      {R"([7, 0, "op", null, "", null, [], null, [0, 0], 1])", "invalid length 10, expected fewer elements in array"},
      {R"({"op": "x"})", "missing field `id`"},
      {R"({"id": 1})", "missing field `op`"},
      {R"({"id": 1.0, "op": "x"})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"id": -1, "op": "x"})", "invalid value: integer `-1`, expected u32"},
      {R"({"id": 1, "op": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"id": 1, "op": "x", "type_code": null})", "invalid type: unit value, expected u32"},
      {R"({"id": 1, "op": "x", "inputs": {}})", "invalid type: map, expected a sequence"},
      {R"({"id": 1, "op": "x", "inputs": [1.5]})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"id": 1, "op": "x", "pos": [1]})", "invalid length 1, expected an array of length 2"},
      {R"({"id": 1, "op": "x", "pos": [1, 2, 3]})", "invalid length 3, expected fewer elements in array"},
      {R"({"id": 1, "op": "x", "missing": [1]})", "invalid type: integer `1`, expected a string"},
      {R"({"id": 1, "op": "x", "value": 1})", "invalid type: integer `1`, expected adjacently tagged enum Value"},
      {R"("n")", "invalid type: string \"n\", expected struct FunctionNode"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(read_tree<FunctionNode>(c.json)), c.error) << c.json;
  EXPECT_EQ(error_of(read_tree<FunctionGraph>("{}")), "missing field `nodes`");
  // Length 1 for an empty array: the annotations at position 0 take their default, and nodes at
  // position 1 is the first member that must be there.
  EXPECT_EQ(error_of(read_tree<FunctionGraph>("[]")), "invalid length 1, expected struct FunctionGraph with 3 elements");
  EXPECT_EQ(error_of(read_tree<FunctionGraph>(R"({"nodes": [], "output": -1})")),
            "invalid value: integer `-1`, expected u32");
  // The repeat is refused even though both values are the same.
  EXPECT_EQ(error_of(read_text<FunctionNode>(R"({"id": 1, "op": "a", "op": "a"})")), "duplicate field `op`");
  EXPECT_EQ(read_tree<FunctionNode>(R"({"id": 1, "op": "a", "op": "b"})")->op, "b");
  EXPECT_EQ(read_tree<FunctionNode>(R"({"id": 4294967295, "op": "a"})")->id, 4294967295u);
}

// The records' own reading and writing calls are their JSON forms.
TEST(GraphJson, MemberCallsReadAndWriteTheRecordForms) {
  const Json function = *parse_json(R"({"nodes": [{"id": 1, "op": "const_float1"}], "output": 1})");
  const auto fg = FunctionGraph::from_json_value(function);
  ASSERT_TRUE(fg) << fg.error();
  // Writes the tree out as text and reads it again with the free functions, so the member call
  // must agree with a second route to the same record.
  EXPECT_EQ(*fg, *read_tree<FunctionGraph>(json_text(function)));
  EXPECT_EQ(fg->to_json_value(), to_json(*fg));
  // A node taken out of the tree and read alone must equal the same node read as part of its
  // graph.
  const auto fn = FunctionNode::from_json_value(*function.get("nodes")->if_array()->begin());
  ASSERT_TRUE(fn) << fn.error();
  EXPECT_EQ(*fn, fg->nodes[0]);
  EXPECT_EQ(fn->to_json_value(), to_json(*fn));

  const Json pattern = *parse_json(
      R"({"nodes": [{"id": 1, "kind": "markov2", "children": [null], "parameters": {}, "position": [1, 2]}],
          "root": 1})");
  const auto pg = PatternGraph::from_json_value(pattern);
  ASSERT_TRUE(pg) << pg.error();
  EXPECT_EQ(pg->root, std::optional<std::uint32_t>(1));
  EXPECT_EQ(pg->to_json_value(), to_json(*pg));
  const auto pn = PatternNode::from_json_value(*pattern.get("nodes")->if_array()->begin());
  ASSERT_TRUE(pn) << pn.error();
  EXPECT_EQ(*pn, pg->nodes[0]);
  EXPECT_EQ(pn->to_json_value(), to_json(*pn));

  // The member calls must hand on the same messages as the free readers. Json() is null, which the
  // messages call a unit value.
  EXPECT_EQ(FunctionGraph::from_json_value(Json(JsonObject{})).error(), "missing field `nodes`");
  EXPECT_EQ(PatternGraph::from_json_value(Json("g")).error(), "invalid type: string \"g\", expected struct PatternGraph");
  EXPECT_EQ(FunctionNode::from_json_value(Json()).error(), "invalid type: unit value, expected struct FunctionNode");
  EXPECT_EQ(PatternNode::from_json_value(Json(JsonArray{})).error(),
            "invalid length 0, expected struct PatternNode with 5 elements");
}

TEST(GraphJson, PatternGraphForms) {
  // The kind may be a string or an object with one key whose value is null. Each parameter is
  // given here in the array form of a value, tag first.
  auto node = read_tree<PatternNode>(
      R"({"id": 1, "kind": {"addnode": null}, "children": [null, 3], "parameters": {"b": ["int", 1], "a": ["int", 2]},
          "position": [1, 2]})");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->kind, PatternNodeKind::Addnode);
  // Whatever form was read, the kind is written as a plain string and values as tagged objects.
  // The parameters come out in key order, a before b, although b was read first.
  EXPECT_EQ(to_json_text(*node), R"({"id":1,"kind":"addnode","children":[null,3],)"
                                 R"("parameters":{"a":{"t":"int","v":2},"b":{"t":"int","v":1}},"position":[1.0,2.0]})");
  struct Case {
    const char* json;
    const char* error;
  };
  // Kind names are case-sensitive, so "Paramset" is unknown. The row with "dot" also lacks a
  // position, yet the kind is what gets reported: a bad value is refused as it is read, before the
  // check for missing members.
  const Case cases[] = {
      {R"({"id": 1, "kind": "Paramset", "children": [], "parameters": {}, "position": [0, 0]})",
       "unknown variant `Paramset`, expected one of `paramset`, `markov2`, `addnode`, `passthrough`"},
      {R"({"id": 1, "kind": {"addnode": 1}, "children": [], "parameters": {}, "position": [0, 0]})",
       "invalid type: integer `1`, expected unit"},
      {R"({"id": 1, "kind": {}, "children": [], "parameters": {}, "position": [0, 0]})",
       "invalid value: map, expected map with a single key"},
      {R"({"id": 1, "kind": 0, "children": [], "parameters": {}, "position": [0, 0]})",
       "invalid type: integer `0`, expected string or map"},
      {R"({"id": 1, "kind": "dot", "children": [], "parameters": {}})",
       "unknown variant `dot`, expected one of `paramset`, `markov2`, `addnode`, `passthrough`"},
      {R"({"id": 1, "kind": "markov2", "children": [], "parameters": {}})", "missing field `position`"},
      {R"({"id": 1, "kind": "markov2", "children": [], "parameters": [], "position": [0, 0]})",
       "invalid type: sequence, expected a map"},
      {R"({"id": 1, "kind": "markov2", "children": [], "parameters": {"a": 1}, "position": [0, 0]})",
       "invalid type: integer `1`, expected adjacently tagged enum Value"},
      {R"([1, "markov2", [], {}])", "invalid length 4, expected struct PatternNode with 5 elements"},
      {R"({"id": 1, "kind": "markov2", "children": [], "parameters": {}, "position": [0, null]})",
       "invalid type: unit value, expected f32"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(read_tree<PatternNode>(c.json)), c.error) << c.json;
  // A payload held before its tag also takes an empty object for the unit.
  const char* held = R"({"v": {"nodes": [[1, {"addnode": {}}, [], {}, [0, 0]]]}, "t": "patternGraph"})";
  // Here v comes before t, so the payload has to be kept until the tag tells which type to read it
  // as.
  EXPECT_EQ(read_text<Value>(held)->as_pattern_graph()->nodes[0].kind, PatternNodeKind::Addnode);
  // Read directly as a node, the same array is refused, because the text reader takes nothing but
  // null for the unit.
  EXPECT_EQ(error_of(read_text<PatternNode>(R"([1, {"addnode": {}}, [], {}, [0, 0]])")),
            "invalid type: map, expected unit");
  EXPECT_EQ(error_of(read_tree<PatternGraph>("[{}, []]")), "invalid length 2, expected struct PatternGraph with 3 elements");
  EXPECT_EQ(error_of(read_tree<PatternGraph>("{}")), "missing field `nodes`");
  EXPECT_EQ(to_json_text(PatternGraph{}), R"({"nodes":[],"root":null})");
  PatternGraph annotated;
  // One pin is enough to bring the annotations object into the text, and then all three lists are
  // written, the empty ones included.
  annotated.annotations.pins.push_back({1, "p", {0, 0}});
  EXPECT_EQ(to_json_text(annotated),
            R"({"annotations":{"frames":[],"comments":[],"pins":[{"id":1,"name":"p","pos":[0.0,0.0]}]},)"
            R"("nodes":[],"root":null})");
}

// Random records survive writing and reading back, through text and through
// value trees.
class RoundTrip : public ::testing::Test {
 protected:
  // The fixed seed repeats the same records on each run with the same standard library. Every
  // helper draws from this one generator, so an added or removed draw changes all records after
  // it.
  std::mt19937 rng{20261217};

  // The bound is inclusive: u32(1) is a coin flip, and u32(3) == 0 holds one time in four.
  std::uint32_t u32(std::uint32_t hi) { return std::uniform_int_distribution<std::uint32_t>(0, hi)(rng); }
  float f32() {
    // Mixes whole numbers from -500 to 500, fractions between -1 and 1, magnitudes from about
    // 2^-100 up to 2^101, and tenths that have no exact binary form. NaN and infinity cannot come
    // up, and they must not, because the checks below rely on equality.
    switch (u32(3)) {
      case 0: return static_cast<float>(u32(1000)) - 500.0f;
      case 1: return std::uniform_real_distribution<float>(-1, 1)(rng);
      case 2: return std::ldexp(std::uniform_real_distribution<float>(1, 2)(rng), static_cast<int>(u32(200)) - 100);
      default: return 0.1f * static_cast<float>(u32(10));
    }
  }
  // Elements of a braced list are evaluated left to right, so the draws keep their order whatever
  // the compiler.
  Float2 f2() { return {f32(), f32()}; }
  Float4 f4() { return {f32(), f32(), f32(), f32()}; }
  std::string text() {
    // Covers the empty string, a non-ASCII letter, and a quote, backslash, newline and control
    // character that need escaping. In "\x01L" the escape ends before L, which is not a hex digit.
    // The draw below must match the number of entries: 0 to 5 for six strings.
    static const char* const pool[] = {"", "a", "é\"\\\n", "x/y", "\x01L", "long text with spaces"};
    return pool[u32(5)];
  }
  std::optional<std::uint32_t> slot() {
    if (u32(3) == 0) return std::nullopt;
    // One in three of the set slots holds the largest 32-bit value, so a reader or writer that
    // used that number to mean "unset" would fail.
    return u32(2) == 0 ? 4294967295u : u32(20);
  }

  Curve curve() {
    Curve c;
    // The count is drawn once, when the loop starts, giving 0 to 4 points.
    for (std::uint32_t i = u32(4); i > 0; --i) {
      CurvePoint p{f32(), f32(), std::nullopt, std::nullopt};
      // Left and right are drawn separately, so points occur with both, either or neither.
      if (u32(1)) p.left = f2();
      if (u32(1)) p.right = f2();
      c.points.push_back(p);
    }
    return c;
  }
  Gradient gradient() {
    Gradient g;
    for (std::uint32_t i = u32(4); i > 0; --i) g.keys.push_back({f32(), f4(), f32()});
    return g;
  }
  CanvasAnnotations annotations() {
    CanvasAnnotations a;
    // One time in three there are no annotations, so the graphs below also cover the form that
    // leaves the member out.
    if (u32(2) == 0) return a;
    for (std::uint32_t i = u32(2); i > 0; --i)
      a.frames.push_back({u32(100), text(), u32(1) == 1, text(), f4(), f4()});
    for (std::uint32_t i = u32(2); i > 0; --i) a.comments.push_back({u32(100), text(), f2(), f2()});
    for (std::uint32_t i = u32(2); i > 0; --i)
      a.pins.push_back({u32(1) ? 18446744073709551615ull : u32(9), text(), f2()});
    return a;
  }
  Value value(int depth) {
    // Relies on the 16 kinds being numbered from 0 with the two graph kinds last, so a new kind
    // means changing these bounds. At depth 0 the graph kinds are out of range, which ends the
    // recursion: value(2) can hold function_graph(1), whose nodes use value(1), which can hold
    // function_graph(0), whose values hold no graph.
    const auto kind = static_cast<ValueKind>(u32(depth > 0 ? 15 : 13));
    switch (kind) {
      case ValueKind::Float: return Value::of_float(f32());
      case ValueKind::Float2: return Value::of_float2(f2());
      case ValueKind::Float3: return Value::of_float3({f32(), f32(), f32()});
      case ValueKind::Float4: return Value::of_float4(f4());
      // Drawing from the full unsigned range and casting gives negative integers about half of the
      // time.
      case ValueKind::Int: return Value::of_int(static_cast<std::int32_t>(u32(4294967295u)));
      case ValueKind::Int2: return Value::of_int2({static_cast<std::int32_t>(u32(4294967295u)), -1});
      case ValueKind::Int3: return Value::of_int3({1, -2, static_cast<std::int32_t>(u32(9))});
      // The smallest int32 is written as a subtraction because 2147483648 does not fit an int
      // literal.
      case ValueKind::Int4: return Value::of_int4({0, 1, 2, -2147483647 - 1});
      case ValueKind::Bool: return Value::of_bool(u32(1) == 1);
      case ValueKind::Color: return Value::of_color(f4());
      case ValueKind::Enum: return Value::of_enum(u32(4294967295u));
      case ValueKind::Text: return Value::of_text(text());
      case ValueKind::Curve: return Value::of_curve(curve());
      case ValueKind::Gradient: return Value::of_gradient(gradient());
      case ValueKind::Function: return Value::of_function(function_graph(depth - 1));
      case ValueKind::PatternGraph: return Value::of_pattern_graph(pattern_graph(depth - 1));
    }
    // Reached only if the number matches none of the cases above.
    return {};
  }
  FunctionGraph function_graph(int depth) {
    FunctionGraph g;
    g.annotations = annotations();
    for (std::uint32_t i = u32(4); i > 0; --i) {
      FunctionNode n;
      // Ids may repeat, and the inputs may name nodes that do not exist. Reading has to accept
      // such graphs, because it checks the form of a record and not its links.
      n.id = u32(2) == 0 ? 4294967295u : u32(50);
      n.type_code = u32(16384);
      n.op = text();
      if (u32(3) == 0) n.missing = std::vector<std::string>{text(), text()};
      if (u32(3) == 0) n.missing_data = text();
      // The last two members stay empty because the JSON form leaves them out; values put there
      // would be lost in the round trip.
      if (u32(3) == 0) n.instance = GraphInstance{text(), text(), {{text(), u32(2048)}}, {{text(), 1}}, {}, {}};
      for (std::uint32_t k = u32(3); k > 0; --k) n.inputs.push_back(slot());
      if (u32(1)) n.value = value(depth);
      n.pos = f2();
      g.nodes.push_back(std::move(n));
    }
    g.output = slot();
    return g;
  }
  PatternGraph pattern_graph(int depth) {
    PatternGraph g;
    g.annotations = annotations();
    for (std::uint32_t i = u32(4); i > 0; --i) {
      PatternNode n;
      n.id = u32(4097);
      // The cast relies on the four kinds being numbered 0 to 3.
      n.kind = static_cast<PatternNodeKind>(u32(3));
      for (std::uint32_t k = u32(4); k > 0; --k) n.children.push_back(slot());
      // The names come from a pool of six strings and can repeat. A repeated name replaces the
      // earlier value, so a node may end up with fewer parameters than were drawn.
      for (std::uint32_t k = u32(3); k > 0; --k) n.parameters.insert_or_assign(text(), value(depth));
      n.position = f2();
      g.nodes.push_back(std::move(n));
    }
    g.root = slot();
    return g;
  }

  template <class T>
  void check(const T& v) {
    const std::string text = to_json_text(v);
    auto from_text = read_text<T>(text);
    // A failed ASSERT leaves check but not the test that called it, so the remaining records are
    // still tried.
    ASSERT_TRUE(from_text) << text << "\n" << from_text.error();
    EXPECT_EQ(*from_text, v) << text;
    auto from_tree = from_json<T>(to_json(v));
    ASSERT_TRUE(from_tree) << text << "\n" << from_tree.error();
    EXPECT_EQ(*from_tree, v) << text;
    // Writing the record again must give the same text. This catches differences that equality
    // hides, such as 0.0 and -0.0, which compare equal but may be written differently.
    EXPECT_EQ(to_json_text(*from_text), text);
  }
};

// Each of the 200 rounds checks six new records. The starting depth of 2 allows graphs inside the
// values of graphs, two levels down.
TEST_F(RoundTrip, RandomRecords) {
  for (int i = 0; i < 200; ++i) {
    check(function_graph(2));
    check(pattern_graph(2));
    check(curve());
    check(gradient());
    check(annotations());
    check(value(2));
  }
}

}  // namespace graph_json_test
}  // namespace olv
