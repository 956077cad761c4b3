/*
 * Sends JSON edits to the function graphs and FX-Map patterns embedded in a package, then checks
 * the reply, the changed nodes and the undo history. Every test starts from session(), whose fixed
 * node ids the commands use. Successful commands build on one another within a test, while
 * refusal() compares the document and the number of undo steps before and after a command that
 * must fail. The last test feeds random edits through the same handlers and checks that refused
 * ones change nothing and that the pattern stays valid.
 */
#include "engine/commands/function_edit_commands.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "engine/canvas.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace function_edits_test {

// Graph 0 ("material"): 1 pixel_processor, 2 fx_map (a pattern of one
// paramset), 3 blur. Graph 1 ("fn"): a function graph whose body is
// 1 const_float1, 2 const_float1, 3 add(1, 2), output 3.
Session session() {
  // Node ids start at 1 and follow the order of the calls below, so adding a node in the middle
  // would shift the ids that the tests write out as numbers.
  PackageDocument doc("p");
  Graph material("material");
  (void)material.add_node("pixel_processor", {0, 0});
  (void)material.add_node("fx_map", {100, 0});
  // The pattern's single node has id 1 inside the pattern. That numbering is separate from the
  // material graph's, where the FX-Map itself is node 2.
  material.find_node(2)->params.insert_or_assign("pattern",
                                                 Value::of_pattern_graph(PatternGraph::single(PatternNodeKind::Paramset)));
  (void)material.add_node("blur", {200, 0});
  doc.graphs.push_back(std::move(material));
  Graph fn("fn");
  FunctionGraph body;
  body.add_node("const_float1", {}, Value::of_float(1));
  body.add_node("const_float1", {}, Value::of_float(2));
  // These are node ids, not positions: the add node reads the two constants above.
  const std::uint32_t ab[] = {1, 2};
  body.add_node("add", ab, std::nullopt);
  body.output = 3;
  fn.function = std::move(body);
  doc.graphs.push_back(std::move(fn));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

using test::args;

// The reference points into the live document, so the tests call this again after each command
// instead of keeping the result.
const FunctionGraph& body(const Session& s) { return *std::as_const(s.package.document).graphs[1].function; }
// Needs node 2 to carry a `pattern` parameter, which session() sets.
const PatternGraph& pattern(const Session& s) {
  return *std::as_const(s.package.document).graphs[0].find_node(2)->params.at("pattern").as_pattern_graph();
}

// Gives the reply as JSON text or the error text, so that one comparison handles both outcomes.
std::string text(const std::expected<Json, EngineError>& r) { return r ? json_text(*r) : r.error().text(); }

// Runs a command that must fail, and checks that it left the package alone.
std::string refusal(Session& s, std::expected<Json, EngineError> (*handler)(Session&, const Json&), std::string_view a) {
  // Copies the whole document first, because a handler that applies half of an edit before failing
  // would otherwise go unnoticed. An unexpected success returns "ok", so the caller's comparison
  // of the message fails as well.
  const PackageDocument before = s.package.document;
  const std::size_t steps = s.package.history.undo.size();
  auto r = handler(s, args(a));
  EXPECT_FALSE(r) << a;
  EXPECT_EQ(s.package.document, before) << a;
  EXPECT_EQ(s.package.history.undo.size(), steps) << a;
  return r ? std::string("ok") : r.error().text();
}

TEST(FunctionEditCommand, EditsTheTargetGraphAsUndoSteps) {
  Session s = session();
  // Edits that name no target go to the active graph's function, so graph 1 has to be active.
  s.package.active_graph = 1;
  // The final true snaps the position to a grid of 32, with halves going away from zero: 16 / 32
  // is 0.5 and becomes 32, and -16 becomes -32. The new id is 4 because the body already has nodes
  // 1 to 3.
  EXPECT_EQ(text(handle_graph_function_edit(s, args(R"({"edit": ["add", "mul", [16, -16], true]})"))), R"({"id":4})");
  const FunctionNode& added = body(s).nodes.back();
  EXPECT_EQ(added.op, "mul");
  EXPECT_EQ(added.pos, (Float2{32, -32}));
  // Both input slots exist from the start, unconnected, so a later connect can fill either one.
  EXPECT_EQ(added.inputs.size(), 2u);
  EXPECT_EQ(added.value, std::nullopt);
  EXPECT_EQ(text(handle_graph_function_edit(s, args(R"({"edit": ["add", "get_float1", [15.9, 0], true]})"))), R"({"id":5})");
  // 15.9 / 32 is just under one half, so it snaps to 0.
  EXPECT_EQ(body(s).nodes.back().pos, (Float2{0, 0}));
  EXPECT_EQ(body(s).nodes.back().value, Value::of_text(""));
  // Without the flag there is no snapping, but the coordinate is still limited, here from 1e9 to
  // 10000000.
  EXPECT_EQ(text(handle_graph_function_edit(s, args(R"({"edit": ["add", "passthrough", [1e9, 0]]})"))), R"({"id":6})");
  EXPECT_EQ(body(s).nodes.back().pos, (Float2{10000000, 0}));

  // An edit can be an object with named fields or an array in a fixed order.
  EXPECT_EQ(text(handle_graph_function_edit(s, args(R"({"edit": {"action": "connect", "from": 3, "to": 4, "input": 1}})"))),
            "null");
  // nodes[3] is the node with id 4. Inputs count from 0, so input 1 is the second slot and the
  // first stays empty.
  EXPECT_EQ(body(s).nodes[3].inputs, (std::vector<std::optional<std::uint32_t>>{std::nullopt, 3}));
  EXPECT_EQ(text(handle_graph_function_edit(s, args(R"({"edit": ["move", [4, 4, 1], [1.5, 2]]})"))), "null");
  // The move is an offset, and an id listed twice moves only once: 32 + 1.5 gives 33.5 and -32 + 2
  // gives -30.
  EXPECT_EQ(body(s).nodes[3].pos, (Float2{33.5f, -30}));
  EXPECT_EQ(text(handle_graph_function_edit(s, args(R"({"edit": ["output", 4]})"))), "null");
  EXPECT_EQ(body(s).output, 4u);
  // Three adds, one connect, one move and one output make six steps, each command its own.
  EXPECT_EQ(s.package.history.undo.size(), 6u);
  EXPECT_EQ(s.package.history.undo.back().label, "Edit Function Graph");
  EXPECT_TRUE(s.package.modified);
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(body(s).output, 3u);

  // An empty move still records one step.
  EXPECT_EQ(text(handle_graph_function_edit(s, args(R"({"edit": ["move", [], [1, 1]]})"))), "null");
  // The undo above took the count from 6 to 5, so 6 again means that the empty move added one.
  EXPECT_EQ(s.package.history.undo.size(), 6u);
}

TEST(FunctionEditCommand, RefusedEditsChangeNothing) {
  Session s = session();
  s.package.active_graph = 1;
  // In the first move, node 1 exists and 9 does not; refusal() makes sure node 1 has not moved
  // either. A null `edit` reads like a missing one, but a null `target` is an error, although
  // leaving the target out is allowed.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"edit": ["add", "smoothstep", [0, 0]]})",
       "`graph.function.edit`: this operation is not available in the target function graph"},
      {R"({"edit": ["move", [1, 9], [0, 0]]})", "`graph.function.edit`: no function node 9"},
      {R"({"edit": ["connect", 1, 1, 0]})", "`graph.function.edit`: invalid function source"},
      {R"({"edit": ["connect", 8, 3, 0]})", "`graph.function.edit`: invalid function source"},
      {R"({"edit": ["connect", 1, 8, 0]})", "`graph.function.edit`: missing function destination"},
      {R"({"edit": ["connect", 1, 3, 2]})", "`graph.function.edit`: invalid function input"},
      {R"({"edit": ["connect", 1, 2, 0]})", "`graph.function.edit`: invalid function input"},  // a constant
      {R"({"edit": ["value", 3, {"t": "float", "v": 2}]})", "`graph.function.edit`: the operation has no editable value"},
      {R"({"edit": ["value", 9, {"t": "float", "v": 2}]})", "`graph.function.edit`: missing function node"},
      {R"({"edit": ["output", 9]})", "`graph.function.edit`: missing output node"},
      {R"({"edit": {"action": "jump"}})", "`graph.function.edit`: unknown variant `jump`, expected one of `add`, `move`, `connect`, `value`, `output`"},
      {R"({})", R"(`graph.function.edit`: `edit` is required: {"action": add|move|connect|value|output, ...} or [action, ...])"},
      {R"({"edit": null})", R"(`graph.function.edit`: `edit` is required: {"action": add|move|connect|value|output, ...} or [action, ...])"},
      {R"({"target": null, "edit": ["output", 1]})", "`graph.function.edit`: invalid type: null, expected internally tagged enum FunctionGraphTarget"},
  };
  for (const auto& [a, want] : cases) EXPECT_EQ(refusal(s, handle_graph_function_edit, a), want) << a;
}

