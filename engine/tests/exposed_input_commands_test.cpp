/*
 * Runs the commands for a graph's exposed inputs and presets by name on a small session, with JSON
 * text as arguments, and checks the result text, the graph and the undo history. Preparing an
 * input only computes the record that adding would store, while adding, setting, deleting and the
 * preset commands change the graph through undo steps. The tests read the first graph of the
 * document directly and address its nodes by the ids 1 to 3, so the order in which the session
 * builds them matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.hpp"
#include "engine/commands/exposed_input_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"
#include "eval/tests/eval_fixtures.hpp"

namespace olv {
namespace exposed_input_commands_test {

// The label is copied from e.id and not from the parameter, because the parameter has already been
// moved from at that point.
ExposedParameter input(std::string id, Value v) {
  ExposedParameter e;
  e.id = std::move(id);
  e.label = e.id;
  e.default_value = std::move(v);
  return e;
}

// Graph "Main": 1 blend (opacity 0.25, bound to "amount" by binding), 2
// transformation (matrix float4), 3 graph_instance of "Inner", whose input
// "opacity" has editor input, step 0.1, clamp and a description. Main
// exposes "amount" and "amount_1".
Session session() {
  PackageDocument doc("doc");
  Graph g = eval_test::small_graph("Main", 4);
  (void)g.add_node("blend", {0, 0});
  (void)g.add_node("transformation", {100, 0});
  (void)g.add_node("graph_instance", {200, 0});
  // Node ids count up from 1 in the order of the add_node calls above. The JSON arguments in the
  // tests use these numbers, so a node inserted earlier would shift them all.
  g.find_node(1)->params.insert_or_assign("opacity", Value::of_float(0.25f));
  // No input of Main is called "old". The binding is here so that a later test can see it removed
  // once the parameter is driven by a new input.
  g.find_node(1)->bindings.emplace("opacity", "old");
  g.find_node(3)->params.insert_or_assign("graph", Value::of_text("Inner"));
  // Both names are taken from the start, which serves the refusal of duplicates.
  g.exposed = {input("amount", Value::of_float(0.5f)), input("amount_1", Value::of_float(0.5f))};
  doc.graphs.push_back(std::move(g));

  Graph inner = eval_test::small_graph("Inner", 4);
  // These settings differ from the plain defaults, so a test can tell whether they were carried
  // over to a new input of the outer graph.
  ExposedParameter o = input("opacity", Value::of_float(1.0f));
  o.editor = ParameterEditor::Input;
  o.step = 0.1f;
  o.clamp = true;
  o.description = "How much";
  inner.exposed = {o};
  doc.graphs.push_back(std::move(inner));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

using test::args;

// Puts success and failure into one string, so a table can compare either. A command with nothing
// to return gives "null".
std::string run_text(Session& s, std::string_view id, std::string_view a) {
  auto r = s.execute_command(id, args(a));
  return r ? to_json_text(*r) : r.error().text();
}

// Looks the graph up in the session on each call. Prefer it to a reference kept across commands
// when reading the state after a change or an undo.
Graph& main_graph(Session& s) { return s.package.document.graphs[0]; }
// Counts the recorded undo steps, which shows whether a command changed the history at all and
// whether several edits were merged.
std::size_t steps(const Session& s) { return s.package.history.undo.size(); }

TEST(ExposedInputs, AddWithoutBindTrimsTheIdAndTakesPlainDefaults) {
  Session s = session();
  EXPECT_EQ(run_text(s, "graph.exposed.add", R"({"id": "  Scale  "})"), R"({"id":"Scale"})");
  const ExposedParameter& e = main_graph(s).exposed.back();
  EXPECT_EQ(e.id, "Scale");
  EXPECT_EQ(e.label, "Scale");
  EXPECT_EQ(e.default_value, Value::of_float(0.5f));
  EXPECT_EQ(e.min, 0.0f);
  EXPECT_EQ(e.max, 1.0f);
  EXPECT_FALSE(e.editor);
  EXPECT_FALSE(e.clamp);
  EXPECT_FALSE(e.step);
  EXPECT_EQ(s.package.history.undo.back().label, "Expose parameter");
}

TEST(ExposedInputs, BuildRefusesBadArgumentsInOrder) {
  Session s = session();
  // Some rows contain two faults to fix the order of the checks: a bind to a base parameter is
  // refused before the hyphen in "a-b" is looked at. Numbers must also fit a float, whose largest
  // value is about 3.4e38, so 1e300 and 1e39 count as not finite.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"id": "a-b"})", "identifier must contain only letters, digits and underscores"},
      {R"({"id": "   "})", "id is required"},
      {R"({"id": "amount"})", "an input is already called `amount`"},
      {R"({"bind": {"node": 1, "param": "outputsize", "base": true}, "id": "a-b"})",
       "only Specific Parameters can be exposed as graph inputs"},
      {R"({"id": "x", "min": 2, "max": 1})", "minimum must not exceed maximum"},
      {R"({"id": "x", "step": 0})", "step must be greater than zero"},
      {R"({"id": "x", "step": "1"})", "step must be a finite number"},
      {R"({"id": "x", "max": 1e300})", "max must be a finite number"},
      {R"({"id": "x", "clamp": null})", "clamp must be a boolean"},
      {R"({"id": "x", "editor": "toggle"})", "editor does not support this parameter type"},
      {R"({"id": "x", "editor": "knob"})", "unknown parameter editor"},
      {R"({"id": "x", "default": {"t": "curve", "v": {"points": [{"x": 0, "y": 0}]}}})", "input must have a scalar or vector type"},
      {R"({"id": "x", "default": {"nope": 1}})", "invalid default"},
      {R"({"id": "x", "default": {"t": "float", "v": 1e39}})", "default must be finite"},
      {R"({"bind": {"node": 1, "param": "opacity"}, "default": "text"})", "invalid default"},
      {R"({"bind": {"node": 1, "param": "opacity"}, "default": {"t": "int2", "v": [1, 2]}})",
       "input type does not match the parameter"},
      // A bind that is no object names no node and no parameter.
      {R"({"bind": 5, "id": "x"})", "no node selected and no `id` given"},
      {R"({"bind": {"node": 1, "param": 7}})", "param is required"},
  };
  for (const auto& [a, message] : cases) {
    // Both commands share the same checks, and prepare reports its errors under the name of the
    // add command as well.
    for (std::string_view command : {"graph.exposed.add", "graph.exposed.prepare"})
      EXPECT_EQ(run_text(s, command, a), "`graph.exposed.add`: " + std::string(message)) << command << " " << a;
  }
  // Not one of the refused calls may leave an undo step or a half-added input behind.
  EXPECT_EQ(steps(s), 0u);
  EXPECT_EQ(main_graph(s).exposed.size(), 2u);
}

TEST(ExposedInputs, PrepareFillsFromTheParameterAndTheInstancedInput) {
  Session s = session();
  // An identifier generated past the ones in use, the current value.
  auto r = s.execute_command("graph.exposed.prepare", args(R"({"bind": {"node": 1, "param": "opacity"}})"));
  ASSERT_TRUE(r) << r.error().text();
  // Without an id in the arguments, the parameter's own name is used while it is free. Once an
  // input "opacity" exists, the next proposal is "opacity_1".
  EXPECT_EQ(*r->get("id"), Json("opacity"));
  main_graph(s).exposed.push_back(input("opacity", Value::of_float(0.0f)));
  r = s.execute_command("graph.exposed.prepare", args(R"({"bind": {"node": 1, "param": "opacity"}})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r->get("id"), Json("opacity_1"));
  // For an ordinary node the label is the parameter's display name. For the instance below it is
  // the inner input's label, "opacity" in lower case.
  EXPECT_EQ(*r->get("label"), Json("Opacity"));

  // Instance parameter: editor, step, clamp and description of the inner input.
  r = s.execute_command("graph.exposed.prepare", args(R"({"bind": {"node": 3, "param": "opacity"}, "id": "o"})"));
  ASSERT_TRUE(r) << r.error().text();
  // The step is stored as a float, so 0.1 prints as 0.10000000149011612 once widened to double.
  // The default of 1.0 and the other settings come from the input of Inner.
  EXPECT_EQ(to_json_text(*r),
            R"({"clamp":true,"default":{"t":"float","v":1.0},"description":"How much","editor":"input",)"
            R"("id":"o","label":"opacity","max":1.0,"min":0.0,"step":0.10000000149011612})");
  // Whatever its definition, a node whose record instances a graph lends that
  // graph's input of the same id its settings.
  GraphInstance record;
  // Node 1 is a blend, so its definition alone gives no reason to look into Inner; only the
  // instance record does.
  record.graph = "Inner";
  main_graph(s).find_node(1)->instance = record;
  r = s.execute_command("graph.exposed.prepare", args(R"({"bind": {"node": 1, "param": "opacity"}, "id": "p"})"));
  ASSERT_TRUE(r) << r.error().text();
  const Json* description = r->get("description");
  // ASSERT, because the next line dereferences the pointer, which is null when the key is missing.
  ASSERT_NE(description, nullptr) << to_json_text(*r);
  EXPECT_EQ(*description, Json("How much"));
  // Removes the record again, so the rest of the test works on the graph as it was built.
  main_graph(s).find_node(1)->instance.reset();

  // A float4 default with the colour editor becomes a colour with no editor stored.
  r = s.execute_command("graph.exposed.prepare",
                        args(R"({"bind": {"node": 2, "param": "matrix"}, "default": [1, 0, 0, 1], "editor": "color"})"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r->get("default"), Value::of_color({1, 0, 0, 1}).to_json_value());
  EXPECT_EQ(r->get("editor"), nullptr);
  // Prepare is a query: after all these calls the history is still empty.
  EXPECT_EQ(steps(s), 0u);
}

TEST(ExposedInputs, AddWithBindDrivesTheParameterAndUndoesAsOne) {
  Session s = session();
  // A full copy, so the comparison after undo covers the whole graph, including the old binding.
  const Graph before = main_graph(s);
  ASSERT_EQ(run_text(s, "graph.exposed.add", R"({"bind": {"node": 1, "param": "opacity"}, "id": "amount_2"})"),
            R"({"id":"amount_2"})");
  const Node& blend = *main_graph(s).find_node(1);
  // The parameter is driven by a function that reads the new variable, and the earlier binding has
  // to go so that only one source remains. The new input starts from the parameter's current value
  // of 0.25, so exposing it does not change the picture.
  EXPECT_EQ(blend.functions.at("opacity"), FunctionGraph::from_variable("amount_2", TypeCode::Float));
  EXPECT_FALSE(blend.bindings.contains("opacity"));
  EXPECT_EQ(main_graph(s).exposed.back().default_value, Value::of_float(0.25f));
  // The new input, the function and the removed binding form one step, so a single undo restores
  // all of them.
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(main_graph(s), before);
}

TEST(ExposedInputs, SetMergesAndChecksTheKind) {
  Session s = session();
  // The value must suit the type of the input's default; text is refused for a float. An id that
  // is not text is treated as missing.
  EXPECT_EQ(run_text(s, "graph.exposed.set", R"({"id": "amount", "value": "big"})"),
            "`graph.exposed.set`: `amount` takes a float");
  EXPECT_EQ(run_text(s, "graph.exposed.set", R"({"id": "nope", "value": 1})"), "`graph.exposed.set`: no input `nope`");
  EXPECT_EQ(run_text(s, "graph.exposed.set", R"({"id": "amount"})"), "`graph.exposed.set`: `value` is required");
  EXPECT_EQ(run_text(s, "graph.exposed.set", R"({"id": 3, "value": 1})"), "`graph.exposed.set`: `id` is required");
  EXPECT_TRUE(main_graph(s).inputs.empty());

  // Two sets with "merge" on the same input, as a slider being dragged would send, collapse into
  // one undo step that ends at 0.2. The later set without it starts a second step.
  ASSERT_TRUE(s.execute_command("graph.exposed.set", args(R"({"id": "amount", "value": 0.1, "merge": true})")));
  ASSERT_TRUE(s.execute_command("graph.exposed.set", args(R"({"id": "amount", "value": 0.2, "merge": true})")));
  EXPECT_EQ(steps(s), 1u);
  EXPECT_EQ(main_graph(s).inputs.at("amount"), Value::of_float(0.2f));
  ASSERT_TRUE(s.execute_command("graph.exposed.set", args(R"({"id": "amount", "value": 0.3})")));
  EXPECT_EQ(steps(s), 2u);
  EXPECT_EQ(s.package.history.undo.back().label, "Set input");
}

TEST(ExposedInputs, DeleteRemovesPlainGettersOnly) {
  Session s = session();
  Graph& g = main_graph(s);
  g.inputs.insert_or_assign("amount", Value::of_float(0.9f));
  Node& blend = *g.find_node(1);
  blend.bindings.insert_or_assign("opacity", "amount");
  // The getter's type differs from that of the float input on purpose. Deletion goes by the
  // variable that is read, so this one is removed too.
  blend.functions.emplace("alpha", FunctionGraph::from_variable("amount", TypeCode::Boolean));
  // A getter with a constant node added is no longer a plain getter. It counts as the user's own
  // function and must survive, even though it still names the deleted input.
  FunctionGraph combined = FunctionGraph::from_variable("amount", TypeCode::Float);
  combined.add_constant_node(Value::of_float(1.0f));
  blend.functions.emplace("opacity", combined);
  blend.base.functions.emplace(BaseParameter::RandomSeed, FunctionGraph::from_variable("amount", TypeCode::Integer));
  // Reads the other input, so it shows that base functions are not cleared wholesale.
  blend.base.functions.emplace(BaseParameter::Tiling, FunctionGraph::from_variable("amount_1", TypeCode::Integer));

  EXPECT_EQ(run_text(s, "graph.exposed.delete", R"({"id": "amount"})"), "null");
  const Graph& after = main_graph(s);
  ASSERT_EQ(after.exposed.size(), 1u);
  EXPECT_EQ(after.exposed[0].id, "amount_1");
  EXPECT_FALSE(after.inputs.contains("amount"));
  const Node& n = *after.find_node(1);
  EXPECT_TRUE(n.bindings.empty());
  EXPECT_FALSE(n.functions.contains("alpha"));
  // The combined function stays exactly as it was, while the direct binding beside it is gone.
  EXPECT_EQ(n.functions.at("opacity"), combined);
  EXPECT_FALSE(n.base.functions.contains(BaseParameter::RandomSeed));
  EXPECT_TRUE(n.base.functions.contains(BaseParameter::Tiling));

  // An unknown id still records a step.
  EXPECT_EQ(run_text(s, "graph.exposed.delete", R"({"id": "zzz"})"), "null");
  EXPECT_EQ(steps(s), 2u);
}

TEST(ExposedInputs, PresetsSaveApplyDelete) {
  Session s = session();
  Graph& g = main_graph(s);
  g.inputs.insert_or_assign("amount", Value::of_float(0.9f));
  // Names are trimmed, so spaces and tabs alone count as no name, and so does a number. Refused
  // calls record no step.
  EXPECT_EQ(run_text(s, "graph.preset.save", R"({"name": " \t "})"), "`graph.preset.save`: `name` is required");
  EXPECT_EQ(run_text(s, "graph.preset.apply", R"({"name": 5})"), "`graph.preset.apply`: `name` is required");
  EXPECT_EQ(steps(s), 0u);
  EXPECT_EQ(run_text(s, "graph.preset.save", R"({"name": " p "})"), R"({"presets":1})");
  EXPECT_EQ(run_text(s, "graph.preset.save", R"({"name": "q"})"), R"({"presets":2})");
  // Saving under an existing name replaces that preset and moves it to the end: the order p, q
  // becomes q, p, which is why p is read at index 1 below.
  EXPECT_EQ(run_text(s, "graph.preset.save", R"({"name": "p"})"), R"({"presets":2})");
  ASSERT_EQ(main_graph(s).presets.size(), 2u);
  EXPECT_EQ(main_graph(s).presets[1].name, "p");
  // "amount_1" holds no value of its own: the preset keeps its default.
  EXPECT_EQ(main_graph(s).presets[1].values,
            (ValueMap{{"amount", Value::of_float(0.9f)}, {"amount_1", Value::of_float(0.5f)}}));
  // Moves the value away from the saved 0.5, so the apply that follows has something to restore.
  ASSERT_EQ(run_text(s, "graph.exposed.set", R"({"id": "amount_1", "value": 0.8})"), "null");
  EXPECT_EQ(run_text(s, "graph.preset.apply", R"({"name": "p"})"), "null");
  EXPECT_EQ(main_graph(s).inputs.at("amount_1"), Value::of_float(0.5f));

  // Apply sets saved values whose kind still matches; others are skipped.
  main_graph(s).inputs.insert_or_assign("amount", Value::of_float(0.1f));
  main_graph(s).inputs.erase("amount_1");
  // Swaps the saved float for a colour, which no longer fits the float input. Its value was erased
  // just before, so a skipped entry leaves the input without one.
  main_graph(s).presets[1].values.insert_or_assign("amount_1", Value::of_color({1, 1, 1, 1}));
  EXPECT_EQ(run_text(s, "graph.preset.apply", R"({"name": "p "})"), "null");
  EXPECT_EQ(main_graph(s).inputs.at("amount"), Value::of_float(0.9f));
  EXPECT_FALSE(main_graph(s).inputs.contains("amount_1"));
  EXPECT_EQ(run_text(s, "graph.preset.apply", R"({"name": "zz"})"), "`graph.preset.apply`: no preset `zz`");

  const std::size_t before = steps(s);
  EXPECT_EQ(run_text(s, "graph.preset.delete", R"({"name": "zz"})"), "null");
  EXPECT_EQ(run_text(s, "graph.preset.delete", R"({"name": "q"})"), "null");
  EXPECT_EQ(main_graph(s).presets.size(), 1u);
  // Deleting an unknown preset succeeds and still records a step, so both deletes count although
  // only "q" was removed.
  EXPECT_EQ(steps(s), before + 2);
}

}  // namespace exposed_input_commands_test
}  // namespace olv
