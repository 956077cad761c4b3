/*
 * Runs the node graph commands against a small document and compares their exact JSON results or
 * error texts, the edited nodes and the number of undo steps. A session built afresh for each test
 * is driven through helpers that flatten success and failure into one string, so one comparison
 * covers both outcomes. Refused calls come first in the two editing tests, while an empty undo
 * history can still prove that they recorded nothing. Function edits act on a target named in the
 * arguments or, without one, on the active graph; the last test resolves such targets from the
 * selection.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.hpp"
#include "engine/command_catalogue.hpp"
#include "engine/commands/node_graph_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"
#include "eval/tests/eval_fixtures.hpp"

namespace olv {
namespace node_graph_commands_test {

// Graph 0 "Main": 1 blend (opacity bound to "fade", no function), 2
// pixel_processor holding no function of its own, 3 fx_map, 4 graph_instance
// of "Fn" here, 5 graph_instance of "G" in the loaded package "lib.sbs", 6
// graph_instance of a missing graph, 7 uniform wired into 1's port "v".
// Graph 1 "Fn" is a function graph.
Session session() {
  PackageDocument doc("doc");
  Graph g = eval_test::small_graph("Main", 4);
  // Ids follow the order of adding, from 1 for the blend to 7 for the uniform. The lookups below
  // and the ids in the expected messages rely on it, so a new definition belongs at the end of
  // this list.
  for (const char* def : {"blend", "pixel_processor", "fx_map", "graph_instance", "graph_instance", "graph_instance",
                          "uniform"})
    (void)g.add_node(def, {0, 0});
  g.find_node(1)->bindings.emplace("opacity", "fade");
  g.find_node(4)->params.insert_or_assign("graph", Value::of_text("Fn"));
  GraphInstance lib;
  lib.package = "lib.sbs";
  lib.graph = "G";
  g.find_node(5)->instance = lib;
  g.find_node(6)->params.insert_or_assign("graph", Value::of_text("Gone"));
  // The wire is pushed straight into the list although node 1 declares no value input "v".
  // ValueInputs needs that mismatch to show that a removal acts on the wire even when there is no
  // such input.
  g.connections.push_back({7, "output", 1, "v"});
  doc.graphs.push_back(std::move(g));
  Graph fn("Fn");
  fn.function = FunctionGraph::from_constant(Value::of_float(1.0f));
  doc.graphs.push_back(std::move(fn));
  auto library = std::make_shared<PackageDocument>("lib");
  // "Other" takes index 0 so that "G" sits at index 1. A resolver that fell back on the first
  // graph would then give 0 instead of the expected 1.
  library->graphs.push_back(Graph("Other"));
  library->graphs.push_back(Graph("G"));
  // The key is the text that node 5's instance holds as its package; the library document's own
  // name, "lib", differs from it.
  doc.dependencies.emplace("lib.sbs", library);
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

using test::args;

// Takes the arguments as JSON text. A refused command returns its error text in place of the
// result, so a call that wrongly succeeds shows up as a readable mismatch.
std::string run_text(Session& s, std::string_view id, std::string_view a) {
  auto r = s.execute_command(id, args(a));
  return r ? to_json_text(*r) : r.error().text();
}

// Takes a built Json value, which suits arguments that embed a serialised function graph.
std::string run_json(Session& s, std::string_view id, const Json& a) {
  auto r = s.execute_command(id, a);
  return r ? to_json_text(*r) : r.error().text();
}

Graph& graph(Session& s, std::size_t k = 0) { return s.package.document.graphs[k]; }
std::size_t steps(const Session& s) { return s.package.history.undo.size(); }

// An empty target leaves the "target" key out altogether, which makes the command work on the
// active graph's own function. Otherwise the target is JSON text, parsed before it is put in.
Json set_args(const FunctionGraph& f, std::string_view target = {}) {
  std::vector<JsonObject::Entry> entries{{"function", f.to_json_value()}};
  if (!target.empty()) entries.emplace_back("target", args(target));
  return Json(JsonObject::from_entries(std::move(entries)));
}

TEST(FunctionSet, ReplacesOnlyExistingFunctionsAfterValidation) {
  Session s = session();
  const FunctionGraph two = FunctionGraph::from_constant(Value::of_float(2.0f));
  // Lookup failures carry the `graph.function.edit` prefix or none, while bad arguments carry
  // `graph.function.set`. The first case fails because active graph 0 is no function graph. The
  // second shows that a bound parameter without a function does not get one created. In the last,
  // the absent function is reported as null.
  const std::pair<Json, std::string_view> refused[] = {
      {set_args(two), "`graph.function.edit`: no Function Graph is open"},
      {set_args(two, R"({"kind": "dynamic", "node": 1, "parameter": "opacity"})"),
       "`graph.function.edit`: missing parameter function"},
      {set_args(two, R"({"kind": "dynamic", "node": 99, "parameter": "opacity"})"), "no node 99"},
      {set_args(two, R"({"kind": "wrong"})"),
       "`graph.function.set`: unknown variant `wrong`, expected one of `graph`, `parameter`, `dynamic`, `base`, "
       "`pattern`"},
      {args(R"({"target": {"kind": "parameter", "node": 2, "parameter": "function"}})"),
       "`graph.function.set`: invalid type: null, expected struct FunctionGraph"},
  };
  for (const auto& [a, message] : refused) EXPECT_EQ(run_json(s, "graph.function.set", a), message) << to_json_text(a);

  // A Dot output inside a function nested in a constant is refused too.
  FunctionGraph nested;
  // The passthrough node is what the error message calls a Dot node, and its id becomes the
  // function's output.
  nested.output = nested.add_node("passthrough", {}, std::nullopt);
  FunctionGraph outer = FunctionGraph::from_constant(Value::of_float(1.0f));
  // The outer function's output is an ordinary constant, so the refusal depends on the check
  // descending into function values held by nodes.
  outer.nodes[0].value = Value::of_function(nested);
  EXPECT_EQ(run_json(s, "graph.function.set", set_args(outer, R"({"kind": "parameter", "node": 2, "parameter": "function"})")),
            "`graph.function.set`: Dot nodes cannot be function outputs");
  // None of the refusals, including the one aimed at this parameter, dropped the binding or
  // recorded a step.
  EXPECT_EQ(graph(s).find_node(1)->bindings.at("opacity"), "fade");
  EXPECT_EQ(steps(s), 0u);

  // The definition's default makes the value the node's own.
  EXPECT_EQ(run_json(s, "graph.function.set", set_args(two, R"({"kind": "parameter", "node": 2, "parameter": "function"})")),
            "{}");
  // Before this call the node had no "function" entry in its params; the edit stores one there
  // instead of failing as the dynamic target did.
  EXPECT_EQ(graph(s).find_node(2)->params.at("function"), Value::of_function(two));

  // A dynamic function replaces the binding once it exists.
  graph(s).find_node(1)->functions.emplace("opacity", FunctionGraph::from_constant(Value::of_float(0.0f)));
  // These are the arguments refused at the start of the test. They pass now only because a
  // function was put on the node directly, which adds no undo step.
  EXPECT_EQ(run_json(s, "graph.function.set", set_args(two, R"({"kind": "dynamic", "node": 1, "parameter": "opacity"})")),
            "{}");
  EXPECT_FALSE(graph(s).find_node(1)->bindings.contains("opacity"));

  // The function graph's own body, twice with merge: two steps.
  s.package.active_graph = 1;
  // Taken after the two successful edits above, so the check below counts only the edits to the
  // function graph.
  const std::size_t before = steps(s);
  Json merged = set_args(two);
  // The flag is added to the built object, since set_args writes only "function" and "target".
  merged.if_object()->operator[]("merge") = Json(true);
  EXPECT_EQ(run_json(s, "graph.function.set", merged), "{}");
  EXPECT_EQ(run_json(s, "graph.function.set", merged), "{}");
  EXPECT_EQ(*graph(s, 1).function, two);
  // The second call stores an equal function and still adds a step: neither the merge flag nor the
  // unchanged content folds it into the first.
  EXPECT_EQ(steps(s), before + 2);
  EXPECT_EQ(s.package.history.undo.back().label, "Edit Function Graph");
}

TEST(ValueInputs, NamesTypesAndTheLimit) {
  Session s = session();
  // One byte past the limit; the 256-byte name further down is the longest accepted.
  const std::string long_name(257, 'n');
  const std::string name_message =
      "`graph.node.value_input`: use a nonempty input name up to 256 bytes, without a leading $";
  // A blank name counts as empty, and a missing one gives the same message. The type and the clash
  // with an image input are checked even when "remove" is true, so a removal with a bad type is
  // refused as well. The last case has neither an id nor a selection to fall back on.
  const std::pair<std::string, std::string> refused[] = {
      {R"({"id": 1, "name": "   "})", name_message},
      {R"({"id": 1, "name": "$x"})", name_message},
      {R"({"id": 1, "name": ")" + long_name + R"("})", name_message},
      {R"({"id": 1})", name_message},
      {R"({"id": 1, "name": "x", "type": "float"})", "`graph.node.value_input`: unknown value type `float`"},
      {R"({"id": 1, "name": "x", "type": "float", "remove": true})", "`graph.node.value_input`: unknown value type `float`"},
      {R"({"id": 1, "name": "foreground"})", "`graph.node.value_input`: an image input already uses that name"},
      {R"({"id": 1, "name": "foreground", "remove": true})", "`graph.node.value_input`: an image input already uses that name"},
      {R"({"name": "x"})", "`graph.node.value_input`: no node selected and no `id` given"},
  };
  for (const auto& [a, message] : refused) EXPECT_EQ(run_text(s, "graph.node.value_input", a), message) << a;
  EXPECT_EQ(steps(s), 0u);

  // Surrounding spaces are trimmed, so " x " is stored as "x". The type may be a number or a name:
  // 3 gives Float here, and the next call uses "String". Lower-case "float" was refused above.
  EXPECT_EQ(run_text(s, "graph.node.value_input", R"({"id": 1, "name": " x ", "type": 3})"), "null");
  EXPECT_EQ(run_text(s, "graph.node.value_input", R"({"id": 1, "name": ")" + std::string(256, 'n') + R"(", "type": "String"})"),
            "null");
  const Node& blend = *graph(s).find_node(1);
  EXPECT_EQ(blend.inputValues.at("x"), TypeCode(TypeCode::Float));
  EXPECT_EQ(blend.inputValues.at(std::string(256, 'n')), TypeCode(TypeCode::String));
  EXPECT_EQ(s.package.history.undo.back().label, "Edit value input");

  // Removing a name the node lacks still drops a wire into that port.
  EXPECT_EQ(run_text(s, "graph.node.value_input", R"({"id": 1, "name": "v", "remove": true})"), "null");
  // The fixture's only wire ran from node 7 into this port, so an empty list means that it was the
  // one removed.
  EXPECT_TRUE(graph(s).connections.empty());

  // 64 at most: retyping and removing stay possible.
  Node& full = *graph(s).find_node(7);
  // Fills the map directly with in0 to in63, which brings the node to exactly 64 without running
  // 64 commands.
  for (int k = 0; k < 64; ++k) full.inputValues.emplace("in" + std::to_string(k), TypeCode::Float);
  EXPECT_EQ(run_text(s, "graph.node.value_input", R"({"id": 7, "name": "one_more"})"),
            "`graph.node.value_input`: a node supports up to 64 value inputs");
  // Retyping an existing name leaves the count at 64, so the limit must apply to new names only.
  EXPECT_EQ(run_text(s, "graph.node.value_input", R"({"id": 7, "name": "in3", "type": "Boolean"})"), "null");
  // The removal brings the count to 63, which leaves room for the name refused a moment ago;
  // adding it makes 64 again.
  EXPECT_EQ(run_text(s, "graph.node.value_input", R"({"id": 7, "name": "in4", "remove": true})"), "null");
  EXPECT_EQ(run_text(s, "graph.node.value_input", R"({"id": 7, "name": "one_more"})"), "null");
  EXPECT_EQ(graph(s).find_node(7)->inputValues.size(), 64u);
}

TEST(NodeEditTarget, ResolvesTheSelectedNodesGraph) {
  Session s = session();
  // Processor and fx_map nodes resolve to a function or pattern held by the node itself. Instances
  // resolve to a graph index: one in the session's own document has document 0 and a null path,
  // one in the loaded package has a null document and the package's path.
  const std::pair<NodeId, std::string_view> cases[] = {
      {2, R"({"kind":"function","node":2,"parameter":"function"})"},
      {3, R"({"kind":"pattern","node":3,"parameter":"pattern"})"},
      {4, R"({"document":0,"graph":1,"kind":"graph","node":4,"path":null})"},
      {5, R"({"document":null,"graph":1,"kind":"graph","node":5,"path":"lib.sbs"})"},
      {6, "the referenced graph is missing"},
      {1, "the selected node has no editable graph"},
  };
  for (const auto& [id, expected] : cases) {
    // Node 7 is selected first and has no editable graph. The expected targets therefore appear
    // only if the last selected node is the one resolved.
    s.package.selection = {7, id};
    auto r = resolve_node_edit_target(s);
    // The resolver's error is a plain string without a command prefix; the command adds its own
    // prefix below.
    EXPECT_EQ(r ? to_json_text(*r) : r.error(), expected) << id;
  }

  // The command and its availability say the same.
  s.package.selection = {1};
  // The resolver's reason is repeated word for word after "is not available", so a change to the
  // wording affects both.
  EXPECT_EQ(run_text(s, "graph.node.edit", "{}"),
            "`graph.node.edit` is not available: the selected node has no editable graph");
  s.package.selection = {2};
  EXPECT_EQ(run_text(s, "graph.node.edit", "{}"), R"({"kind":"function","node":2,"parameter":"function"})");
  // A processor whose function is gone: the reason is the lookup's whole text.
  graph(s).find_node(2)->params.insert_or_assign("function", Value::of_float(1.0f));
  EXPECT_EQ(run_text(s, "graph.node.edit", "{}"),
            "`graph.node.edit` is not available: `graph.function.edit`: missing function");

  // A selected frame wins over selected nodes; so does an empty selection.
  s.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Frame, 1};
  // Node 2 is still selected here, so it is the frame that causes this message. The frame has to
  // be reset before the empty selection can be tested on its own.
  EXPECT_EQ(resolve_node_edit_target(s).error(), "select a node with an editable graph");
  s.package.selected_annotation.reset();
  s.package.selection.clear();
  EXPECT_EQ(resolve_node_edit_target(s).error(), "select a node with an editable graph");
}

}  // namespace node_graph_commands_test
}  // namespace olv
