/*
 * Checks how document and interface types are written as JSON and read back: values, function
 * graphs, exposed parameters, function targets and parts of the interface state. Readers return
 * either the result or an error text, and many tests compare just the beginning of that text. A
 * value can be read from a parsed tree, from text or from buffered content; the cases run the
 * first two side by side because they must agree on what they accept. Two lookups without JSON,
 * for panel rectangles and for frames under a point, are tested here as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/annotations.hpp"
#include "gui/canvas/frame_hits.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/state/ui_view.hpp"

namespace olv::gui {
namespace document_json_ui_test {

// JSON has no notation for NaN or infinity; the tests use both to show that the writers put null
// in their place.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// On bad input this records a failure and returns a null Json, so the caller goes on without
// dereferencing an empty result.
Json parse(std::string_view text) {
  auto j = parse_json(text);
  EXPECT_TRUE(j.has_value()) << text;
  return j ? *j : Json();
}

TEST(ValueJsonUi, Writer) {
  // A float is widened to double before it is written, hence 0.10000000149011612 for 0.1f. Floats
  // keep a fraction and the sign of zero ("2.0", "-0.0"), which tells them from integers, and an
  // enum is written unsigned, so its top bit doesn't make it negative.
  const std::pair<Value, const char*> cases[] = {
      {Value::of_float(kNaN), "{\"t\":\"float\",\"v\":null}"},
      {Value::of_float(0.1f), "{\"t\":\"float\",\"v\":0.10000000149011612}"},
      {Value::of_float(2.0f), "{\"t\":\"float\",\"v\":2.0}"},
      {Value::of_float(-0.0f), "{\"t\":\"float\",\"v\":-0.0}"},
      {Value::of_float2({kNaN, 1.0f}), "{\"t\":\"float2\",\"v\":[null,1.0]}"},
      {Value::of_color({1.0f, 0.5f, 0.0f, kInf}), "{\"t\":\"color\",\"v\":[1.0,0.5,0.0,null]}"},
      {Value::of_int(std::numeric_limits<std::int32_t>::min()), "{\"t\":\"int\",\"v\":-2147483648}"},
      {Value::of_enum(0x80000000u), "{\"t\":\"enum\",\"v\":2147483648}"},
      {Value::of_text(""), "{\"t\":\"text\",\"v\":\"\"}"},
      {Value::of_curve(Curve{}), "{\"t\":\"curve\",\"v\":{\"points\":[]}}"},
      {Value::of_function(FunctionGraph{}), "{\"t\":\"function\",\"v\":{\"nodes\":[],\"output\":null}}"},
      {Value::of_pattern_graph(PatternGraph{}), "{\"t\":\"patternGraph\",\"v\":{\"nodes\":[],\"root\":null}}"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(json_text(value_to_json_value(v)), text);
  FunctionGraph g;
  FunctionNode n;
  n.id = 1;
  n.op = "const";
  // The list is present but empty, so it is written as []; a node on which it is not set leaves
  // the member out.
  n.missing = std::vector<std::string>{};
  // An unconnected input is written as null and keeps its place, so the 3 stays the second input.
  n.inputs = {std::nullopt, 3u};
  n.value = Value::of_int(2);
  g.nodes.push_back(n);
  // One pin is enough to bring in the annotations member, and then the empty comments and frames
  // lists are written too.
  g.annotations.pins.push_back(Pin{5, "p", {1.0f, 2.0f}});
  EXPECT_EQ(json_text(value_to_json_value(Value::of_function(g))),
            "{\"t\":\"function\",\"v\":{\"annotations\":{\"comments\":[],\"frames\":[],\"pins\":[{\"id\":5,\"name\":"
            "\"p\",\"pos\":[1.0,2.0]}]},\"nodes\":[{\"id\":1,\"inputs\":[null,3],\"missing\":[],\"op\":\"const\","
            "\"pos\":[0.0,0.0],\"type_code\":0,\"value\":{\"t\":\"int\",\"v\":2}}],\"output\":null}}");
  EXPECT_EQ(json_text(json_float2(0.1f, kInf)), "[0.10000000149011612,null]");
  EXPECT_EQ(json_text(json_float4(1, 2, 3, 4)), "[1.0,2.0,3.0,4.0]");
  // A Json number can itself hold infinity; it becomes null only in the text, while the integer
  // and the string pass through unchanged.
  JsonArray odd{Json(std::numeric_limits<double>::infinity()), Json(-3), Json("s")};
  const Json src = Json(JsonObject::from_entries({{"a", Json(odd)}, {"b", Json(1.5)}}));
  EXPECT_EQ(json_text(json_value_to_value(src)), "{\"a\":[null,-3,\"s\"],\"b\":1.5}");
  const Json parsed = parse("{\"x\":[1,-2,0.5,{\"y\":null}]}");
  EXPECT_EQ(json_value_to_value(parsed), parsed);
  const Json list[] = {Json(1), parsed};
  EXPECT_EQ(json_text(json_array_reserialize(list)), "[1,{\"x\":[1,-2,0.5,{\"y\":null}]}]");
  EXPECT_EQ(json_values_clone(list)[1], parsed);
}

// The three sources of the value reader.
TEST(ValueJsonUi, Reader) {
  // The tree and text readers share their wording except where a case gives a separate text error.
  struct Case {
    const char* json;
    const char* tree;     // null: reads (the same in text)
    const char* text;     // error of the text source; null: the tree's
  };
  // Numbers are not converted between kinds: 2.0 is no int and 1 is no bool, though an integer is
  // accepted for a float. Members may come in any order and unknown ones are skipped. With a fifth
  // color element the tree knows the full length, while the text reader stops where the array
  // should have closed and reports trailing characters.
  const Case cases[] = {
      {"{\"t\": \"float\", \"v\": 1}", nullptr, nullptr},
      {"{\"v\": 1, \"t\": \"float\"}", nullptr, nullptr},
      {"{\"t\": \"int\", \"v\": 2.0}", "invalid type: floating point `2.0`, expected i32", nullptr},
      {"{\"t\": \"int\", \"v\": 2147483648}", "invalid value: integer `2147483648`, expected i32", nullptr},
      {"{\"t\": \"enum\", \"v\": -1}", "invalid value: integer `-1`, expected u32", nullptr},
      {"{\"t\": \"color\", \"v\": [1, 0, 0]}", "invalid length 3, expected an array of length 4", nullptr},
      {"{\"t\": \"color\", \"v\": [1, 0, 0, 1, 0]}", "invalid length 5, expected fewer elements in array",
       "trailing characters"},
      {"{\"t\": \"bool\", \"v\": 1}", "invalid type: integer `1`, expected a boolean", nullptr},
      {"{\"t\": \"text\", \"v\": null}", "invalid type: null, expected a string", nullptr},
      {"{\"t\": \"float\"}", "missing field `v`", nullptr},
      {"{}", "missing field `t`", nullptr},
      {"{\"t\": \"Float\", \"v\": 1}", "unknown variant `Float`, expected one of `float`, `float2`", nullptr},
      {"{\"t\": 3, \"v\": [1, 2, 3, 4]}", "invalid type: integer `3`, expected variant identifier", nullptr},
      {"[\"float\"]", "invalid length 1, expected adjacently tagged enum Value", nullptr},
      {"5", "invalid type: integer `5`, expected adjacently tagged enum Value", nullptr},
      {"{\"t\": \"curve\", \"v\": []}", "invalid length 0, expected struct Curve with 1 element", nullptr},
      {"{\"t\": \"function\", \"v\": []}", "invalid length 1, expected struct FunctionGraph with 3 elements", nullptr},
      {"{\"t\": \"function\", \"v\": {\"nodes\": 5}}", "invalid type: integer `5`, expected a sequence", nullptr},
      {"{\"t\": \"float\", \"x\": [1, {\"y\": 2}], \"v\": 1, \"note\": \"z\"}", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto tree = value_from_json_value(parse(c.json));
    auto text = value_from_json_text(c.json);
    // A case that reads must give the same value from both sources.
    if (c.tree == nullptr) {
      ASSERT_TRUE(tree) << tree.error();
      ASSERT_TRUE(text) << text.error();
      EXPECT_EQ(*tree, *text);
      continue;
    }
    ASSERT_FALSE(tree);
    ASSERT_FALSE(text);
    // rfind with position 0 matches at the start alone, so this is a prefix test; it leaves the
    // rest of long messages, such as the list of variants, open.
    EXPECT_EQ(tree.error().rfind(c.tree, 0), 0u) << tree.error();
    const std::string want = c.text != nullptr ? c.text : c.tree;
    EXPECT_EQ(text.error().rfind(want, 0), 0u) << text.error();
    // Only text has positions to report, so the tree's error is compared without one.
    EXPECT_NE(text.error().find(" at line 1 column "), std::string::npos) << text.error();
  }
  auto f = value_from_json_text("{\"t\": \"float\", \"v\": 0.1}");
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, Value::of_float(0.1f));
  // A buffered value may name the kind by its index.
  auto content = parse_json_content("{\"t\": 3, \"v\": [1, 2, 3, 4]}");
  ASSERT_TRUE(content);
  // The tree and text readers refuse this same input in the cases above; the buffered reader takes
  // index 3 and yields a Float4.
  auto b = value_from_content(*content);
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(*b, Value::of_float4({1, 2, 3, 4}));
  auto extra = parse_json_content("[\"float\", 1, 2]");
  EXPECT_EQ(value_from_content(*extra).error(), "invalid length 3, expected 2 elements in sequence");
  // Here the payload comes without its envelope, and the caller supplies the kind that "t" would
  // have named.
  auto p = value_content_from_json_value(ValueKind::Int2, parse("[1, 2]"));
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, Value::of_int2({1, 2}));
  // A payload held back before its tag is read for the kind the tag named.
  auto held = parse_json_content("[3, 4]");
  ASSERT_TRUE(held);
  auto q = value_content_from_content(ValueKind::Int2, *held);
  ASSERT_TRUE(q) << q.error();
  EXPECT_EQ(*q, Value::of_int2({3, 4}));
  EXPECT_EQ(value_content_from_content(ValueKind::Int2, *parse_json_content("[3]")).error(),
            "invalid length 1, expected an array of length 2");
}

TEST(ValueJsonUi, NestingLimits) {
  // Builds an envelope around n nested arrays, so the depth of the text is n + 1.
  auto nested = [](int n) {
    std::string s = "{\"t\": \"float2\", \"v\": ";
    s.append(n, '[');
    s.append(n, ']');
    return s + "}";
  };
  auto ok = value_from_json_text(nested(126));  // 127 open with the envelope
  ASSERT_FALSE(ok);
  // The read fails anyway, because an array is not a float. What matters is that the error is
  // about the type and not about the depth: 127 open levels are allowed, and the 128th below is
  // refused.
  EXPECT_EQ(ok.error().find("recursion"), std::string::npos) << ok.error();
  auto deep = value_from_json_text(nested(127));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().rfind("recursion limit exceeded at line 1 column", 0), 0u) << deep.error();
  // Unbounded recursion would exhaust the stack here; the reader has to return an error instead.
  EXPECT_FALSE(value_from_json_text(std::string(1'000'000, '[')));
  // Each turn moves the tree so far into a new array, giving 200,000 levels without passing
  // through the text parser and its limit. The tree reader needs a limit of its own, and Json must
  // also manage to free such a depth when the test ends.
  Json tree;
  for (int k = 0; k < 200'000; ++k) {
    JsonArray a;
    a.push_back(std::move(tree));
    tree = Json(std::move(a));
  }
  EXPECT_EQ(value_from_json_value(tree).error(), "recursion limit exceeded");
}

// Gathers what is delicate in the text form: floats on both sides of the switch to exponents, an
// unconnected input, a function nested in a value, and a comment with a newline, a control
// character and a non-ASCII letter. Each call builds an equal graph, so the result can also serve
// as the expected value of a round trip.
FunctionGraph sample_graph() {
  FunctionGraph g;
  FunctionNode a;
  a.id = 1;
  a.type_code = 256;
  a.op = "const_float";
  a.inputs = {};
  a.value = Value::of_float(1e13f);
  a.pos = {1e12f, 1e-7f};
  FunctionNode b;
  b.id = 2;
  b.op = "add";
  b.inputs = {1u, std::nullopt};
  b.pos = {0.000001f, 3.4028235e38f};
  FunctionGraph inner;
  inner.output = 0;
  b.value = Value::of_function(inner);
  g.nodes = {a, b};
  g.output = 2;
  g.annotations.comments.push_back(Comment{9, "line\nnext \x01 \xc3\xa9", {0, 0}, {180, 70}});
  return g;
}

TEST(FunctionTextUi, WritesItsLayout) {
  // Empty annotations are left out, while an unset output is still written as null.
  EXPECT_EQ(function_graph_to_pretty_json_text(FunctionGraph{}), "{\n  \"nodes\": [],\n  \"output\": null\n}");
  const std::string t = function_graph_to_pretty_json_text(sample_graph());
  // This form has its own member order, such as id, type_code, op, where the tree writer sorts by
  // name. It also prints the shortest digits that identify the float: 1e13f appears as 1e+13,
  // although its exact value is 9999999827968. The switch to an exponent falls between 1e12 and
  // 1e13 for large numbers and between 1e-6 and 1e-7 for small ones.
  for (const char* part : {
           "{\n  \"annotations\": {\n    \"frames\": [],\n    \"comments\": [\n      {\n        \"id\": 9,\n"
           "        \"text\": \"line\\nnext \\u0001 \xc3\xa9\",",
           "      \"type_code\": 256,\n      \"op\": \"const_float\",\n      \"inputs\": [],\n      \"value\": {\n"
           "        \"t\": \"float\",\n        \"v\": 1e+13\n      },\n      \"pos\": [\n        1000000000000.0,\n"
           "        1e-7\n      ]\n",
           "      \"inputs\": [\n        1,\n        null\n      ],",
           "        0.000001,\n        3.4028235e+38\n",
           "        \"v\": {\n          \"nodes\": [],\n          \"output\": 0\n        }",
           "  \"output\": 2\n}",
       }) {
    EXPECT_NE(t.find(part), std::string::npos) << part << "\nin\n" << t;
  }
  // Whitespace after the closing brace is accepted; other trailing characters are an error, as the
  // next test shows.
  auto back = function_graph_from_json_text(t + " \n\t");
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, sample_graph());
}

TEST(FunctionTextUi, ReadErrors) {
  // The positional form takes three elements, so a fourth is reported as trailing characters. The
  // raw tab sits in a member the reader doesn't know, which shows that skipped strings are still
  // checked for valid JSON.
  const std::pair<std::string, const char*> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n", "EOF while parsing a value"},
      {"{\"nodes\": []} x", "trailing characters"},
      {"{\"nodes\": [], \"output\": null, \"output\": null}", "duplicate field `output`"},
      {"{\"output\": 1}", "missing field `nodes`"},
      {"{\"nodes\": [], \"output\": 3.0}", "invalid type: floating point `3.0`, expected u32"},
      {"[]", "invalid length 1, expected struct FunctionGraph with 3 elements"},
      {"[{}, [], null, 1]", "trailing characters"},
      {"{\"nodes\": [{\"id\": 1, \"op\": \"x\", \"pos\": [null, 1]}]}", "invalid type: null, expected f32"},
      {"{\"nodes\": [], \"comment\": \"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"null", "invalid type: null, expected struct FunctionGraph"},
      {std::string(128, '[') + std::string(128, ']'), "recursion limit exceeded"},
  };
  for (const auto& [text, error] : cases) {
    auto r = function_graph_from_json_text(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().rfind(error, 0), 0u) << text << ": " << r.error();
  }
  // In the positional form the elements are annotations, nodes and output, so the 4 becomes the
  // output.
  auto positional = function_graph_from_json_text("[{}, [], 4]");
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->output, 4u);
  // The value of an unknown member is skipped whole, however its arrays and objects are nested.
  auto skipped = function_graph_from_json_text("{\"comment\": {\"a\": [1, {\"b\": []}]}, \"nodes\": []}");
  EXPECT_TRUE(skipped);
}

TEST(ExposeJsonUi, RecordAndExchange) {
  ExposedParameter p;
  p.id = "p";
  p.label = "P";
  p.default_value = Value::of_float(0.5f);
  // Unset optional members such as step, editor and options are left out of the record, while
  // clamp, min and max are written with their defaults.
  EXPECT_EQ(json_text(exposed_parameter_to_json_value(p)),
            "{\"clamp\":false,\"default\":{\"t\":\"float\",\"v\":0.5},\"id\":\"p\",\"label\":\"P\",\"max\":1.0,"
            "\"min\":0.0}");
  // A non-finite step still counts as set: its member is written with null instead of being left
  // out.
  p.min = kNaN;
  p.step = kInf;
  p.editor = ParameterEditor::Toggle;
  p.options = {"b", "a"};
  const Json w = exposed_parameter_to_json_value(p);
  EXPECT_TRUE(w.get("min")->is_null());
  EXPECT_TRUE(w.get("step")->is_null());
  EXPECT_EQ(json_text(*w.get("editor")), "\"toggle\"");
  EXPECT_EQ(json_text(*w.get("options")), "[\"b\",\"a\"]");
  // The arguments for adding a parameter are its record with a bind member that names the node and
  // parameter it drives.
  const Json add = exposed_add_arguments(p, 12, "opacity");
  EXPECT_EQ(json_text(*add.get("bind")), "{\"node\":12,\"param\":\"opacity\"}");
  // Without a default the member is still written, as null.
  EXPECT_EQ(json_text(exposed_prepare_arguments("L", std::nullopt, 3, "x")),
            "{\"bind\":{\"node\":3,\"param\":\"x\"},\"default\":null,\"label\":\"L\"}");

  struct Case {
    const char* json;
    bool ok;
    // Expected step after settle_exposed_step; it has no meaning where ok is false.
    float settled_step;
  };
  // Settling replaces a step that is absent, zero or negative: with 0.01 for a float, with 1 for
  // an int or enum. A positive one such as 0.5 stays. The positional record has eleven elements,
  // and a twelfth makes it fail.
  const Case cases[] = {
      {"{\"id\": \"p\", \"label\": \"P\", \"default\": {\"t\": \"float\", \"v\": 1}, \"bind\": 1}", true, 0.01f},
      {"{\"id\": \"p\", \"label\": \"P\", \"default\": {\"t\": \"int\", \"v\": 1}, \"step\": 0}", true, 1.0f},
      {"{\"id\": \"p\", \"label\": \"P\", \"default\": {\"t\": \"enum\", \"v\": 1}, \"step\": -2}", true, 1.0f},
      {"{\"id\": \"p\", \"label\": \"P\", \"default\": {\"t\": \"float\", \"v\": 1}, \"step\": 0.5}", true, 0.5f},
      {"{\"id\": \"p\", \"label\": \"P\", \"default\": {\"t\": \"float\", \"v\": 1}, \"min\": null}", false, 0},
      {"{\"id\": \"p\", \"label\": \"P\", \"default\": {\"t\": \"float\", \"v\": 1}, \"clamp\": \"yes\"}", false, 0},
      {"{\"id\": \"p\", \"label\": \"P\", \"default\": {\"t\": \"float\", \"v\": 1}, \"group\": null}", false, 0},
      {"{\"id\": \"p\", \"label\": \"P\", \"default\": {\"t\": \"float\", \"v\": 1}, \"editor\": \"Slider\"}", false, 0},
      {"{\"id\": \"p\", \"label\": \"P\"}", false, 0},
      {"[\"p\", \"P\", \"\"]", false, 0},
      {"[\"p\", \"P\", \"\", {\"t\": \"float\", \"v\": 1}, \"\", null, false, null, 0, 1, [], 5]", false, 0},
      {"[\"p\", \"P\", \"\", {\"t\": \"float\", \"v\": 1}, \"\", null, false, null, 3, 1, []]", true, 0.01f},
  };
  for (const Case& c : cases) {
    auto r = exposed_parameter_from_json_value(parse(c.json));
    EXPECT_EQ(r.has_value(), c.ok) << c.json;
    if (!r) continue;
    // Reading does not settle the step by itself; it takes this separate call to replace an
    // unusable one.
    settle_exposed_step(*r);
    EXPECT_EQ(r->step, c.settled_step) << c.json;
  }
  // The second text is the outcome: nullptr means the read fails, an empty name means it succeeds
  // with no editor chosen, and anything else stands for Toggle. A variant may also be written as
  // an object with one member whose value is null.
  const std::pair<const char*, const char*> editors[] = {
      {"null", ""}, {"\"toggle\"", "toggle"}, {"{\"toggle\": null}", "toggle"}, {"{\"toggle\": 1}", nullptr},
      {"\"Slider\"", nullptr}, {"{}", nullptr}, {"3", nullptr},
  };
  for (const auto& [json, name] : editors) {
    auto e = json_value_to_editor_kind(parse(json));
    EXPECT_EQ(e.has_value(), name != nullptr) << json;
    // The outer result says whether the JSON was readable, the inner optional whether it named an
    // editor.
    if (e && *name == '\0') {
      EXPECT_FALSE(e->has_value());
    } else if (e) {
      EXPECT_EQ(*e, ParameterEditor::Toggle);
    }
  }
}

TEST(SmallJsonUi, BuildersAndMembers) {
  EXPECT_EQ(json_text(history_prefs_to_json_value(200)), "{\"undoLimit\":200}");
  // The undo limit is held within 1 and 10000 at both ends, so 0 can't switch undo off.
  EXPECT_EQ(clamp_undo_limit(0), 1u);
  EXPECT_EQ(clamp_undo_limit(20000), 10000u);
  // The largest 32-bit value shows that ids don't pass through a signed 32-bit type, which would
  // print -1.
  const std::uint32_t ids[] = {0xFFFFFFFFu, 2};
  EXPECT_EQ(json_text(u32_slice_to_json_array(ids)), "[4294967295,2]");
  EXPECT_EQ(json_text(u32_slice_to_json_array({})), "[]");
  // Each pair becomes an array of two, not an object member, so the ids stay numbers and the order
  // is kept.
  const std::pair<std::uint64_t, std::string> pairs[] = {{3, "in"}, {7, "out"}};
  EXPECT_EQ(json_text(id_text_pairs_to_json_array(pairs)), "[[3,\"in\"],[7,\"out\"]]");
  EXPECT_EQ(json_text(zone_to_json_value(vrell::Zone::Center)), "\"Center\"");
  // The state view's members come from its field tables: a split size
  // keeps its variant's name with a non-finite value as null, and a graph
  // kind reads back by its exact name, as a name or a one-member object.
  UiState split;
  split.dock.workspace.layout.root =
      vrell::DockNode::split(vrell::SplitAxis::Horizontal, vrell::SplitSize{vrell::SplitKind::Ratio, kInf},
                             vrell::DockNode::tabs({vrell::Panel::Graph}), vrell::DockNode::tabs({vrell::Panel::Console}));
  EXPECT_NE(json_text(ui_state_to_json(split)).find("\"size\":{\"Ratio\":null}"), std::string::npos);
  const struct {
    const char* kind;
    std::optional<GraphKind> read;
    const char* error;
  } kinds[] = {
      {"\"function\"", GraphKind::Function, nullptr},
      {"{\"material\": null}", GraphKind::Material, nullptr},
      {"\"Material\"", std::nullopt, "unknown variant `Material`, expected `material` or `function`"},
      {"{\"material\": 1}", std::nullopt, "invalid type: integer `1`, expected unit"},
      {"{}", std::nullopt, "invalid value: map, expected map with a single key"},
  };
  for (const auto& k : kinds) {
    // Every case starts from a fresh state set to Material, so reading "function" has to change it
    // visibly.
    UiState s;
    s.new_graph_kind = GraphKind::Material;
    const auto set = ui_set(s, parse(std::string("{\"newGraphKind\": ") + k.kind + "}"));
    EXPECT_EQ(set.has_value(), k.read.has_value()) << k.kind;
    if (k.read) {
      EXPECT_EQ(s.new_graph_kind, *k.read) << k.kind;
    } else if (!set) {
      // ui_set may put its own words around the reader's message, so the text is searched for
      // anywhere in the error.
      EXPECT_NE(set.error().find(k.error), std::string::npos) << set.error();
    }
  }

  // The four numbers are left, top, right and bottom. The first has no width, the second a NaN
  // edge, and the third a right edge of 1 before its left edge of 5. A width of 1,000,000 is still
  // valid; one more is not.
  const PanelRect entries[] = {
      {vrell::Panel::Graph, {0, 0, 0, 10}},
      {vrell::Panel::Library, {0, 0, kNaN, 10}},
      {vrell::Panel::Console, {5, 0, 1, 10}},
      {vrell::Panel::History, {0, 0, 1'000'000, 1}},
      {vrell::Panel::View2d, {0, 0, 1'000'001, 1}},
  };
  // The cursor carries the search from call to call. The first call passes over three unusable
  // entries, returns index 3 and leaves the cursor at 4, just behind it.
  std::size_t cursor = 0;
  auto found = find_entry_with_valid_rect(entries, cursor);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, vrell::Panel::History);
  EXPECT_EQ(cursor, 4u);
  // The search resumes at index 4, refuses the oversized last entry and leaves the cursor at the
  // end of the list.
  EXPECT_FALSE(find_entry_with_valid_rect(entries, cursor));
  EXPECT_EQ(cursor, 5u);
}

TEST(FunctionTargetUi, EngineFormBothWays) {
  // Each pair holds the input and the form it is written back in, with nullptr for input that must
  // be refused. A base parameter may be given by name, by index or as a one-member object: 4 is
  // "tiling", 0 is "outputsize" and 6 is out of range. The owner has room for 4294967296, but a
  // node id must fit 32 bits. An object for "graph" may carry a spare node, while the positional
  // form refuses an extra element.
  const std::pair<const char*, const char*> reads[] = {
      {"{\"kind\": \"graph\", \"node\": 3}", "{\"kind\":\"graph\"}"},
      {"{\"kind\": \"base\", \"node\": 7, \"parameter\": \"tiling\"}",
       "{\"kind\":\"base\",\"node\":7,\"parameter\":\"tiling\"}"},
      {"{\"kind\": \"base\", \"node\": 7, \"parameter\": 4}", "{\"kind\":\"base\",\"node\":7,\"parameter\":\"tiling\"}"},
      {"{\"kind\": \"base\", \"node\": 7, \"parameter\": {\"tiling\": null}}",
       "{\"kind\":\"base\",\"node\":7,\"parameter\":\"tiling\"}"},
      {"[\"base\", 7, 0]", "{\"kind\":\"base\",\"node\":7,\"parameter\":\"outputsize\"}"},
      {"[\"parameter\", 5, \"opacity\"]", "{\"kind\":\"parameter\",\"node\":5,\"parameter\":\"opacity\"}"},
      {"{\"kind\": \"pattern\", \"owner\": 4294967296, \"node\": 4, \"parameter\": \"x\"}",
       "{\"kind\":\"pattern\",\"node\":4,\"owner\":4294967296,\"parameter\":\"x\"}"},
      {"{\"kind\": \"base\", \"node\": 7, \"parameter\": \"Tiling\"}", nullptr},
      {"{\"kind\": \"base\", \"node\": 7, \"parameter\": 6}", nullptr},
      {"[\"parameter\", 5]", nullptr},
      {"[\"graph\", 1]", nullptr},
      {"[]", nullptr},
      {"{\"kind\": \"pattern\", \"owner\": 12, \"node\": 4294967296, \"parameter\": \"x\"}", nullptr},
      {"{\"kind\": \"Parameter\", \"node\": 1, \"parameter\": \"p\"}", nullptr},
      {"{\"node\": 1, \"parameter\": \"p\"}", nullptr},
      {"{\"kind\": \"dynamic\", \"node\": -1, \"parameter\": \"p\"}", nullptr},
      {"\"graph\"", nullptr},
  };
  for (const auto& [json, written] : reads) {
    auto t = function_graph_target_from_json_value(parse(json));
    EXPECT_EQ(t.has_value(), written != nullptr) << json;
    // Both conditions are tested so that a case whose outcome differs from the expected one is
    // reported above without dereferencing an empty result or a null text.
    if (t && written != nullptr) {
      EXPECT_EQ(json_text(function_graph_target_to_json_value(*t)), written) << json;
    }
  }
  EXPECT_EQ(function_graph_target_from_json_value(parse("{\"kind\": \"x\"}")).error(),
            "unknown variant `x`, expected one of `graph`, `parameter`, `dynamic`, `base`, `pattern`");
}

TEST(FrameHitUi, TopmostFrameUnderThePoint) {
  using R = vrell::tk::Rect;
  // Areas later in the list lie on top. Only the first two rectangles of an area count as hits, so
  // a point in the third finds nothing. The last area has its corners reversed and must not be
  // read as the square from 1 to 9, or it would cover the points of the areas below it.
  const FrameHitArea areas[] = {
      {R{{0, 0}, {10, 10}}, R{{20, 20}, {30, 30}}, R{{40, 40}, {50, 50}}, 1},
      {R{{5, 5}, {15, 15}}, R::nothing(), R{}, 2},
      {R{{9, 9}, {1, 1}}, R{{9, 9}, {1, 1}}, R{}, 3},
  };
  EXPECT_EQ(find_frame_hit({}, 0, 0), nullptr);
  // Each case is x, y and the expected id, with 0 for no hit. The point 7,7 lies in the first two
  // areas and goes to the later one; 10,0 and 30,30 lie on edges, which belong to the rectangle. A
  // NaN coordinate hits nothing.
  const std::tuple<float, float, std::uint64_t> cases[] = {
      {7, 7, 2}, {2, 2, 1}, {10, 0, 1}, {30, 30, 1}, {15, 15, 2}, {45, 45, 0}, {kNaN, 5, 0}, {5, 100, 0},
  };
  for (const auto& [x, y, id] : cases) {
    const FrameHitArea* hit = find_frame_hit(areas, x, y);
    // Since 0 stands for a miss here, no area in the list may use it as its id.
    EXPECT_EQ(hit != nullptr ? hit->id : 0u, id) << x << "," << y;
  }
}

}  // namespace document_json_ui_test
}  // namespace olv::gui
