// Parameter records of the MCP tools: reading with the exact messages, the
// JSON the handlers send, and the schemas the records yield.
#include <functional>

#include <gtest/gtest.h>

#include "automation/server/parameter/batch_params.hpp"
#include "automation/server/parameter/connect_params.hpp"
#include "automation/server/parameter/export_params.hpp"
#include "automation/server/parameter/input_params.hpp"
#include "automation/server/parameter/new_graph_params.hpp"
#include "automation/server/parameter/node_add_params.hpp"
#include "automation/server/parameter/param_set_params.hpp"
#include "automation/server/parameter/render_params.hpp"
#include "automation/server/parameter/run_params.hpp"
#include "automation/server/parameter/save_params.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace tool_params_test {

// The reading's failure message, or "" when the record was read.
template <class T>
std::string failure(std::string_view args) {
  // The reader takes a pointer because null stands for a call without arguments, so the parsed
  // value needs a name here.
  Json a = test::args(args);
  auto r = read_tool_params<T>(&a);
  // An empty string can mean success because the failures tested here all have a text.
  return r ? std::string() : r.error();
}

// Reading stops at the first fault: `{"from":"b","to":"a"}` is wrong twice, but only "b" is
// reported, since `from` comes before `to`. The messages are compared in full, so any change of
// wording shows up here.
TEST(ToolParams, ReadingFailuresNameTheFirstFaultInKeyOrder) {
  struct Case {
    // Each record has its own instance of `failure`; the common signature lets them all share one
    // table.
    std::function<std::string(std::string_view)> read;
    std::string_view args;
    std::string_view message;
  };
  // The reader checks types and integer ranges, not what a value means: width 99999 reads, while
  // 4294967296, one past the largest u32, does not. A negative integer is an invalid value, but
  // 2048.0 is an invalid type even though it is whole. Arrays of fixed length have two messages:
  // one that is too short is told the expected length, one that is too long is told to have fewer
  // elements. A null counts as present for `value`, so only leaving it out is a missing field.
  const Case cases[] = {
      {failure<ConnectParams>, R"({"to":3})", "missing field `from`"},
      {failure<ConnectParams>, R"({"from":"3","to":4})", R"(invalid type: string "3", expected u64)"},
      {failure<ConnectParams>, R"({"from":"b","to":"a"})", R"(invalid type: string "b", expected u64)"},
      {failure<ConnectParams>, R"({"from":1,"to":2,"toPort":null,"extra":[1]})", ""},
      {failure<RenderParams>, R"({"width":2048})", ""},
      {failure<RenderParams>, R"({"width":99999})", ""},
      {failure<RenderParams>, R"({"width":2048.0})", "invalid type: floating point `2048.0`, expected u32"},
      {failure<RenderParams>, R"({"width":-1})", "invalid value: integer `-1`, expected u32"},
      {failure<RenderParams>, R"({"width":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {failure<RenderParams>, R"({"hq":1})", "invalid type: integer `1`, expected a boolean"},
      {failure<RenderParams>, R"({"node":-5})", "invalid value: integer `-5`, expected u64"},
      {failure<RenderParams>, R"({"scene":false})", "invalid type: boolean `false`, expected a string"},
      {failure<NodeAddParams>, R"({"def":"blend","at":[1]})", "invalid length 1, expected an array of length 2"},
      {failure<NodeAddParams>, R"({"def":"blend","at":[1,2,3]})", "invalid length 3, expected fewer elements in array"},
      {failure<NodeAddParams>, R"({"def":"blend","at":["1",2]})", R"(invalid type: string "1", expected f32)"},
      {failure<NodeAddParams>, R"({"def":"blend","at":{}})", "invalid type: map, expected an array of length 2"},
      {failure<NodeAddParams>, R"({"at":[1,2]})", "missing field `def`"},
      {failure<ParamSetParams>, R"({})", "missing field `id`"},
      {failure<ParamSetParams>, R"({"id":1,"param":"x"})", "missing field `value`"},
      {failure<ParamSetParams>, R"({"id":1,"param":"x","value":null})", ""},
      {failure<ExportParams>, R"({"dir":".","outputs":"basecolor"})", R"(invalid type: string "basecolor", expected a sequence)"},
      {failure<ExportParams>, R"({"dir":".","colorSpaces":{"a":null}})", "invalid type: null, expected a string"},
      {failure<ExportParams>, R"({"dir":".","colorSpaces":[]})", "invalid type: sequence, expected a map"},
      {failure<BatchParams>, R"({"steps":[{"id":"edit.undo"},{"params":{}}]})", "missing field `id`"},
      {failure<BatchParams>, R"({"steps":[[]]})", "invalid length 0, expected struct RunParams with 2 elements"},
      {failure<BatchParams>, R"({"steps":[["a",null,3]]})", "invalid length 3, expected fewer elements in array"},
      {failure<BatchParams>, R"({"steps":["edit.undo"]})", R"(invalid type: string "edit.undo", expected struct RunParams)"},
      {failure<BatchParams>, R"({"steps":{}})", "invalid type: map, expected a sequence"},
      {failure<BatchParams>, R"({"steps":[]})", ""},
      {failure<InputParams>, R"({"events":{}})", "invalid type: map, expected a sequence"},
  };
  // The arguments are printed on failure because the rows share this one line and could not be
  // told apart otherwise.
  for (const Case& c : cases) EXPECT_EQ(c.read(c.args), c.message) << c.args;
}

TEST(ToolParams, ValuesAreKeptAndWrittenBackWithoutAbsentMembers) {
  // Unknown members (also a differently cased known one) are ignored.
  Json a = test::args(R"({"id":"edit.undo","extra":1,"Params":{"x":1}})");
  // `Params` differs from `params` in case only, yet it is dropped like `extra`, so the record
  // ends up with no params at all.
  auto run = read_tool_params<RunParams>(&a);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->id, "edit.undo");
  EXPECT_FALSE(run->params);
  EXPECT_EQ(json_text(to_json(*run)), R"({"id":"edit.undo"})");
  // For an optional member, null means the same as absent and is not written back.
  Json with_null = test::args(R"({"id":"edit.undo","params":null})");
  EXPECT_EQ(json_text(to_json(*read_tool_params<RunParams>(&with_null))), R"({"id":"edit.undo"})");

  // Steps may be written as arrays.
  Json b = test::args(R"({"steps":[["edit.undo"],["graph.node.add",{"def":"blend"}]]})");
  // The elements of a step array stand for `id` and `params` in that order. The second may be left
  // out, as in the first step, and writing a step back gives an object whichever form was read.
  auto batch = read_tool_params<BatchParams>(&b);
  ASSERT_TRUE(batch);
  // Ends the test on a wrong count, since the steps are indexed below.
  ASSERT_EQ(batch->steps.size(), 2u);
  EXPECT_FALSE(batch->steps[0].params);
  EXPECT_EQ(json_text(to_json(batch->steps[1])), R"({"id":"graph.node.add","params":{"def":"blend"}})");

  Json n = test::args(R"({"def":"blend","at":[10,20.5]})");
  auto add = read_tool_params<NodeAddParams>(&n);
  ASSERT_TRUE(add);
  // The position is held as floats, so the integer 10 comes back as `10.0`. Members are written in
  // sorted order, which puts `at` before `def` although `def` was sent first.
  EXPECT_EQ(json_text(to_json(*add)), R"({"at":[10.0,20.5],"def":"blend"})");

  // Unlike the optional params of a step, `value` is required and may be any JSON, so its null is
  // a real value: it has to be kept and written back, or the output could not be read again.
  Json p = test::args(R"({"id":7,"param":"x","value":null})");
  auto set = read_tool_params<ParamSetParams>(&p);
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->value.is_null());
  EXPECT_EQ(json_text(to_json(*set)), R"({"id":7,"param":"x","value":null})");

  // Events pass unread; a record with no required field reads from nothing.
  Json e = test::args(R"({"events":[1,"a",null,{"type":"key"}]})");
  // Only the outer array is checked here. A number, a string and a null pass as events and come
  // back unchanged, so whoever uses the events has to check each one.
  auto input = read_tool_params<InputParams>(&e);
  ASSERT_TRUE(input);
  EXPECT_EQ(json_text(to_json(*input)), R"({"events":[1,"a",null,{"type":"key"}]})");
  auto render = read_tool_params<RenderParams>(nullptr);
  ASSERT_TRUE(render);
  EXPECT_EQ(json_text(to_json(*render)), "{}");
  EXPECT_EQ(json_text(to_json(*read_tool_params<SaveParams>(nullptr))), "{}");
}