TEST(FunctionEditCommand, ConnectThatClosesALoopIsRefused) {
  Session s = session();
  s.package.active_graph = 1;
  ASSERT_TRUE(handle_graph_function_edit(s, args(R"({"edit": ["add", "neg", [0, 0]]})")));  // 4
  // Node 4 now reads node 3, so letting 3 read 4 would close the loop 3, 4, 3.
  ASSERT_TRUE(handle_graph_function_edit(s, args(R"({"edit": ["connect", 3, 4, 0]})")));
  EXPECT_EQ(refusal(s, handle_graph_function_edit, R"({"edit": ["connect", 4, 3, 0]})"),
            "`graph.function.edit`: function cycle at node 3");
}

TEST(FunctionEditCommand, TargetsAndOutputTypes) {
  Session s = session();
  // The material graph is active here and has no function body of its own, so an edit without a
  // target has nowhere to go.
  EXPECT_EQ(refusal(s, handle_graph_function_edit, R"({"edit": ["output", 1]})"),
            "`graph.function.edit`: no Function Graph is open");
  // Node 3 exists, but its intensity is not driven by a function, which is a different error from
  // the missing node below.
  EXPECT_EQ(refusal(s, handle_graph_function_edit,
                    R"({"target": {"kind": "dynamic", "node": 3, "parameter": "intensity"}, "edit": ["output", 1]})"),
            "`graph.function.edit`: missing parameter function");
  EXPECT_EQ(refusal(s, handle_graph_function_edit,
                    R"({"target": {"kind": "base", "node": 9, "parameter": "tiling"}, "edit": ["output", 1]})"),
            "no node 9");

  // The pixel processor's per-pixel function returns Float4 in colour mode.
  const char* pp = R"({"target": {"kind": "parameter", "node": 1, "parameter": "function"}, "edit": )";
  // The prefix leaves the outer object open. This lambda adds the closing brace; the refusal()
  // calls below put it into their own text.
  auto edit = [&](std::string e) { return handle_graph_function_edit(s, args(pp + e + "}")); };
  // Ids are counted per function graph, so the first node here is 1 whatever the body in graph 1
  // holds.
  EXPECT_EQ(text(edit(R"(["add", "const_float1", [0, 0]])")), R"({"id":1})");
  EXPECT_EQ(refusal(s, handle_graph_function_edit, pp + std::string(R"(["output", 1]})")),
            "`graph.function.edit`: Output node returns Float; expected Float4");
  // A passthrough can be added like other nodes but never chosen as output, whatever the expected
  // type.
  EXPECT_EQ(text(edit(R"(["add", "passthrough", [0, 0]])")), R"({"id":2})");
  EXPECT_EQ(refusal(s, handle_graph_function_edit, pp + std::string(R"(["output", 2]})")),
            "`graph.function.edit`: Dot nodes cannot be function outputs");
  EXPECT_EQ(text(edit(R"(["add", "const_float4", [0, 0]])")), R"({"id":3})");
  EXPECT_EQ(text(edit(R"(["output", 3])")), "null");
  // In grey mode the same function must return a Float.
  s.package.document.graphs[0].find_node(1)->params.insert_or_assign("color_mode", Value::of_bool(false));
  EXPECT_EQ(text(edit(R"(["output", 1])")), "null");

  const Graph& g = s.package.document.graphs[0];
  using T = FunctionGraphTarget;
  // Turns a missing type into "any". Having no expected type means the output is unrestricted; it
  // is not an error.
  auto expected = [&](T t) {
    auto e = expected_function_output_type(g, t);
    return e ? std::string(e->name()) : std::string("any");
  };
  EXPECT_EQ(expected(T{T::Graph{}}), "any");
  EXPECT_EQ(expected(T{T::Base{3, BaseParameter::OutputSize}}), "Integer2");
  EXPECT_EQ(expected(T{T::Base{3, BaseParameter::PixelSize}}), "Float2");
  EXPECT_EQ(expected(T{T::Base{3, BaseParameter::Tiling}}), "Integer");
  EXPECT_EQ(expected(T{T::Dynamic{3, "intensity"}}), "Float");
  // Unknown parameters and unknown nodes both give no restriction, so this function cannot be used
  // to check that a target exists.
  EXPECT_EQ(expected(T{T::Dynamic{3, "nothing"}}), "any");
  EXPECT_EQ(expected(T{T::Dynamic{9, "intensity"}}), "any");
  EXPECT_EQ(expected(T{T::Parameter{3, "function"}}), "any");
  EXPECT_EQ(expected(T{T::Pattern{2, 1, "patternsize"}}), "Float2");
  EXPECT_EQ(expected(T{T::Pattern{2, 1, "imagepremul"}}), "Boolean");
  EXPECT_EQ(expected(T{T::Pattern{2, 5, "patternsize"}}), "any");
  Graph with_instance("i");
  const NodeId inst = *with_instance.add_node("graph_instance", {0, 0});
  GraphInstance gi;
  // An instance's parameter types come from its input ports. The code 3 on the second port yields
  // no output type, so that parameter is left unrestricted.
  gi.inputs = {GraphPort{"tint", TypeCode::Float3}, GraphPort{"odd", 3}};
  with_instance.find_node(inst)->instance = gi;
  EXPECT_EQ(expected_function_output_type(with_instance, T{T::Dynamic{inst, "tint"}})->name(), "Float3");
  EXPECT_EQ(expected_function_output_type(with_instance, T{T::Dynamic{inst, "odd"}}), std::nullopt);
  const NodeId value = *with_instance.add_node("input_value", {0, 0});
  // The type follows the value currently stored: an Int3 default asks for a function that returns
  // Integer3.
  with_instance.find_node(value)->params.insert_or_assign("default", Value::of_int3({1, 2, 3}));
  EXPECT_EQ(expected_function_output_type(with_instance, T{T::Dynamic{value, "default"}})->name(), "Integer3");
}

