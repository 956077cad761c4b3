/*
 * Checks the handlers that move, rename, disable and parameterise existing nodes, mostly by
 * calling them directly with JSON arguments and comparing the reply text. Handlers fall back on
 * the selected nodes when no id is given, and the fixture selects node 1 for that purpose.
 * Successful edits are followed into the document and the undo history, where edits that share a
 * merge key join one step. Refused edits must leave both untouched. Later tests repeat some edits
 * through the command dispatcher, which adds availability rules, and through the transaction
 * function underneath.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "engine/commands/node_edit_commands.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/session.hpp"

namespace olv {
namespace node_edits_test {

// "Main": 1 blend at (30, 0), 2 blend at (100, 0), 3 text, 4 input_value, 5
// an instance of "Sub", which exposes the float input "amount". Node 1 is
// selected; its "opacity" is bound to an input and driven by a function.
PackageDocument document() {
  PackageDocument doc("p");
  Graph g("Main");
  (void)g.add_node("blend", {30, 0});
  (void)g.add_node("blend", {100, 0});
  (void)g.add_node("text", {0, 0});
  (void)g.add_node("input_value", {0, 0});
  (void)g.add_node("graph_instance", {0, 0});
  // An instance names its graph by text, and "Sub" is added below under that name.
  g.find_node(5)->params.insert_or_assign("graph", Value::of_text("Sub"));
  Node& blend = *g.find_node(1);
  // Gives opacity both a binding and a function, so that storing a plain value can be seen to
  // remove them.
  blend.bindings.insert_or_assign("opacity", "in");
  blend.functions.insert_or_assign("opacity", FunctionGraph::from_constant(Value::of_float(2)));
  doc.graphs.push_back(std::move(g));
  Graph sub("Sub");
  ExposedParameter amount;
  amount.id = "amount";
  amount.default_value = Value::of_float(0.5f);
  sub.exposed.push_back(amount);
  doc.graphs.push_back(std::move(sub));
  return doc;
}

Session new_session() {
  Session s(document(), std::make_shared<SbsLibrary>());
  // Node 1 is the target of each call below that names no node.
  s.package.selection = {1};
  return s;
}

// The document as a fresh session holds it.
PackageDocument initial() { return new_session().package.document; }

using Handler = std::expected<Json, EngineError> (*)(Session&, const Json&);

// Calls the handler without the dispatcher, so its availability checks do not apply. The arguments
// must be valid JSON, since the parse result is dereferenced unchecked.
std::string run(Session& s, Handler h, std::string_view arguments) {
  auto r = h(s, *parse_json(arguments));
  return r ? json_text(*r) : r.error().text();
}

const Node& node(const Session& s, NodeId id) { return *std::as_const(s.package.document).graphs[0].find_node(id); }

// `to` wins over `by` and puts every listed node on the same point. Snapping applies to the
// result, not to the offset: 30 + 3 = 33 goes to 32 and 100 + 3 = 103 goes to 96. It needs a real
// true, so the text "true" gives 33 and 103. A malformed `by` is skipped when `to` is usable. With
// neither ids nor id the selection moves, and id 2.4 reaches node 2.
TEST(NodeEdits, Move) {
  const std::tuple<const char*, Float2, Float2> cases[] = {
      {R"({"ids": [1, 2], "by": [5, 5]})", {35, 5}, {105, 5}},
      {R"({"ids": [1, 2], "to": [100, 100], "by": [5, 5]})", {100, 100}, {100, 100}},
      {R"({"ids": [1, 2], "by": [3, 0], "snapToGrid": true})", {32, 0}, {96, 0}},
      {R"({"ids": [1, 2], "by": [3, 0], "snapToGrid": "true"})", {33, 0}, {103, 0}},
      {R"({"ids": [1, 2], "by": [1], "to": [7, 8]})", {7, 8}, {7, 8}},
      {R"({"ids": [1, 2], "to": [1e9, -1e9]})", {10000000, -10000000}, {10000000, -10000000}},
      {R"({"by": [1, 1]})", {31, 1}, {100, 0}},
      {R"({"id": 2.4, "by": [1, 1]})", {30, 0}, {101, 1}},
  };
  for (const auto& [text, first, second] : cases) {
    Session s = new_session();
    ASSERT_EQ(run(s, handle_node_move, text), "null") << text;
    EXPECT_EQ(node(s, 1).pos, first) << text;
    EXPECT_EQ(node(s, 2).pos, second) << text;
    ASSERT_EQ(s.package.history.undo.size(), 1u);
    EXPECT_EQ(s.package.history.undo.back().label, "Move nodes");
    // Moving nodes named by id does not select them.
    EXPECT_EQ(s.package.selection, (std::vector<NodeId>{1}));
  }
  // The row with ids 1 and 9 matters most: node 1 exists, but must not be moved when node 9 is
  // missing.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"by": [1]})", "`graph.node.move`: `by` or `to` is required"},
      {R"({"by": [1, 1e39]})", "`graph.node.move`: `by` or `to` is required"},
      {R"({"by": "1, 1"})", "`graph.node.move`: `by` or `to` is required"},
      {R"({"ids": [1, 9], "by": [1, 1]})", "`graph.node.move`: no node 9"},
      {"[]", "`graph.node.move`: `by` or `to` is required"},
  };
  // One session serves all the refusals, because none of them may change it; the comparison after
  // the loop covers them together.
  Session s = new_session();
  for (const auto& [text, want] : refused) EXPECT_EQ(run(s, handle_node_move, text), want) << text;
  EXPECT_EQ(s.package.document, initial());
  EXPECT_TRUE(s.package.history.undo.empty());
}

TEST(NodeEdits, RenameAndDisable) {
  Session s = new_session();
  // Trims white space at both ends, including the ideographic space U+3000 and the tab, and keeps
  // the space inside the label.
  EXPECT_EQ(run(s, handle_node_rename, "{\"label\": \" \\u3000a b\\t \"}"), "null");
  EXPECT_EQ(node(s, 1).label, "a b");
  EXPECT_EQ(run(s, handle_node_rename, R"({"id": 2, "label": "x"})"), "null");
  // A label that is not text clears the name instead of being refused.
  EXPECT_EQ(run(s, handle_node_rename, R"({"label": 7})"), "null");
  EXPECT_EQ(node(s, 1).label, "");
  EXPECT_EQ(node(s, 2).label, "x");
  EXPECT_EQ(s.package.history.undo.back().label, "Rename node");
  EXPECT_EQ(run(s, handle_node_rename, R"({"id": 12})"), "`graph.node.rename`: no node 12");
  s.package.selection.clear();
  // A negative id is treated as not given, so the selection is tried next; it was emptied to reach
  // this message.
  EXPECT_EQ(run(s, handle_node_rename, R"({"id": -1})"), "`graph.node.rename`: no node selected and no `id` given");

  // Written straight into the document, which adds no undo step. The two nodes then start in
  // different states, and without `disabled` each one is flipped: node 1 goes off and node 2 comes
  // back on. An explicit value sets both alike.
  s.package.document.graphs[0].find_node(2)->disabled = true;
  EXPECT_EQ(run(s, handle_node_disable, R"({"ids": [1, 2]})"), "null");
  EXPECT_TRUE(node(s, 1).disabled);
  EXPECT_FALSE(node(s, 2).disabled);
  EXPECT_EQ(run(s, handle_node_disable, R"({"ids": [1, 2], "disabled": true})"), "null");
  EXPECT_TRUE(node(s, 1).disabled && node(s, 2).disabled);
  EXPECT_EQ(s.package.history.undo.back().label, "Disable nodes");
  // Three renames and two disable calls; the refused calls add nothing.
  EXPECT_EQ(s.package.history.undo.size(), 5u) << "no merge key: every edit is a step";
}

TEST(NodeEdits, Parameters) {
  Session s = new_session();
  // The rows share one session and run in order. Alignment 9 is clamped to 2 here, and the
  // input_value default may change its type from float to text. On an instance, "amount" is
  // accepted because the instanced graph exposes it, while "graph" takes a name even if no graph
  // in this document bears it.
  const std::tuple<const char*, NodeId, const char*, Value> stored[] = {
      {R"({"param": "opacity", "value": 0.25})", 1, "opacity", Value::of_float(0.25f)},
      {R"({"id": 3, "param": "alignment", "value": 9})", 3, "alignment", Value::of_enum(2)},
      {R"({"id": 4, "param": "default", "value": 0.5})", 4, "default", Value::of_float(0.5f)},
      {R"({"id": 4, "param": "default", "value": {"t": "text", "v": "x"}})", 4, "default", Value::of_text("x")},
      {R"({"id": 5, "param": "amount", "value": 0.75})", 5, "amount", Value::of_float(0.75f)},
      {R"({"id": 5, "param": "graph", "value": "Other"})", 5, "graph", Value::of_text("Other")},
  };
  for (const auto& [text, id, param, want] : stored) {
    ASSERT_EQ(run(s, handle_node_param, text), "null") << text;
    EXPECT_EQ(node(s, id).params.at(param), want) << text;
  }
  // A stored value replaces whatever drove the parameter before; a binding or function left in
  // place would compete with it.
  EXPECT_FALSE(node(s, 1).bindings.contains("opacity"));
  EXPECT_FALSE(node(s, 1).functions.contains("opacity"));
  EXPECT_EQ(s.package.history.undo.back().label, "Set parameter");

  const std::pair<const char*, const char*> refused[] = {
      {R"({"value": 1})", "`graph.node.param`: `param` is required"},
      {R"({"param": 3, "value": 1})", "`graph.node.param`: `param` is required"},
      {R"({"param": "opacity"})", "`graph.node.param`: `value` is required"},
      {R"({"param": "opacity", "value": "high"})", "`graph.node.param`: `opacity` takes a float"},
      {R"({"param": "nothing", "value": 1})", "`graph.node.param`: `blend` has no parameter `nothing`"},
      {R"({"id": 4, "param": "default", "value": [1, 2]})", "`graph.node.param`: default must be a scalar or vector value"},
      {R"({"id": 5, "param": "graph", "value": 3})", "`graph.node.param`: `graph` is a graph name"},
      {R"({"id": 5, "param": "missing", "value": 3})", "`graph.node.param`: the graph has no input `missing`"},
      {R"({"id": 9, "param": "opacity", "value": 1})", "`graph.node.param`: no node 9"},
  };
  const PackageDocument before = s.package.document;
  for (const auto& [text, want] : refused) EXPECT_EQ(run(s, handle_node_param, text), want) << text;
  // Changing the name alone is not enough to reach this error: "Other" is not in the document
  // either, yet the table above was still told that the graph has no such input. The node's
  // `instance` has to be reset as well.
  Node& instance = *s.package.document.graphs[0].find_node(5);
  instance.params.insert_or_assign("graph", Value::of_text("Gone"));
  instance.instance.reset();
  EXPECT_EQ(run(s, handle_node_param, R"({"id": 5, "param": "amount", "value": 1})"),
            "`graph.node.param`: the instanced graph is missing");
}

TEST(NodeEdits, ParameterValuesHoldingBrokenGraphsAreRefused) {
  Session s = new_session();
  // Becomes node 6, the id used in the arguments below. It is added before the copy is taken, so
  // the comparison at the end sees only the refused edit.
  ASSERT_TRUE(s.package.document.graphs[0].add_node("fx_map", {0, 0}));
  const PackageDocument before = s.package.document;
  // Two pattern nodes that are each other's child.
  const std::string ring =
      R"({"id": 6, "param": "pattern", "value": {"t": "patternGraph", "v": {"nodes": [)"
      R"({"id": 1, "kind": "passthrough", "children": [2], "parameters": {}, "position": [0, 0]},)"
      R"({"id": 2, "kind": "passthrough", "children": [1], "parameters": {}, "position": [0, 0]}], "root": 1}}})";
  const std::string reply = run(s, handle_node_param, ring);
  EXPECT_TRUE(reply.starts_with("`graph.node.param`: ")) << reply;
  // Looks for one word of the reason rather than the whole message, so the wording may change as
  // long as the cycle is still named.
  EXPECT_NE(reply.find("cycle"), std::string::npos) << reply;
  EXPECT_EQ(s.package.document, before);
}

TEST(NodeEdits, MergedParameterEditsMakeOneStep) {
  Session s = new_session();
  ASSERT_EQ(run(s, handle_node_param, R"({"param": "opacity", "value": 0.1, "merge": true})"), "null");
  ASSERT_EQ(run(s, handle_node_param, R"({"param": "opacity", "value": 0.2, "merge": true})"), "null");
  EXPECT_EQ(s.package.history.undo.size(), 1u);
  // Merging is tied to the parameter: a different one opens a new step even though `merge` is set.
  ASSERT_EQ(run(s, handle_node_param, R"({"param": "mode", "value": 3, "merge": true})"), "null");
  EXPECT_EQ(s.package.history.undo.size(), 2u);
  // Ends the open group, as releasing a slider would, so the next edit starts a step of its own.
  s.finish_edit_gesture();
  ASSERT_EQ(run(s, handle_node_param, R"({"param": "mode", "value": 4})"), "null");
  EXPECT_EQ(s.package.history.undo.size(), 3u);
  ASSERT_TRUE(s.undo_active());
  ASSERT_TRUE(s.undo_active());
  ASSERT_TRUE(s.undo_active());
  // Three undos cover four edits, which proves that the first undo step holds both opacity
  // changes.
  EXPECT_EQ(s.package.document, initial());
}

// Plants `start` directly in node 1, applies one call and returns a copy of the result, since the
// session ends with this function. A refusal is reported as a failure and the unchanged parameters
// are returned.
BaseParameters base_after(std::string_view arguments, BaseParameters start = {}) {
  Session s = new_session();
  s.package.document.graphs[0].find_node(1)->base = std::move(start);
  auto r = handle_node_base(s, *parse_json(arguments));
  EXPECT_TRUE(r) << arguments << ": " << (r ? "" : r.error().text());
  return node(s, 1).base;
}

TEST(NodeEdits, BaseParameterOneAtATime) {
  // Sizes are clamped to the range -12 to 13, not refused, unlike the format and tiling values in
  // the table below.
  EXPECT_EQ(base_after(R"({"param": "outputsize", "value": [20, -20]})").size, (Int2{13, -12}));
  EXPECT_EQ(base_after(R"({"param": "format", "value": 2})").format, OutputFormat::F16);
  EXPECT_EQ(base_after(R"({"param": "format", "value": 2})").formatMode, Inheritance::RelativeToInput)
      << "an inherited format keeps counting as relative to the input";
  // Tiling is given as a number from 0 to 3, and 2 sets just the second of the two flags.
  EXPECT_EQ(base_after(R"({"param": "tiling", "value": 2})").tiling, (std::array<bool, 2>{false, true}));
  EXPECT_EQ(base_after(R"({"param": "pixelsize", "value": [2, 0.5]})").pixelSize, (Float2{2, 0.5f}));
  EXPECT_EQ(base_after(R"({"param": "outputsize", "inheritance": "absolute"})").sizeMode, SizeMode::Absolute);
  const BaseParameters inherited_format = base_after(R"({"param": "format", "inheritance": "relativeToParent"})");
  // Giving only an inheritance changes the mode and leaves the value at its default.
  EXPECT_EQ(inherited_format.format, OutputFormat::U16);
  EXPECT_EQ(inherited_format.formatMode, Inheritance::RelativeToParent);

  BaseParameters with_function;
  // A function on the seed shows the difference between the two edits below: changing the mode
  // keeps it, while storing a value removes it and leaves the mode as it was.
  with_function.functions.insert_or_assign(BaseParameter::RandomSeed, FunctionGraph::from_constant(Value::of_int(1)));
  const BaseParameters mode_only = base_after(R"({"param": "randomseed", "inheritance": "absolute"})", with_function);
  EXPECT_EQ(mode_only.seedMode, Inheritance::Absolute);
  EXPECT_TRUE(mode_only.functions.contains(BaseParameter::RandomSeed));
  const BaseParameters valued = base_after(R"({"param": "randomseed", "value": 7})", with_function);
  EXPECT_EQ(valued.seed, 7);
  EXPECT_EQ(valued.seedMode, Inheritance::RelativeToInput);
  EXPECT_FALSE(valued.functions.contains(BaseParameter::RandomSeed));

  Session s = new_session();
  const std::pair<const char*, const char*> refused[] = {
      {R"({"param": "Format"})", "`graph.node.base`: unknown base parameter"},
      {R"({"param": "format", "value": 4})", "`graph.node.base`: Output format must be between 0 and 3"},
      {R"({"param": "pixelsize", "value": [0, 1]})",
       "`graph.node.base`: Pixel size components must be finite and between 0 and 8192, excluding zero"},
      {R"({"param": "tiling", "value": 4})", "`graph.node.base`: Tiling mode is outside its supported range"},
      {R"({"param": "outputsize", "value": "big"})", "`graph.node.base`: incorrect base parameter type"},
      {R"({"param": "tiling", "inheritance": "parent"})",
       "`graph.node.base`: invalid inheritance: unknown variant `parent`, expected one of `absolute`, "
       "`relativeToInput`, `relativeToParent`"},
      {R"({"id": 8, "param": "tiling"})", "`graph.node.base`: no node 8"},
  };
  for (const auto& [text, want] : refused) EXPECT_EQ(run(s, handle_node_base, text), want) << text;
  EXPECT_EQ(s.package.document, initial());

  ASSERT_EQ(run(s, handle_node_base, R"({"param": "tiling"})"), "null");
  EXPECT_EQ(s.package.history.undo.back().label, "Set base parameter") << "nothing to change still makes a step";
  // This form merges by node and parameter without a `merge` argument, so the second tiling call
  // joins the first, and the format call after it opens a new step.
  ASSERT_EQ(run(s, handle_node_base, R"({"param": "tiling", "value": 1})"), "null");
  EXPECT_EQ(s.package.history.undo.size(), 1u) << "same node and parameter merge";
  ASSERT_EQ(run(s, handle_node_base, R"({"param": "format", "value": 1})"), "null");
  EXPECT_EQ(s.package.history.undo.size(), 2u);

  // A package keeps no base parameters for an output: both forms refuse.
  const NodeId out = *s.package.document.graphs[0].add_node("output", {0, 0});
  const PackageDocument before = s.package.document;
  // The one-parameter form and the several-field form are both tried, since each could reach the
  // output node by its own path.
  for (const std::string& text : {R"({"param": "randomseed", "value": 9, "id": )" + std::to_string(out) + "}",
                                 R"({"seed": 9, "id": )" + std::to_string(out) + "}"})
    EXPECT_EQ(run(s, handle_node_base, text), "`graph.node.base`: an Output node takes its base parameters from its input")
        << text;
  EXPECT_EQ(s.package.document, before);
}

TEST(NodeEdits, BaseParametersSeveralAtOnce) {
  // Numeric seeds are fitted to the range 0 to 2147483647: -5 becomes 0, 1e12 becomes the maximum
  // and 2.5 rounds to 3. A seed given as text is ignored without an error.
  EXPECT_EQ(base_after(R"({"seed": -5})").seed, 0);
  EXPECT_EQ(base_after(R"({"seed": 1e12})").seed, 2147483647);
  EXPECT_EQ(base_after(R"({"seed": 2.5})").seed, 3);
  EXPECT_EQ(base_after(R"({"seed": "7"})"), BaseParameters{});
  // A missing size component counts as 0, and so does a fractional one: 10.5 is not rounded here,
  // although a fractional seed is. Whole numbers are clamped as in the single form.
  EXPECT_EQ(base_after(R"({"size": [10]})").size, (Int2{10, 0}));
  EXPECT_EQ(base_after(R"({"size": [10.5, 3]})").size, (Int2{0, 3}));
  EXPECT_EQ(base_after(R"({"size": [99, -99]})").size, (Int2{13, -12}));
  const BaseParameters tiled = base_after(R"({"tiling": true, "tilingMode": "relativeToParent"})");
  EXPECT_EQ(tiled.tiling, (std::array<bool, 2>{true, true}));
  EXPECT_EQ(tiled.tilingMode, Inheritance::RelativeToParent);
  // Giving a value without a mode makes the mode absolute, whereas the one-parameter form leaves
  // the inheritance alone.
  EXPECT_EQ(base_after(R"({"tiling": [false, true]})").tilingMode, Inheritance::Absolute);
  // Formats are named in lower case here rather than numbered; "F16" is refused below for its
  // capital.
  const BaseParameters formatted = base_after(R"({"format": "f32", "sizeMode": "absolute", "pixelRatio": 1})");
  EXPECT_EQ(formatted.format, OutputFormat::F32);
  EXPECT_EQ(formatted.formatMode, Inheritance::Absolute);
  EXPECT_EQ(formatted.sizeMode, SizeMode::Absolute);
  EXPECT_EQ(formatted.pixelRatio, 1);
  EXPECT_EQ(formatted.pixelRatioMode, Inheritance::Absolute);

  Session s = new_session();
  // Wrong types are refused here for most fields instead of being ignored. The last row pairs a
  // valid seed with a bad tiling mode: the seed must not be kept, because the call applies as a
  // whole or not at all.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"sizeMode": "big"})", "`graph.node.base`: unknown sizeMode `big`"},
      {R"({"format": "F16"})", "`graph.node.base`: unknown format `F16`"},
      {R"({"pixelRatio": 2})", "`graph.node.base`: pixelRatio must be 0 or 1"},
      {R"({"pixelRatio": 0.5})", "`graph.node.base`: invalid type: floating point `0.5`, expected i32"},
      {R"({"tiling": [true]})", "`graph.node.base`: invalid length 1, expected an array of length 2"},
      {R"({"tiling": "yes"})", "`graph.node.base`: invalid type: string \"yes\", expected an array of length 2"},
      {R"({"seed": 1, "tilingMode": 3})",
       "`graph.node.base`: invalid type: integer `3`, expected string or map"},
  };
  for (const auto& [text, want] : refused) EXPECT_EQ(run(s, handle_node_base, text), want) << text;
  EXPECT_EQ(s.package.document, initial());
  EXPECT_TRUE(s.package.history.undo.empty());

  ASSERT_EQ(run(s, handle_node_base, R"({"seed": 4})"), "null");
  ASSERT_EQ(run(s, handle_node_base, R"({"format": "u8"})"), "null");
  // The two calls touch different fields and still share a step, unlike the one-parameter form,
  // where the parameter is part of what must agree.
  EXPECT_EQ(s.package.history.undo.size(), 1u) << "the several-field form merges per node";
  EXPECT_EQ(s.package.history.undo.back().label, "Set base parameters");
}

}  // namespace node_edits_test
}  // namespace olv

namespace olv {
namespace node_edits_test {

TEST(NodeEdits, WrongTypedArgumentsChangeNothing) {
  // Every handler is combined with every argument text, 5 by 8, so most texts also reach handlers
  // they were not written for.
  const Handler handlers[] = {handle_node_move, handle_node_rename, handle_node_disable, handle_node_param,
                              handle_node_base};
  const char* arguments[] = {
      "null", "[]", "7", R"("x")",
      R"({"ids": "x", "id": "y", "by": {}, "to": null, "label": [], "param": 1, "value": {}, "disabled": 0})",
      R"({"ids": [{}], "id": -1, "by": ["1", 2], "param": "opacity", "value": [[]], "inheritance": 3})",
      R"({"id": 1e300, "param": "tiling", "value": "x", "size": {}, "seed": [], "tiling": 3, "pixelRatio": "1"})",
      R"({"param": "format", "inheritance": {"absolute": 1}, "sizeMode": 1, "format": [], "tilingMode": []})",
  };
  for (Handler h : handlers) {
    for (const char* text : arguments) {
      Session s = new_session();
      const PackageDocument before = s.package.document;
      auto r = h(s, *parse_json(text));
      // Success is allowed, because some handlers ignore a field of the wrong type. The rule
      // tested is that an error leaves the document and the undo history as they were; reaching
      // the end also shows that no combination crashes.
      if (!r) {
        EXPECT_EQ(s.package.document, before) << text << ": " << r.error().text();
        EXPECT_TRUE(s.package.history.undo.empty()) << text;
      }
    }
  }
}

}  // namespace node_edits_test
}  // namespace olv

namespace olv {
namespace node_edits_test {

// Goes through execute_command by command id, so the availability check runs before the handler,
// unlike in `run`.
std::string execute(Session& s, std::string_view id, std::string_view arguments) {
  auto r = s.execute_command(id, *parse_json(arguments));
  return r ? json_text(*r) : r.error().text();
}

TEST(NodeEdits, ThroughTheDispatcher) {
  Session s = new_session();
  // A slider drag: merged calls make one step until a call without "merge".
  for (const char* v : {"0.1", "0.2", "0.3"})
    ASSERT_EQ(execute(s, "graph.node.param", std::string(R"({"param": "opacity", "merge": true, "value": )") + v + "}"), "null");
  // Three drag values make one step. The call without `merge` adds a second, and the one with
  // `merge` set to 1 a third, because only a real true merges.
  EXPECT_EQ(s.package.history.undo.size(), 1u);
  ASSERT_EQ(execute(s, "graph.node.param", R"({"param": "opacity", "value": 0.4})"), "null");
  ASSERT_EQ(execute(s, "graph.node.param", R"({"param": "opacity", "value": 0.5, "merge": 1})"), "null");
  EXPECT_EQ(s.package.history.undo.size(), 3u);
  // Moves never merge.
  ASSERT_EQ(execute(s, "graph.node.move", R"({"by": [1, 0], "merge": true})"), "null");
  ASSERT_EQ(execute(s, "graph.node.move", R"({"by": [1, 0], "merge": true})"), "null");
  EXPECT_EQ(s.package.history.undo.size(), 5u);
  // With nothing selected the dispatcher refuses a move even though ids are given, so the handler
  // does not get to read them. The base command is available in the same state and works on the
  // node named by id.
  s.package.selection.clear();
  EXPECT_EQ(execute(s, "graph.node.move", R"({"ids": [1], "by": [1, 0]})"),
            "`graph.node.move` is not available: no node is selected");
  EXPECT_EQ(execute(s, "graph.node.base", R"({"id": 2, "param": "tiling", "value": 3})"), "null");
}

}  // namespace node_edits_test
}  // namespace olv

namespace olv {
namespace node_edits_test {

// Edits that continue the open undo group change the package in place; a
// failure among them still changes nothing, and the group undoes as one.
TEST(NodeEdits, MergedEditsInPlace) {
  Session s = new_session();
  const PackageDocument before = s.package.document;
  // Both calls pass the same key, so the second joins the step opened by the first, and one undo
  // later takes back 0.2 and 0.1 together.
  ASSERT_TRUE(transact_set_parameter(s, 1, "opacity", Value::of_float(0.1f), "k"));
  ASSERT_TRUE(transact_set_parameter(s, 1, "opacity", Value::of_float(0.2f), "k"));
  EXPECT_EQ(s.package.history.undo.size(), 1u);
  // The copy holds the state after the second edit. The failing call uses the same key, so it
  // would continue the open group; it must neither alter the document nor add or drop a step.
  const PackageDocument second = s.package.document;
  auto missing = transact_set_parameter(s, 99, "opacity", Value::of_float(0.3f), "k");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "no node 99");
  EXPECT_EQ(s.package.document, second);
  EXPECT_EQ(s.package.history.undo.size(), 1u);
  ASSERT_TRUE(s.undo_active());
  // Undo goes back to before the first merged edit, not to the value 0.1 in between, and redo
  // returns to 0.2 at once.
  EXPECT_EQ(s.package.document, before);
  ASSERT_TRUE(s.redo_active());
  EXPECT_EQ(s.package.document, second);

  // Inside a compound step the merged edits are abandoned with it.
  s.open_compound_step("Drag");
  ASSERT_EQ(run(s, handle_node_base, R"({"seed": 5})"), "null");
  ASSERT_EQ(run(s, handle_node_base, R"({"seed": 6})"), "null");
  // Edits inside an open compound step show in the document immediately; abandoning the step then
  // has to restore the state from before it was opened.
  EXPECT_EQ(node(s, 1).base.seed, 6);
  s.abandon_compound_step();
  EXPECT_EQ(s.package.document, second);
}

}  // namespace node_edits_test
}  // namespace olv