TEST(ToolParams, SchemasFollowTheDeclarations) {
  // One record is compared as a whole text to fix the full layout: sorted keys, `$schema` and
  // `title` at the top, and `required` listing just the two members without a default. An unsigned
  // id gets a minimum of 0, and an optional port allows null beside its string type.
  Json connect = generate_record_schema<ConnectParams>();
  EXPECT_EQ(json_text(connect),
            R"j({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)j"
            R"j("from":{"description":"Source node id","format":"uint64","minimum":0,"type":"integer"},)j"
            R"j("fromPort":{"description":"Source output port id (default: its first output)","type":["string","null"]},)j"
            R"j("to":{"description":"Target node id","format":"uint64","minimum":0,"type":"integer"},)j"
            R"j("toPort":{"description":"Target input port id (default: its first input)","type":["string","null"]}},)j"
            R"j("required":["from","to"],"title":"ConnectParams","type":"object"})j");

  Json render = generate_record_schema<RenderParams>();
  // With no required member the key is left out altogether instead of holding an empty array.
  EXPECT_EQ(render.get("required"), nullptr);
  const Json& props = *render.get("properties");
  // An optional number keeps its format and minimum and only widens its type to allow null. There
  // is no description key because this member declares none.
  EXPECT_EQ(json_text(*props.get("height")), R"j({"format":"uint32","minimum":0,"type":["integer","null"]})j");
  EXPECT_EQ(json_text(*props.get("pitch")), R"j({"format":"float","type":["number","null"]})j");
  EXPECT_EQ(json_text(*props.get("hq")).find(R"j("type":["boolean","null"])j") != std::string::npos, true);

  Json node_add = generate_record_schema<NodeAddParams>();
  const Json& add_props = *node_add.get("properties");
  // The fixed length appears as equal minItems and maxItems, matching the reader, which refuses
  // arrays of one or three elements.
  EXPECT_EQ(json_text(*add_props.get("at")),
            R"j({"description":"Graph position `[x, y]` (default: right of `connectFrom`, else the origin)",)j"
            R"j("items":{"format":"float","type":"number"},"maxItems":2,"minItems":2,"type":["array","null"]})j");
  // A member that takes free-form JSON has no type, so the form it should have is told in the
  // description only.
  EXPECT_EQ(json_text(*add_props.get("connectFrom")),
            R"j({"description":"Wire `{node, port?}`'s output into the new node's first input"})j");

  Json param_set = generate_record_schema<ParamSetParams>();
  // `value` is listed as required although null is allowed, because presence is what the reader
  // demands.
  EXPECT_EQ(json_text(*param_set.get("required")), R"j(["id","param","value"])j");
  // This fixes the number of keys, not which key it is: a type added beside the existing one would
  // fail here.
  EXPECT_EQ(param_set.get("properties")->get("value")->if_object()->size(), 1u);
  Json input = generate_record_schema<InputParams>();
  // `true` is the schema that accepts anything, in line with events being passed on unread.
  EXPECT_EQ(json_text(*input.get("properties")->get("events")),
            R"j({"description":"Input events in window points, applied in order on the next frames",)j"
            R"j("items":true,"type":"array"})j");
  Json exports = generate_record_schema<ExportParams>();
  // A map is described through additionalProperties. Its values are plain strings without null,
  // just as the reader refuses `{"a":null}`.
  EXPECT_EQ(json_text(*exports.get("properties")->get("colorSpaces")).find(
                R"j("additionalProperties":{"type":"string"})j") != std::string::npos,
            true);
  EXPECT_EQ(generate_record_schema<NewGraphParams>().get("properties")->get("name")->get("description"), nullptr);

  // Only the batch refers to another record, through "$defs".
  Json batch = generate_record_schema<BatchParams>();
  // The reference is a path into the same document, so it resolves only while the definition sits
  // under `$defs` with exactly this name.
  EXPECT_EQ(json_text(*batch.get("properties")->get("steps")->get("items")), R"j({"$ref":"#/$defs/RunParams"})j");
  const Json* defs = batch.get("$defs");
  ASSERT_NE(defs, nullptr);
  ASSERT_EQ(defs->if_object()->size(), 1u);
  // A title is written for the outermost record only; a definition is already named by its key.
  EXPECT_EQ(defs->get("RunParams")->get("title"), nullptr);
  EXPECT_EQ(json_text(*defs->get("RunParams")->get("required")), R"j(["id"])j");
  // A schema without references has no `$defs` key, not an empty one.
  EXPECT_EQ(connect.get("$defs"), nullptr);
}

}  // namespace tool_params_test
}  // namespace olv
