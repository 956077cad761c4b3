/*
 * Checks how graph records are read from JSON: pattern and function graphs, nodes, wires,
 * instances, ports and annotations. A record can be written as an object with named keys or as an
 * array with its fields in fixed order, and both are tested for defaults and for the exact wording
 * of errors. Valid texts are read and their fields compared, while faulty ones sit in tables of
 * text and expected messages. The last test reads from buffered content, where a repeated key is
 * still visible and counts as a fault.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document_json.hpp"
#include "core/graph_json.hpp"
#include "engine/json_args.hpp"
#include "engine/tests/engine_json_test_util.hpp"

namespace olv {
namespace graph_records_test {

using test::expect_read;
using test::read_both;

TEST(EngineFunctionAndPatternRecords, DefaultsOfAbsentKeys) {
  const auto pg = read_both<PatternGraph>(R"({"nodes": []})");
  EXPECT_TRUE(pg.nodes.empty());
  EXPECT_FALSE(pg.root.has_value());
  EXPECT_TRUE(pg.annotations.empty());
  // An unknown key is skipped with whatever it holds, and an absent `output` means no output
  // rather than node 0.
  const auto fg = read_both<FunctionGraph>(R"({"nodes": [], "extra": {"bad": [1, 2]}})");
  EXPECT_TRUE(fg.nodes.empty());
  EXPECT_FALSE(fg.output.has_value());

  // Only `id` and `op` are given. The rest of a function node has defaults, so older or shorter
  // texts can still be read.
  const auto fn = read_both<std::vector<FunctionNode>>(R"([{"id": 7, "op": "const_float1"}])");
  ASSERT_EQ(fn.size(), 1u);
  EXPECT_EQ(fn[0].id, 7u);
  EXPECT_EQ(fn[0].type_code, 0u);
  EXPECT_FALSE(fn[0].missing.has_value());
  EXPECT_EQ(fn[0].missing_data, "");
  EXPECT_FALSE(fn[0].instance.has_value());
  EXPECT_TRUE(fn[0].inputs.empty());
  EXPECT_FALSE(fn[0].value.has_value());
  EXPECT_EQ(fn[0].pos, (Float2{0, 0}));
  // An empty `missing` list is kept apart from none.
  EXPECT_EQ(read_both<std::vector<FunctionNode>>(R"([{"id": 1, "op": "x", "missing": []}])")[0].missing,
            std::vector<std::string>{});

  // The kind may be written as a map with one key and a null value, the same as the plain name.
  // Children may contain null, which is kept as an empty slot so that the others hold their
  // position. `label` is not a field here, so its odd value is ignored.
  const auto pn = read_both<std::vector<PatternNode>>(
      R"([{"id": 4097, "kind": {"addnode": null}, "children": [4, null, 9], "parameters": {}, "position": [3, -2],
           "label": {"not": "read"}}])");
  ASSERT_EQ(pn.size(), 1u);
  EXPECT_EQ(pn[0].kind, PatternNodeKind::Addnode);
  EXPECT_EQ(pn[0].children, (std::vector<std::optional<std::uint32_t>>{4, std::nullopt, 9}));
  EXPECT_EQ(pn[0].position, (Float2{3, -2}));
  // Ids and references the document would refuse are read without complaint.
  EXPECT_EQ(read_both<PatternGraph>(R"({"nodes": [[0, "paramset", [], {}, [0, 0]]], "root": 12})").root, 12u);
}

TEST(EngineFunctionAndPatternRecords, ArrayForms) {
  // A pattern node has no optional fields, so the array form must supply these five.
  EXPECT_EQ(read_both<std::vector<PatternNode>>(R"([[1, "paramset", [], {}, [0, 0]]])").size(), 1u);
  // The order is id, type code, op. The remaining six fields are left off the end and take their
  // defaults.
  EXPECT_EQ(read_both<std::vector<FunctionNode>>(R"([[5, 0, "any"]])")[0].op, "any");
  // Function graphs accept an array without the trailing output. Pattern graphs need the third
  // element even when it is null, and the same two-element text is refused for them further down.
  EXPECT_FALSE(read_both<FunctionGraph>("[{}, []]").output.has_value());
  EXPECT_FALSE(read_both<PatternGraph>("[{}, [], null]").root.has_value());

  // Each row is a text, the expected message and a second entry for the reading where the wording
  // may differ. That entry is "=" in most rows, and another message where an array is too long.
  // Names are matched with case, so "Paramset" is unknown. Fields that are present are checked
  // before missing ones are reported, which is why rows can leave out later fields and still show
  // the intended fault.
  const char* patterns[][3] = {
      {R"([[1, "paramset"]])", "invalid length 2, expected struct PatternNode with 5 elements", "="},
      {R"([[1, "paramset", [], {}, [0, 0], 1]])", "invalid length 6, expected fewer elements in array",
       "invalid length 6, expected 5 elements in sequence"},
      {R"([{"id": 1, "kind": "paramset", "children": [], "parameters": {}}])", "missing field `position`", "="},
      // Key order decides which fault shows: `id` sorts before `position`.
      {R"([{"position": "x", "id": -1}])", "invalid value: integer `-1`, expected u32", "="},
      {R"([{"id": 1, "kind": "Paramset"}])",
       "unknown variant `Paramset`, expected one of `paramset`, `markov2`, `addnode`, `passthrough`", "="},
      {R"([{"id": 1, "kind": {"addnode": 1}}])", "invalid type: integer `1`, expected unit", "="},
      {R"([{"id": 1, "kind": {"addnode": {}}, "children": [], "parameters": {}, "position": [0, 0]}])",
       "invalid type: map, expected unit", ""},
      {R"([{"id": 1, "kind": {}}])", "invalid value: map, expected map with a single key", "="},
      {R"([{"id": 1, "kind": 3}])", "invalid type: integer `3`, expected string or map", "="},
      {R"([{"id": 1, "kind": "addnode", "children": null}])", "invalid type: null, expected a sequence", "="},
      {R"([{"id": 1, "kind": "addnode", "children": [], "parameters": []}])",
       "invalid type: sequence, expected a map", "="},
      {R"([{"id": 1, "kind": "addnode", "children": [], "parameters": {}, "position": [1]}])",
       "invalid length 1, expected an array of length 2", "="},
      {R"([{"id": 1, "kind": "addnode", "children": [], "parameters": {}, "position": [1, 2, 3]}])",
       "invalid length 3, expected fewer elements in array", "invalid length 3, expected 2 elements in sequence"},
      {R"({"nodes": []})", "invalid type: map, expected a sequence", "="},
      {"[1]", "invalid type: integer `1`, expected struct PatternNode", "="},
  };
  for (const auto& c : patterns) expect_read<std::vector<PatternNode>>(c[0], c[1], c[2]);

  // The length in the message is the index of the first required element that is absent, not the
  // number given. "[[5]]" has one element: the type code at index 1 has a default, but `op` at
  // index 2 does not, hence "invalid length 2". Ids must be written as integers within 32 bits, so
  // 2.0 and 1e3 are refused although their values are whole, and so is 4294967296, which is 2^32.
  const char* functions[][3] = {
      {"[[5]]", "invalid length 2, expected struct FunctionNode with 9 elements", "="},
      {R"([[5, 0, "x", null, "", null, [], null, [0, 0], 1]])", "invalid length 10, expected fewer elements in array",
       "invalid length 10, expected 9 elements in sequence"},
      {"[{}]", "missing field `id`", "="},
      {R"([{"id": 1}])", "missing field `op`", "="},
      {R"([{"id": 4294967296, "op": "x"}])", "invalid value: integer `4294967296`, expected u32", "="},
      {R"([{"id": 2.0, "op": "x"}])", "invalid type: floating point `2.0`, expected u32", "="},
      {R"([{"id": 1, "op": null}])", "invalid type: null, expected a string", "="},
      {R"([{"id": 1, "op": "x", "missing": {}}])", "invalid type: map, expected a sequence", "="},
      {R"([{"id": 1, "op": "x", "missing": [1]}])", "invalid type: integer `1`, expected a string", "="},
      {R"([{"id": 1, "op": "x", "inputs": [1, 1e3]}])", "invalid type: floating point `1000.0`, expected u32", "="},
      {R"([{"id": 1, "op": "x", "instance": 3}])", "invalid type: integer `3`, expected struct GraphInstance", "="},
      {R"([{"id": 1, "op": "x", "value": {"t": "bool"}}])", "missing field `v`", "="},
      // The first failing node ends the list.
      {R"([{"id": 1, "op": "x"}, {"id": -1, "op": "y"}, {"op": 3}])", "invalid value: integer `-1`, expected u32",
       "="},
  };
  for (const auto& c : functions) expect_read<std::vector<FunctionNode>>(c[0], c[1], c[2]);

  expect_read<PatternGraph>("[{}, []]", "invalid length 2, expected struct PatternGraph with 3 elements");
  expect_read<PatternGraph>("null", "invalid type: null, expected struct PatternGraph");
  // `nodes` is required even when empty, unlike `output` and `annotations`.
  expect_read<FunctionGraph>(R"({"output": 1})", "missing field `nodes`");
  expect_read<FunctionGraph>(R"({"nodes": [], "output": -3})", "invalid value: integer `-3`, expected u32");
  // The faulty annotations are reported although `nodes` is fine, so an optional field still has
  // to be valid once it is present.
  expect_read<FunctionGraph>(R"({"annotations": 1, "nodes": []})",
                             "invalid type: integer `1`, expected struct CanvasAnnotations");
}

TEST(EngineNodeRecords, NodesAndWires) {
  // Keys are matched with case, so "ID" is an unknown key and does not collide with `id`.
  const auto nodes = read_both<std::vector<Node>>(R"([{"id": 3, "def": "blend", "pos": [3, 4], "ID": "x"}])");
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].label, "");
  EXPECT_FALSE(nodes[0].instance.has_value());
  // An object with just id, def and pos is a complete node. The maps start out empty, the base
  // parameters are the default ones and the node is enabled.
  EXPECT_TRUE(nodes[0].params.empty() && nodes[0].bindings.empty() && nodes[0].functions.empty());
  EXPECT_TRUE(nodes[0].inputValues.empty());
  EXPECT_EQ(nodes[0].base, BaseParameters{});
  EXPECT_FALSE(nodes[0].disabled);
  EXPECT_EQ(nodes[0].pos, (Float2{3, 4}));

  // One list mixes the two forms. The first node stops after its position, the fifth element, and
  // takes defaults for the rest. In the second, `instance` may be null, and a type is written
  // either as a name or as a map from that name to null.
  const auto full = read_both<std::vector<Node>>(
      R"([[1, "graph_instance", null, "L", [0, 0]],
          {"id": 2, "def": "d", "pos": [0, 0], "instance": null, "bindings": {"a": "b"},
           "inputValues": {"x": "Float2", "y": {"String": null}}, "base": {"format": "f16"},
           "functions": {"p": {"nodes": []}}, "params": {"q": {"t": "int", "v": 1}}, "disabled": true}])");
  ASSERT_EQ(full.size(), 2u);
  EXPECT_EQ(full[0].label, "L");
  EXPECT_EQ(full[1].inputValues.at("x"), TypeCode::Float2);
  EXPECT_EQ(full[1].inputValues.at("y"), TypeCode::String);
  EXPECT_EQ(full[1].base.format, OutputFormat::F16);
  EXPECT_EQ(full[1].params.at("q"), Value::of_int(1));
  EXPECT_TRUE(full[1].disabled);

  const char* node_cases[][3] = {
      {R"([[1, "d"]])", "invalid length 4, expected struct Node with 11 elements", "="},
      {R"([[1, "d", null, "", [0, 0], {}, {}, {}, {}, {}, false, 0]])",
       "invalid length 12, expected fewer elements in array", "invalid length 12, expected 11 elements in sequence"},
      {R"([{"ID": 1, "def": "d", "pos": [0, 0]}])", "missing field `id`", "="},
      {R"([{"id": 1, "def": "d", "pos": [0, 0], "label": null}])", "invalid type: null, expected a string", "="},
      {R"([{"id": 1, "def": "d", "pos": [0, 0], "disabled": null}])", "invalid type: null, expected a boolean", "="},
      {R"([{"id": 1, "def": "d", "pos": [0, 0], "params": []}])", "invalid type: sequence, expected a map", "="},
      {R"([{"id": 1, "def": "d", "pos": ["3", 4]}])", "invalid type: string \"3\", expected f32", "="},
      {R"([{"id": 1, "def": "d", "pos": [0, 0], "bindings": {"a": 1}}])",
       "invalid type: integer `1`, expected a string", "="},
      {R"([{"id": 1, "def": "d", "pos": [0, 0], "inputValues": {"a": {}}}])",
       "invalid value: map, expected map with a single key", "="},
      {R"([{"id": 1, "def": "d", "pos": [0, 0], "inputValues": {"a": 256}}])",
       "invalid type: integer `256`, expected string or map", "="},
      {R"([{"id": 1, "def": "d", "pos": [0, 0], "functions": {"p": 1}}])",
       "invalid type: integer `1`, expected struct FunctionGraph", "="},
      {R"([{"id": 1, "def": "d", "pos": [0, 0], "base": 1}])",
       "invalid type: integer `1`, expected struct BaseParameters", "="},
      {R"([{"id": 1.0, "def": "d", "pos": [0, 0]}])", "invalid type: floating point `1.0`, expected u64", "="},
      {R"([{"id": -1, "def": "d", "pos": [0, 0]}])", "invalid value: integer `-1`, expected u64", "="},
      {"{}", "invalid type: map, expected a sequence", "="},
  };
  for (const auto& c : node_cases) expect_read<std::vector<Node>>(c[0], c[1], c[2]);
  // The largest 64-bit id must come back exactly. Passing through a double would round it up to
  // 2^64. Graph node ids have this wider range, while function node ids end at 32 bits.
  EXPECT_EQ(read_both<std::vector<Node>>(R"([{"id": 18446744073709551615, "def": "d", "pos": [0, 0]}])")[0].id,
            18446744073709551615u);

  // The array order is from, fromPort, to, toPort. None of the four has a default, so a wire
  // without its last port is refused in both forms below.
  const auto wires = read_both<std::vector<Connection>>(R"([[1, "out", 2, "in"], {"from": 3, "fromPort": "a", "to": 4, "toPort": "b"}])");
  ASSERT_EQ(wires.size(), 2u);
  EXPECT_EQ(wires[1], (Connection{3, "a", 4, "b"}));
  expect_read<std::vector<Connection>>(R"([[1, "out", 2]])", "invalid length 3, expected struct Connection with 4 elements");
  expect_read<std::vector<Connection>>(R"([{"from": 1, "fromPort": "o", "to": 2}])", "missing field `toPort`");
  expect_read<std::vector<Connection>>(R"(["w"])", "invalid type: string \"w\", expected struct Connection");
}

TEST(EngineNodeRecords, PortsAndInstances) {
  // Ports also come in both forms, and here the inputs use one and the outputs the other. The
  // label and input values of an instance may be left out.
  const auto inst = read_both<std::optional<GraphInstance>>(
      R"({"package": "sbs://a.sbs", "graph": "g", "inputs": [["in", 2048]], "outputs": [{"identifier": "o", "type_code": 1}]})");
  ASSERT_TRUE(inst.has_value());
  EXPECT_EQ(inst->inputs[0].type_code, 2048u);
  EXPECT_EQ(inst->outputs[0].identifier, "o");
  // A null is read successfully as no instance. It is not an error.
  EXPECT_FALSE(read_both<std::optional<GraphInstance>>("null").has_value());

  // The four leading fields are required, lists included, so an instance without `outputs` is
  // refused rather than given an empty list. A port's type is a number, and the name "Float" is
  // not accepted, which is the reverse of `inputValues` on a node.
  const char* cases[][3] = {
      {R"({"package": "", "graph": "g", "inputs": []})", "missing field `outputs`", "="},
      {"3", "invalid type: integer `3`, expected struct GraphInstance", "="},
      {R"(["", "g", []])", "invalid length 3, expected struct GraphInstance with 4 elements", "="},
      {R"(["", "g", [], [], 1])", "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
      {R"({"package": "", "graph": "g", "inputs": [{"identifier": "i", "type_code": "Float"}], "outputs": []})",
       "invalid type: string \"Float\", expected u32", "="},
      {R"({"package": "", "graph": "g", "inputs": [{"identifier": "i", "type_code": 4294967296}], "outputs": []})",
       "invalid value: integer `4294967296`, expected u32", "="},
      {R"({"package": "", "graph": "g", "inputs": [["i"]], "outputs": []})",
       "invalid length 1, expected struct GraphPort with 2 elements", "="},
      {R"({"package": "", "graph": "g", "inputs": {}, "outputs": []})", "invalid type: map, expected a sequence", "="},
  };
  for (const auto& c : cases) expect_read<std::optional<GraphInstance>>(c[0], c[1], c[2]);
  // 2^32 - 1 is the largest type code that fits. The table above shows that one more is refused.
  EXPECT_EQ(read_both<std::vector<GraphPort>>(R"([{"identifier": "i", "type_code": 4294967295}])")[0].type_code,
            4294967295u);
}

TEST(EngineNodeRecords, Annotations) {
  const auto frames = read_both<std::vector<Frame>>(R"([{"id": 1, "title": "T", "rect": [0, 0, 10, 10], "color": [1, 1, 1, 1]}])");
  ASSERT_EQ(frames.size(), 1u);
  // A frame that says nothing about its title shows it, so this default is true, not the usual
  // false for a flag.
  EXPECT_TRUE(frames[0].title_visible);
  EXPECT_EQ(frames[0].description, "");
  // A frame written without its empty description reads back unchanged.
  EXPECT_EQ(test::direct<std::vector<Frame>>(json_text(to_json(frames))), frames);
  // In array form the visibility flag and the description come before the rectangle and the
  // colour, even though these two are optional and the later ones are not.
  EXPECT_EQ(read_both<std::vector<Frame>>(R"([[1, "T", false, "d", [0, 0, 1, 1], [0, 0, 0, 1]]])")[0].description, "d");

  const auto comments = read_both<std::vector<Comment>>(R"([[1, "c", [5, 6]]])");
  // The array ends after the position, so the size falls back to 180 by 70.
  EXPECT_EQ(comments[0].size, (Float2{180, 70}));

  // "[[1, \"T\"]]" gives length 4 because indexes 2 and 3, the flag and the description, have
  // defaults and the rectangle at index 4 does not. The last two rows also lack a colour, but the
  // fault in a field that is present is reported first.
  const char* frame_cases[][3] = {
      {R"([{"id": 1, "title": "T", "rect": [0, 0, 1, 1]}])", "missing field `color`", "="},
      {R"([[1, "T"]])", "invalid length 4, expected struct Frame with 6 elements", "="},
      {R"([[1, "T", true, "", [0, 0, 1, 1], [0, 0, 0, 1], 7]])", "invalid length 7, expected fewer elements in array",
       "invalid length 7, expected 6 elements in sequence"},
      {R"([{"id": 1, "title": "T", "title_visible": null}])", "invalid type: null, expected a boolean", "="},
      {R"([{"id": 1, "title": "T", "rect": [0, 0, 1]}])", "invalid length 3, expected an array of length 4", "="},
  };
  for (const auto& c : frame_cases) expect_read<std::vector<Frame>>(c[0], c[1], c[2]);
  expect_read<std::vector<Comment>>(R"([{"id": 1, "text": "c", "pos": [0, 0], "size": [1]}])",
                                    "invalid length 1, expected an array of length 2");
  // Too many numbers in a pair are reported in two ways, so both messages are given. Too few, as
  // above, need just one.
  expect_read<std::vector<Comment>>(R"([{"id": 1, "text": "c", "pos": [0, 0], "size": [1, 2, 3]}])",
                                    "invalid length 3, expected fewer elements in array",
                                    "invalid length 3, expected 2 elements in sequence");
  // The first pin is valid and the second has no name. One bad element fails the whole list, with
  // no partial result.
  expect_read<std::vector<Pin>>(R"([{"id": 1, "name": "a", "pos": [0, 0]}, {"id": 2, "pos": [0, 0]}])",
                                "missing field `name`");
  expect_read<std::vector<Pin>>(R"({"pins": []})", "invalid type: map, expected a sequence");
  EXPECT_TRUE(read_both<std::vector<Pin>>("[]").empty());

  // The annotations of a graph: absent lists are empty, in both forms.
  const auto a = read_both<CanvasAnnotations>(R"({"pins": [[1, "p", [0, 0]]]})");
  EXPECT_EQ(a.pins.size(), 1u);
  EXPECT_TRUE(a.frames.empty() && a.comments.empty());
  // The outer array is the record in positional form, and its single element is an empty list. The
  // other two lists are absent and count as empty.
  EXPECT_TRUE(read_both<CanvasAnnotations>("[[]]").empty());
  expect_read<CanvasAnnotations>("true", "invalid type: boolean `true`, expected struct CanvasAnnotations");
}

// Parsed text keeps a repeated key; only held-back content is read from it.
TEST(EngineRecords, RepeatedFieldsFailInBufferedContent) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The type to read is passed as an empty tag object, since a generic lambda can deduce it from
  // an argument but is awkward to call with an explicit type. The result is the error text, empty
  // when the read succeeds.
  auto read = [](const char* text, auto tag) {
    using T = typename decltype(tag)::type;
    const JsonContent content = *parse_json_content(text);
    return test::error_of(read_content<T>(JsonIn(content)));
  };
  // Both values are equal, and the repeat alone makes it a fault.
  EXPECT_EQ(read(R"([{"id": 1, "op": "a", "op": "a"}])", std::type_identity<std::vector<FunctionNode>>{}),
            "duplicate field `op`");
  // The second `t` arrives after `v`, so repeats are noticed even when they are not next to each
  // other.
  EXPECT_EQ(read(R"({"t": "float", "v": 1, "t": "float"})", std::type_identity<Value>{}), "duplicate field `t`");
  EXPECT_EQ(read(R"([{"id": 1, "title": "T", "id": 2}])", std::type_identity<std::vector<Frame>>{}),
            "duplicate field `id`");
  // In a name-to-value map the later of two equal names wins.
  const JsonContent params = *parse_json_content(
      R"([{"id": 1, "kind": "paramset", "children": [], "position": [0, 0],
           "parameters": {"a": ["int", 1], "b": ["int", 2], "a": ["int", 3]}}])");
  // The nodes themselves are needed here, not just an error text, so the lambda above is not used.
  // The values in the map are in array form, type first and then value.
  const auto nodes = read_content<std::vector<PatternNode>>(JsonIn(params));
  ASSERT_TRUE(nodes.has_value()) << nodes.error();
  EXPECT_EQ((*nodes)[0].parameters.at("a"), Value::of_int(3));
  // The first of two keys that are not a field is not read either way.
  EXPECT_EQ(read(R"({"x": 1, "x": 2, "nodes": []})", std::type_identity<FunctionGraph>{}), "");
  // Without a position: the message alone.
  EXPECT_EQ(read("[{\"id\": 1,\n \"op\": null}]", std::type_identity<std::vector<FunctionNode>>{}),
            "invalid type: null, expected a string");
}

}  // namespace graph_records_test
}  // namespace olv
