/*
 * Runs the commands that set, bind, inspect, name and reset parameter functions by their ids, and
 * checks the reply text, the node and the undo history after them. Every test starts from a
 * freshly built session and folds a success or an error into one string, so both compare as plain
 * text. Within a test the calls build on each other: a later expectation often depends on the
 * function or value an earlier command left, so their order matters. Refused calls must leave both
 * the document and the history as they were.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"
#include "eval/tests/eval_fixtures.hpp"

namespace olv {
namespace parameter_function_commands_test {

// Graph "Main": 1 blend (opacity 0.25 of its own), 2 text (position float2),
// 3 curve, 4 graph_instance with identifier and graph values; exposed
// inputs "fade" (float) and "shift" (float2).
Session session() {
  PackageDocument doc("doc");
  Graph g = eval_test::small_graph("Main", 4);
  (void)g.add_node("blend", {0, 0});
  (void)g.add_node("text", {100, 0});
  (void)g.add_node("curve", {200, 0});
  (void)g.add_node("graph_instance", {300, 0});
  // Ids follow the order of the add_node calls and start at 1. The tests address nodes by these
  // numbers, so a node added in between would shift the later ones.
  g.find_node(1)->params.insert_or_assign("opacity", Value::of_float(0.25f));
  Node& instance = *g.find_node(4);
  instance.params.insert_or_assign("identifier", Value::of_text("inst"));
  instance.params.insert_or_assign("graph", Value::of_text("Other"));
  // The third value on the instance, and the one a whole reset must drop: three entries before,
  // two after.
  instance.params.insert_or_assign("extra", Value::of_float(2.0f));
  ExposedParameter fade;
  fade.id = "fade";
  // Differs from the blend's own 0.25, so a value taken from the exposed input could not pass for
  // the node's opacity.
  fade.default_value = Value::of_float(0.75f);
  ExposedParameter shift;
  shift.id = "shift";
  shift.default_value = Value::of_float2({0.0f, 0.0f});
  g.exposed = {fade, shift};
  // The graph is moved away here, so `g` and the `instance` reference into it must not be used
  // after this line.
  doc.graphs.push_back(std::move(g));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

using test::args;

// A command that succeeds with nothing to report gives the text "null", which is how the tests
// below assert success. An unexpected refusal shows its message in the failed comparison.
std::string run_text(Session& s, std::string_view id, std::string_view a) {
  auto r = s.execute_command(id, args(a));
  return r ? to_json_text(*r) : r.error().text();
}

// Looks in the first graph and dereferences the result unchecked, so the id must exist. The tests
// call it again after each command instead of keeping a reference across the edit.
Node& node(Session& s, NodeId id) { return *s.package.document.graphs[0].find_node(id); }
// One entry per recorded edit. The count tells a call that was accepted but changed nothing, which
// adds one, from a refused call, which adds none.
std::size_t steps(const Session& s) { return s.package.history.undo.size(); }

TEST(ParameterFunctionCommands, SetKeepsOrReplacesTheFunctionAndRecordsEveryCall) {
  Session s = session();
  // Only `param`: a constant of the current value.
  EXPECT_EQ(run_text(s, "graph.node.function", R"({"id": 1, "param": "opacity"})"),
            R"({"target":{"kind":"dynamic","node":1,"parameter":"opacity"}})");
  // No value was sent, so the constant comes from the opacity stored on the node, 0.25.
  EXPECT_EQ(node(s, 1).functions.at("opacity"), FunctionGraph::from_constant(Value::of_float(0.25f)));
  EXPECT_EQ(steps(s), 1u);
  EXPECT_EQ(s.package.history.undo.back().label, "Set parameter function");

  // Again, with a value and a non-text mode: the function stays, a step is recorded.
  EXPECT_TRUE(s.execute_command("graph.node.function", args(R"({"id": 1, "param": "opacity", "value": 0.9, "mode": 5})")));
  // Neither the 0.9 nor the mode 5 has any effect, because a function already exists and no mode
  // text asks for a new one.
  EXPECT_EQ(node(s, 1).functions.at("opacity"), FunctionGraph::from_constant(Value::of_float(0.25f)));
  EXPECT_EQ(steps(s), 2u);

  // "constant" with a value replaces it; with null it takes the evaluated value.
  EXPECT_TRUE(s.execute_command("graph.node.function", args(R"({"id": 1, "param": "opacity", "mode": "constant", "value": 0.5})")));
  EXPECT_EQ(node(s, 1).functions.at("opacity"), FunctionGraph::from_constant(Value::of_float(0.5f)));
  EXPECT_TRUE(s.execute_command("graph.node.function", args(R"({"id": 1, "param": "opacity", "mode": "constant", "value": null})")));
  // The null value takes what the current function yields, 0.5. The stored parameter is still
  // 0.25, as the check after the removal shows, so falling back to it would fail here.
  EXPECT_EQ(node(s, 1).functions.at("opacity"), FunctionGraph::from_constant(Value::of_float(0.5f)));

  EXPECT_TRUE(s.execute_command("graph.node.function", args(R"({"id": 1, "param": "opacity", "mode": "empty"})")));
  // The entry stays in the map and holds a graph without nodes, which is a different state from
  // having no function at all.
  EXPECT_EQ(node(s, 1).functions.at("opacity"), FunctionGraph());

  // A base parameter.
  EXPECT_EQ(run_text(s, "graph.node.function", R"({"id": 2, "param": "randomseed", "base": true, "value": 7})"),
            R"({"target":{"kind":"base","node":2,"parameter":"randomseed"}})");
  // Functions of base parameters live in their own map, keyed by BaseParameter instead of by name.
  // The JSON integer 7 becomes an int value, matching the type of the seed.
  EXPECT_EQ(node(s, 2).base.functions.at(BaseParameter::RandomSeed), FunctionGraph::from_constant(Value::of_int(7)));

  // Remove keeps the value; removing again still records a step.
  const std::size_t before = steps(s);
  EXPECT_EQ(run_text(s, "graph.node.function", R"({"id": 1, "param": "opacity", "remove": true})"), "null");
  EXPECT_EQ(run_text(s, "graph.node.function", R"({"id": 1, "param": "opacity", "remove": true})"), "null");
  EXPECT_FALSE(node(s, 1).functions.contains("opacity"));
  // Parameter values and functions are separate maps, so the constants 0.25 and 0.5 set above
  // never touched the stored 0.25.
  EXPECT_EQ(node(s, 1).params.at("opacity"), Value::of_float(0.25f));
  // Two removals, two steps: the second finds no function and is still recorded.
  EXPECT_EQ(steps(s), before + 2);
  EXPECT_EQ(s.package.history.undo.back().label, "Remove parameter function");
}

// One session serves the whole table, which works only because no row may leave anything behind
// for the next.
TEST(ParameterFunctionCommands, RefusalsChangeNothing) {
  Session s = session();
  const PackageDocument before = s.package.document;
  // Mode names match case exactly, so "Constant" is refused, while the non-text mode 5 in the test
  // above is accepted. A supplied `function` fails at one of two stages: 3 is not a graph at all,
  // whereas the single passthrough node parses and is then turned down as an output.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"id": 1, "param": "opacity", "mode": "Constant"})", "`graph.node.function`: mode must be empty or constant"},
      {R"({"id": 1, "param": "opacity", "value": "x"})", "`graph.node.function`: incorrect constant value type"},
      {R"({"id": 1, "param": "opacity", "function": 3})",
       "`graph.node.function`: invalid type: integer `3`, expected struct FunctionGraph"},
      {R"({"id": 1, "param": "opacity", "function": {"nodes": [{"id": 1, "op": "passthrough", "inputs": [null]}], "output": 1}})",
       "`graph.node.function`: Dot nodes cannot be function outputs"},
      {R"({"id": 3, "param": "curve"})", "`graph.node.function`: this parameter does not support a function"},
      {R"({"id": 1, "param": "nothing"})", "`graph.node.function`: blend has no parameter `nothing`"},
      {R"({"id": 1})", "`graph.node.function`: param is required"},
      {R"({"id": 9, "param": "opacity"})", "`graph.node.function`: no node 9"},
  };
  for (const auto& [a, message] : cases) EXPECT_EQ(run_text(s, "graph.node.function", a), message) << a;
  // Comparing the whole document also catches a partial write to a node that the row did not name.
  EXPECT_EQ(s.package.document, before);
  EXPECT_EQ(steps(s), 0u);
}

TEST(ParameterFunctionCommands, BindChecksTypesAndInfoReportsTheBinding) {
  Session s = session();
  // `fade` is a float and position a float2, so the types must match, with no widening. Leaving
  // `input` out gives the same error as the number 4: unbinding needs an explicit null.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {R"({"id": 2, "param": "position", "input": "fade"})", "`graph.node.bind`: input must be Float2"},
      {R"({"id": 3, "param": "curve", "input": "fade"})", "`graph.node.bind`: this parameter cannot be exposed"},
      {R"({"id": 1, "param": "opacity", "input": "missing"})", "`graph.node.bind`: no such exposed input"},
      {R"({"id": 1, "param": "opacity", "input": 4})", "`graph.node.bind`: input must be an exposed identifier or null"},
      {R"({"id": 1, "param": "opacity"})", "`graph.node.bind`: input must be an exposed identifier or null"},
  };
  for (const auto& [a, message] : refused) EXPECT_EQ(run_text(s, "graph.node.bind", a), message) << a;
  EXPECT_EQ(steps(s), 0u);

  EXPECT_EQ(run_text(s, "graph.node.bind", R"({"id": 2, "param": "position", "input": "shift"})"), "null");
  // The binding is kept as a function that reads the variable `shift`, so the function map is
  // where to look for it.
  EXPECT_EQ(node(s, 2).functions.at("position"), FunctionGraph::from_variable("shift", TypeCode::Float2));
  EXPECT_EQ(s.package.history.undo.back().label, "Bind parameter");

  auto info = s.execute_command("graph.node.parameterInfo", args(R"({"id": 2, "param": "position"})"));
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ(*info->get("input"), Json("shift"));
  // 512 is the type code of Float2.
  EXPECT_EQ(*info->get("expectedType"), Json(std::uint64_t{512}));
  EXPECT_EQ(*info->get("label"), Json("Position"));
  EXPECT_EQ(*info->get("supportsFunction"), Json(true));
  // A null error means the evaluation succeeded; the value checked next is then the default of
  // `shift`, (0, 0).
  EXPECT_EQ(*info->get("error"), Json());
  EXPECT_EQ(*info->get("value"), Value::of_float2({0.0f, 0.0f}).to_json_value());
  EXPECT_EQ(*info->get("warnings"), Json(JsonArray{}));
  // Null for a dynamic parameter; a base parameter gives the name of its mode here, as the next
  // test shows.
  EXPECT_EQ(*info->get("inheritance"), Json());
  EXPECT_EQ(to_json_text(*info->get("target")), R"({"kind":"dynamic","node":2,"parameter":"position"})");

  // A function of two nodes no longer reports the input.
  FunctionGraph two = FunctionGraph::from_variable("shift", TypeCode::Float2);
  two.add_constant_node(Value::of_float(1.0f));
  // Written straight into the node, past the commands, so this change adds no undo step.
  node(s, 2).functions.insert_or_assign("position", two);
  info = s.execute_command("graph.node.parameterInfo", args(R"({"id": 2, "param": "position"})"));
  ASSERT_TRUE(info);
  // The variable node is still there, but an input is reported only while the function is nothing
  // more than that one read.
  EXPECT_EQ(*info->get("input"), Json());

  // Unbinding removes the function.
  EXPECT_EQ(run_text(s, "graph.node.bind", R"({"id": 2, "param": "position", "input": null})"), "null");
  EXPECT_FALSE(node(s, 2).functions.contains("position"));
}

// A function that cannot be evaluated does not make the query fail: the command succeeds and
// carries the message in its `error` member.
TEST(ParameterFunctionCommands, InfoReportsAFailedEvaluationInsideTheReply) {
  Session s = session();
  ASSERT_TRUE(s.execute_command("graph.node.function", args(R"({"id": 1, "param": "opacity", "mode": "empty"})")));
  auto info = s.execute_command("graph.node.parameterInfo", args(R"({"id": 1, "param": "opacity"})"));
  ASSERT_TRUE(info) << info.error().text();
  // The node still stores 0.25, yet the value is null: a failing function is not papered over with
  // the stored parameter.
  EXPECT_EQ(*info->get("value"), Json());
  ASSERT_TRUE(info->get("error")->is_string());
  // The prefix names the function command, although the query was `graph.node.parameterInfo`.
  EXPECT_TRUE(info->get("error")->if_string()->starts_with("`graph.node.function`: ")) << info->get("error")->if_string()->view();
  EXPECT_EQ(*info->get("function"), FunctionGraph().to_json_value());
  EXPECT_EQ(*info->get("warnings"), Json(JsonArray{Json("No output node defined")}));

  // A base parameter reports its inheritance; without a function no warnings.
  info = s.execute_command("graph.node.parameterInfo", args(R"({"id": 1, "param": "outputsize", "base": true})"));
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ(*info->get("inheritance"), Json("relativeToInput"));
  // Null means no function, while the empty function above is reported as an object, so a caller
  // can tell the two apart.
  EXPECT_EQ(*info->get("function"), Json());
  EXPECT_EQ(to_json_text(*info->get("target")), R"({"kind":"base","node":1,"parameter":"outputsize"})");
}

TEST(ParameterFunctionCommands, FunctionEditNamesTheExistingFunction) {
  Session s = session();
  // Asking to edit never creates the function; it has to be set first.
  EXPECT_EQ(run_text(s, "graph.node.function.edit", R"({"id": 1, "param": "opacity"})"),
            "`graph.node.function.edit`: parameter has no function");
  ASSERT_TRUE(s.execute_command("graph.node.function", args(R"({"id": 1, "param": "tiling", "base": true})")));
  EXPECT_EQ(run_text(s, "graph.node.function.edit", R"({"id": 1, "param": "tiling", "base": true})"),
            R"({"target":{"kind":"base","node":1,"parameter":"tiling"}})");
  // The single step comes from setting the function. Neither the refused edit nor the accepted one
  // is recorded.
  EXPECT_EQ(steps(s), 1u);
}

// The narrower base reset runs before the whole one, since the whole reset would remove the
// `extra` function that must survive the first.
TEST(ParameterFunctionCommands, ResetByParameterByBaseAndWhole) {
  Session s = session();
  // Filled in directly, so the setup leaves no undo steps. The reference is not used once commands
  // start to run.
  Node& inst = node(s, 4);
  inst.bindings.emplace("extra", "fade");
  inst.functions.emplace("extra", FunctionGraph::from_constant(Value::of_float(1.0f)));
  inst.base.seed = 9;
  inst.base.seedMode = Inheritance::Absolute;
  inst.base.functions.emplace(BaseParameter::Tiling, FunctionGraph::from_constant(Value::of_int(3)));

  // Base: functions gone, base parameters back to their defaults.
  EXPECT_EQ(run_text(s, "graph.node.reset", R"({"id": 4, "base": true})"), "null");
  EXPECT_TRUE(node(s, 4).base.functions.empty());
  EXPECT_EQ(node(s, 4).base.seed, 0);
  EXPECT_EQ(node(s, 4).base.seedMode, Inheritance::RelativeToInput);
  // A base reset does not reach the functions of the node's own parameters.
  EXPECT_TRUE(node(s, 4).functions.contains("extra"));

  // Whole: identifier and graph stay, the rest goes.
  EXPECT_EQ(run_text(s, "graph.node.reset", R"({"id": 4})"), "null");
  EXPECT_EQ(node(s, 4).params.size(), 2u);
  EXPECT_TRUE(node(s, 4).params.contains("identifier"));
  EXPECT_TRUE(node(s, 4).params.contains("graph"));
  EXPECT_TRUE(node(s, 4).bindings.empty());
  EXPECT_TRUE(node(s, 4).functions.empty());
  EXPECT_EQ(s.package.history.undo.back().label, "Reset parameters");

  // One parameter: its value too.
  EXPECT_EQ(run_text(s, "graph.node.reset", R"({"id": 1, "param": "opacity"})"), "null");
  // The entry is erased, not overwritten with a default value.
  EXPECT_FALSE(node(s, 1).params.contains("opacity"));
  // Only a missing `param` selects the whole node; one that is not text is refused. The refusal
  // records nothing, so the undo below still reverts the opacity reset.
  EXPECT_EQ(run_text(s, "graph.node.reset", R"({"id": 1, "param": 5})"), "`graph.node.reset`: param is required");

  // Undo brings the whole node back.
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(node(s, 1).params.at("opacity"), Value::of_float(0.25f));
}

}  // namespace parameter_function_commands_test
}  // namespace olv