TEST(FunctionEditCommand, MergedValueEditsMakeOneStep) {
  Session s = session();
  s.package.active_graph = 1;
  // The ASSERT inside needs a lambda that returns nothing, and a failure leaves only the lambda.
  // The values used below are exact in both float and the six decimals of to_string, so they can
  // be compared for equality.
  auto value = [&](int node, float v, bool merge) {
    const std::string a = "{\"edit\": [\"value\", " + std::to_string(node) + ", {\"t\": \"float\", \"v\": " +
                          std::to_string(v) + "}], \"merge\": " + (merge ? "true" : "false") + "}";
    ASSERT_TRUE(handle_graph_function_edit(s, args(a))) << a;
  };
  value(1, 0.25f, true);
  value(1, 0.5f, true);
  EXPECT_EQ(s.package.history.undo.size(), 1u);
  // The merged step holds the latest value, and 0.25 is no longer a separate point in the history.
  EXPECT_EQ(body(s).nodes[0].value, Value::of_float(0.5f));
  value(2, 0.5f, true);  // another node: a new step
  EXPECT_EQ(s.package.history.undo.size(), 2u);
  // merge on a move passes no key and closes the group.
  ASSERT_TRUE(handle_graph_function_edit(s, args(R"({"edit": ["move", [1], [1, 1]], "merge": true})")));
  // The same node as the last value edit, but the move in between ended the group, so this is step
  // four: node 1, node 2, the move and this one.
  value(2, 0.75f, true);
  EXPECT_EQ(s.package.history.undo.size(), 4u);
  value(2, 1.0f, false);
  EXPECT_EQ(s.package.history.undo.size(), 5u);
  // The first undo takes node 2 from 1.0 back to 0.75, the second from 0.75 to 0.5. The move
  // before them is not touched.
  ASSERT_TRUE(s.undo_active());
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(body(s).nodes[1].value, Value::of_float(0.5f));
}

TEST(PatternEditCommands, EditAndReplaceTheFxMapPattern) {
  Session s = session();
  // The outer id names the FX-Map node; the reply is the id of the new pattern node, and both
  // happen to be 2. Snapping works as for functions: 47 / 32 is about 1.47 and gives 32, and -16
  // gives -32.
  EXPECT_EQ(text(handle_graph_pattern_edit(s, args(R"({"id": 2, "edit": ["add", "markov2", [47, -16], true]})"))),
            R"({"id":2})");
  EXPECT_EQ(pattern(s).nodes.back().position, (Float2{32, -32}));
  // The order is parent, slot, child: node 2 becomes the child in slot 3 of node 1.
  ASSERT_TRUE(handle_graph_pattern_edit(s, args(R"({"id": 2, "edit": ["connect", 1, 3, 2]})")));
  EXPECT_EQ(pattern(s).nodes[0].children[3], 2u);
  EXPECT_EQ(s.package.history.undo.back().label, "Edit FX-Map graph");

  auto scale = [&](std::uint32_t node, const char* parameter, bool merge) {
    const std::string a = "{\"id\": 2, \"merge\": " + std::string(merge ? "true" : "false") +
                          ", \"edit\": [\"value\", " + std::to_string(node) + ", \"" + parameter +
                          "\", {\"t\": \"float\", \"v\": 0.5}]}";
    auto r = handle_graph_pattern_edit(s, args(a));
    EXPECT_TRUE(r) << text(r);
  };
  // Counted from here because the add and connect above have already recorded steps.
  const std::size_t before = s.package.history.undo.size();
  // Merging goes by node and parameter together, so repeating the same pair extends the step.
  scale(1, "patternsuppl", true);
  scale(1, "patternsuppl", true);
  EXPECT_EQ(s.package.history.undo.size(), before + 1);
  scale(1, "patternrotation", true);  // another parameter: a new step
  EXPECT_EQ(s.package.history.undo.size(), before + 2);
  // A null value removes the parameter from the node instead of storing a null.
  ASSERT_TRUE(handle_graph_pattern_edit(s, args(R"({"id": 2, "edit": ["value", 1, "patternsuppl", null]})")));
  EXPECT_FALSE(pattern(s).nodes[0].parameters.contains("patternsuppl"));

  // These build on the pattern as edited so far. The cycle case works because node 1 already has
  // node 2 as a child. An id must be written as a whole number, so 2.0 is refused although its
  // value is 2.
  for (auto [a, want] : std::initializer_list<std::pair<const char*, const char*>>{
           {R"({"id": 2.0, "edit": ["root", 1]})", "`graph.pattern.edit`: id is required"},
           {R"({"id": -2, "edit": ["root", 1]})", "`graph.pattern.edit`: id is required"},
           {R"({"id": 9, "edit": ["root", 1]})", "no node 9"},
           {R"({"id": 3, "edit": ["root", 1]})", "`graph.pattern.edit`: the node is not an FX-Map"},
           {R"({"id": 2, "edit": ["root", 7]})", "`graph.pattern.edit`: missing root node"},
           {R"({"id": 2, "edit": ["value", 1, "nope", null]})", "`graph.pattern.edit`: unknown FX-Map parameter"},
           {R"({"id": 2, "edit": ["connect", 2, 0, 1]})", "`graph.pattern.edit`: pattern cycle at node 1"},
           {R"({"id": 2})", "`graph.pattern.edit`: invalid type: null, expected internally tagged enum PatternEdit"},
       })
    EXPECT_EQ(refusal(s, handle_graph_pattern_edit, a), want) << a;

  // Replaces the whole pattern. An empty one without a root is allowed, while a root that names no
  // node is refused below.
  EXPECT_EQ(text(handle_graph_pattern_set(s, args(R"({"id": 2, "pattern": {"nodes": [], "root": null}})"))), "{}");
  EXPECT_TRUE(pattern(s).nodes.empty());
  for (auto [a, want] : std::initializer_list<std::pair<const char*, const char*>>{
           {R"({"id": 5.0, "pattern": {"nodes": []}})", "`graph.pattern.set`: id is required"},
           {R"({"id": 1, "pattern": {"nodes": []}})", "`graph.pattern.set`: the node is not an FX-Map"},
           {R"({"id": 2, "pattern": {"nodes": [], "root": 4}})", "`graph.pattern.set`: missing pattern root"},
       })
    EXPECT_EQ(refusal(s, handle_graph_pattern_set, a), want) << a;
  // Compares only the command name and the first letter of the message, 22 characters in all, so
  // the rest of the wording is free to change.
  EXPECT_EQ(refusal(s, handle_graph_pattern_set, R"({"id": 2})").substr(0, 22), "`graph.pattern.set`: i");
}

// Random edits, sensible and not: every refused one leaves the document as
// it was, and the graph still cooks afterwards.
TEST(EmbeddedEdits, RandomEditSequencesNeverBreakTheDocument) {
  Session s = session();
  // A fixed seed makes the generator deliver the same numbers in each run, so a failure can be
  // repeated. The tests take remainders directly, because the standard leaves the results of its
  // distributions to each library.
  std::mt19937 rng(38);
  auto pick = [&](std::initializer_list<const char*> xs) { return std::string(xs.begin()[rng() % xs.size()]); };
  // Gives -1 to 5, which covers invalid, existing and not yet existing ids. The cast comes before
  // the subtraction so that 0 - 1 is -1 and not a huge unsigned number.
  auto id = [&] { return std::to_string(static_cast<int>(rng() % 7) - 1); };
  // Each entry is valid JSON, but 1e40 is beyond the range of float and the last one is a string,
  // so the handlers also meet coordinates they cannot use.
  auto num = [&] { return pick({"0", "16", "-1e9", "2.5", "47", "-300", "1e40", "\"x\""}); };
  int accepted = 0;
  for (int i = 0; i < 400; ++i) {
    std::string a;
    const bool on_pattern = rng() % 2 == 0;
    if (on_pattern) {
      // The unknown name gets no further arguments, which makes it an array with just one element.
      const std::string edit = pick({"add", "move", "connect", "disconnect", "root", "value", "bogus"});
      // This local string hides the body() helper inside the branch.
      std::string body = "[\"" + edit + "\"";
      if (edit == "add") body += ", \"" + pick({"paramset", "markov2", "addnode", "passthrough", "x"}) + "\", [" + num() + ", " + num() + "]";
      else if (edit == "move") body += ", [" + id() + "], [" + num() + ", 1]";
      else if (edit == "connect") body += ", " + id() + ", " + id() + ", " + id();
      else if (edit == "disconnect") body += ", " + id() + ", " + pick({"null", "0", "3"});
      else if (edit == "root") body += ", " + id();
      else if (edit == "value") body += ", " + id() + ", \"" + pick({"patternsuppl", "switch", "x"}) + "\", " + pick({"null", R"({"t": "float", "v": 2})", "3"});
      body += "]";
      // Listing 2 three times sends about three in five commands to the real FX-Map. Node 1 is a
      // pixel processor, and 2.0 is not accepted as an id.
      a = "{\"id\": " + pick({"2", "2", "2", "1", "2.0"}) + ", \"merge\": " + pick({"true", "false"}) + ", \"edit\": " + body + "}";
    } else {
      const std::string edit = pick({"add", "move", "connect", "value", "output"});
      std::string body = "[\"" + edit + "\"";
      if (edit == "add") body += ", \"" + pick({"add", "neg", "const_float4", "passthrough", "nope"}) + "\", [" + num() + ", " + num() + "]";
      else if (edit == "move") body += ", [" + id() + ", " + id() + "], [" + num() + ", " + num() + "]";
      else if (edit == "connect") body += ", " + id() + ", " + id() + ", " + id();
      else if (edit == "value") body += ", " + id() + ", " + pick({R"({"t": "float", "v": 0.25})", R"({"t": "text", "v": "a"})", "7"});
      else body += ", " + id();
      body += "]";
      a = "{\"target\": " + pick({R"({"kind": "parameter", "node": 1, "parameter": "function"})", R"({"kind": "graph"})"}) +
          ", \"merge\": " + pick({"true", "false"}) + ", \"edit\": " + body + "}";
    }
    // A parse failure here means that the text built above is malformed, not that a handler is
    // wrong.
    auto parsed = parse_json(a);
    ASSERT_TRUE(parsed) << a;
    // Taken anew in each round, since accepted edits change the document for the rounds that
    // follow.
    const PackageDocument before = s.package.document;
    auto r = on_pattern ? handle_graph_pattern_edit(s, *parsed) : handle_graph_function_edit(s, *parsed);
    if (!r) {
      // Comparing the whole document also catches a refused function edit that touches the
      // pattern, or the reverse.
      EXPECT_EQ(s.package.document, before) << a << " → " << r.error().text();
    } else {
      ++accepted;
    }
    const Graph& g = std::as_const(s.package.document).graphs[0];
    // Looked up again in each round, because an edit may have replaced the stored value. The check
    // runs after function edits too, and the ASSERT stops at the first broken pattern, so the
    // message shows the command that caused it.
    const Value* p = &g.find_node(2)->params.at("pattern");
    ASSERT_TRUE(p->as_pattern_graph()->validate()) << a;
  }
  // Without this bound the test could pass with nearly every command refused and nothing really
  // edited.
  EXPECT_GT(accepted, 40);  // the sequence exercises real edits too
  s.package.active_graph = 0;
  // There is no expectation on the result; the cook only has to get through whatever pattern and
  // function the random edits left behind.
  s.cook_active_graph();
}

}  // namespace function_edits_test
}  // namespace olv
