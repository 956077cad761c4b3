/*
 * Follows a node parameter from the arguments that name it, through its definition, to setting,
 * resetting and evaluating it. A reference names either a parameter of the node's definition or
 * one of the fixed base parameters, and the same functions accept both kinds. Setters and resets
 * work on a bare node list, while evaluation needs the whole session because a function is
 * computed by cooking the node. The tests pin where a value comes from: a function, then a bound
 * graph input, then the node's own value, then the default.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/node_parameters.hpp"
#include "engine/session.hpp"
#include "engine/session_lookups.hpp"
#include "engine/tests/command_args.hpp"
#include "eval/tests/eval_fixtures.hpp"

namespace olv {
namespace node_parameters_test {

// Passed in by the tests, since the argument and definition lookups put the caller's command name
// in front of their messages.
constexpr std::string_view kCmd = "graph.node.function";

// Graph "Main": blend node 1 (opacity 0.5 of its own, bound to the exposed
// input "fade"), blend node 2.
Session session() {
  PackageDocument doc("doc");
  Graph g = eval_test::small_graph("Main", 4);
  const NodeId a = *g.add_node("blend", {0, 0});
  (void)g.add_node("blend", {100, 0});
  Node& blend = *g.find_node(a);
  // Node 1 has both a value of its own and a binding, but "fade" is not among the graph's inputs
  // until a test inserts it. That lets the tests tell from the result which source was used.
  blend.params.insert_or_assign("opacity", Value::of_float(0.5f));
  blend.bindings.emplace("opacity", "fade");
  doc.graphs.push_back(std::move(g));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

using test::args;

NodeList& nodes(Session& s) { return s.package.document.graphs[0].nodes; }
// The id must exist, because the lookup is dereferenced without a check; tests of missing nodes go
// through the functions under test instead.
Node& node(Session& s, NodeId id) { return *s.package.document.graphs[0].find_node(id); }

FunctionGraph constant(Value v) { return FunctionGraph::from_constant(v); }

// Takes a result of any value type. The placeholder for success makes an unexpected pass show up
// as a text mismatch, without reading an error that is not there.
std::string failure_text(const auto& r) { return r ? std::string("(succeeded)") : r.error().text(); }

TEST(NodeParameters, ArgumentsNameANamedOrABaseParameter) {
  Session s = session();
  using R = ParameterRef;
  // Only the JSON value true selects a base parameter; the string "true" leaves "outputsize" a
  // named one. An id of 2.4 is read as 2. "anything" is accepted because this step does not check
  // names against the definition; require_node_parameter does that.
  const std::vector<std::pair<std::string_view, R>> read = {
      {R"({"id": 1, "param": "outputsize", "base": true})", BaseParameterRef{1, BaseParameter::OutputSize}},
      {R"({"id": 1, "param": "randomseed", "base": true})", BaseParameterRef{1, BaseParameter::RandomSeed}},
      {R"({"id": 1, "param": "outputsize", "base": "true"})", NamedParameter{1, "outputsize"}},
      {R"({"id": 2.4, "param": "outputsize", "base": false})", NamedParameter{2, "outputsize"}},
      {R"({"id": 1, "param": "anything"})", NamedParameter{1, "anything"}},
  };
  for (const auto& [text, ref] : read) {
    auto r = parameter_ref_from_args(s, kCmd, args(text));
    ASSERT_TRUE(r) << text << ": " << r.error().text();
    EXPECT_EQ(*r, ref) << text;
  }

  // Base parameter names are case sensitive, so "OutputSize" is unknown although "outputsize" is
  // accepted above. A negative id counts as none given, while 9 is a usable id that names no node,
  // and the messages differ accordingly.
  const std::vector<std::pair<std::string_view, std::string_view>> refused = {
      {R"({"id": 1, "param": "OutputSize", "base": true})", "`graph.node.function`: unknown base parameter"},
      {R"({"id": 1, "param": 3})", "`graph.node.function`: param is required"},
      {R"({"id": 1})", "`graph.node.function`: param is required"},
      // The node is read first.
      {R"({})", "`graph.node.function`: no node selected and no `id` given"},
      {R"({"id": -1, "param": "x"})", "`graph.node.function`: no node selected and no `id` given"},
      {R"({"id": 9, "param": "x"})", "`graph.node.function`: no node 9"},
      {"[1]", "`graph.node.function`: no node selected and no `id` given"},
  };
  for (const auto& [text, message] : refused)
    EXPECT_EQ(failure_text(parameter_ref_from_args(s, kCmd, args(text))), message) << text;

  // Without `id`, the most recently selected node; arguments that are no
  // object then fail for `param`.
  s.package.selection = {1, 2};
  // With 1 and then 2 selected, the last entry supplies the node.
  EXPECT_EQ(*parameter_ref_from_args(s, kCmd, args(R"({"param": "opacity"})")), R(NamedParameter{2, "opacity"}));
  EXPECT_EQ(failure_text(parameter_ref_from_args(s, kCmd, args("[1]"))), "`graph.node.function`: param is required");
}

TEST(NodeParameters, RequiredParametersComeFromTheDefinition) {
  Session s = session();
  auto opacity = require_node_parameter(s, NamedParameter{1, "opacity"}, "graph.node.bind");
  ASSERT_TRUE(opacity);
  EXPECT_EQ(opacity->id, "opacity");
  // The default is the definition's 1.0, not the 0.5 that node 1 holds: the lookup describes the
  // parameter and ignores the node's current value.
  EXPECT_EQ(opacity->default_value, Value::of_float(1.0f));
  auto base = require_node_parameter(s, BaseParameterRef{1, BaseParameter::Tiling}, "graph.node.bind");
  ASSERT_TRUE(base);
  EXPECT_EQ(base->id, base_parameter_definition(BaseParameter::Tiling).id);

  // "outputsize" exists only as a base parameter. As a named one it is looked up in the blend
  // definition and refused.
  EXPECT_EQ(failure_text(require_node_parameter(s, NamedParameter{1, "outputsize"}, "graph.node.bind")),
            "`graph.node.bind`: blend has no parameter `outputsize`");
  // A missing node or graph is reported without the command prefix here, unlike the missing node
  // in the argument test.
  EXPECT_EQ(failure_text(require_node_parameter(s, NamedParameter{7, "opacity"}, "graph.node.bind")), "no node 7");
  s.package.active_graph = 3;
  EXPECT_EQ(failure_text(require_node_parameter(s, NamedParameter{1, "opacity"}, "graph.node.bind")), "no graph 3");
}

TEST(NodeParameters, FunctionsAreSetFoundAndReset) {
  Session s = session();
  const NamedParameter opacity{1, "opacity"};
  const BaseParameterRef seed{1, BaseParameter::RandomSeed};
  // Node 1 has a value and a binding for opacity, and neither counts as a function.
  EXPECT_EQ(parameter_function_of(opacity, nodes(s)), nullptr);

  // Setting a function on a bound parameter removes the binding.
  ASSERT_TRUE(set_parameter_function(opacity, nodes(s), constant(Value::of_float(0.25f))));
  EXPECT_TRUE(node(s, 1).bindings.empty());
  ASSERT_NE(parameter_function_of(opacity, nodes(s)), nullptr);
  // The same call works for a base parameter; its function is kept with the node's base values.
  ASSERT_TRUE(set_parameter_function(seed, nodes(s), constant(Value::of_int(4))));
  ASSERT_NE(parameter_function_of(seed, nodes(s)), nullptr);
  EXPECT_EQ(parameter_function_of(NamedParameter{2, "opacity"}, nodes(s)), nullptr);
  // Looking for a function on a missing node yields null, just like a parameter without one.
  // Setting or resetting on a missing node fails instead, as the end of this test shows.
  EXPECT_EQ(parameter_function_of(NamedParameter{9, "opacity"}, nodes(s)), nullptr);

  // A reset without the flag keeps the parameter's own value.
  ASSERT_TRUE(reset_node_parameter(opacity, nodes(s), false));
  EXPECT_EQ(parameter_function_of(opacity, nodes(s)), nullptr);
  // The 0.5 from the fixture survived both setting the function and removing it. Only the reset
  // with the flag set, next, erases it.
  EXPECT_EQ(node(s, 1).params.at("opacity"), Value::of_float(0.5f));
  ASSERT_TRUE(reset_node_parameter(opacity, nodes(s), true));
  EXPECT_FALSE(node(s, 1).params.contains("opacity"));
  auto info = require_node_parameter(s, opacity, kCmd);
  // Function, binding and own value are all gone by now, so evaluation falls through to the
  // default of 1.0.
  EXPECT_EQ(*evaluate_parameter_function(s, opacity, *info), Value::of_float(1.0f));

  ASSERT_TRUE(reset_node_parameter(seed, nodes(s), false));
  EXPECT_EQ(parameter_function_of(seed, nodes(s)), nullptr);

  EXPECT_EQ(failure_text(set_parameter_function(NamedParameter{9, "x"}, nodes(s), FunctionGraph{})), "no node 9");
  // The assignment empties the session's node list in place and passes that same list on, so node
  // 1 no longer exists when the reset looks for it.
  EXPECT_EQ(failure_text(reset_node_parameter(seed, nodes(s) = {}, true)), "no node 1");
}

TEST(NodeParameters, BaseParametersResetToTheirValuesInheritingFromTheInput) {
  struct Case {
    BaseParameter key;
    Value value;
  };
  // These are the values expected from evaluation after a reset. Tiling is evaluated as one
  // integer for both axes: 3 corresponds to the pair {true, true} checked at the end of this test.
  const std::vector<Case> cases = {
      {BaseParameter::OutputSize, Value::of_int2({0, 0})}, {BaseParameter::Format, Value::of_int(1)},
      {BaseParameter::PixelSize, Value::of_float2({1, 1})}, {BaseParameter::PixelRatio, Value::of_int(0)},
      {BaseParameter::Tiling, Value::of_int(3)},            {BaseParameter::RandomSeed, Value::of_int(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.key_text());
    // A new session for each parameter, because one reset must not hide what another fails to
    // restore.
    Session s = session();
    BaseParameters& base = node(s, 1).base;
    // All the values and modes are moved away from what the reset should give, so a field it
    // leaves untouched fails the checks below.
    base.sizeMode = SizeMode::Absolute;
    base.size = {3, -2};
    base.format = OutputFormat::F32;
    base.formatMode = Inheritance::Absolute;
    base.pixelSize = {4, 2};
    base.pixelSizeMode = base.pixelRatioMode = base.tilingMode = base.seedMode = Inheritance::RelativeToParent;
    base.pixelRatio = 1;
    base.tiling = {false, true};
    base.seed = 99;
    // The constant is the same integer whatever the parameter's type, as it is never evaluated;
    // the reset only has to remove it.
    base.functions.emplace(c.key, constant(Value::of_int(1)));
    ASSERT_TRUE(reset_node_parameter(BaseParameterRef{1, c.key}, nodes(s), true));
    const BaseParameters& after = node(s, 1).base;
    EXPECT_TRUE(after.functions.empty());
    // With the function gone, the value is read from the base fields, so this shows what the reset
    // wrote there.
    auto value = evaluate_parameter_function(s, BaseParameterRef{1, c.key}, base_parameter_definition(c.key));
    EXPECT_EQ(*value, c.value);
    // This holds for Format too, although the info text of a newly added uniform gives its
    // formatMode as "absolute".
    EXPECT_EQ(base_parameter_inheritance(c.key, after), Inheritance::RelativeToInput);
  }
  Session s = session();
  // The loop saw size and tiling only through evaluation and the common inheritance value. From
  // here on the stored fields are checked directly, including sizeMode, which has an enum of its
  // own.
  node(s, 1).base.sizeMode = SizeMode::Absolute;
  ASSERT_TRUE(reset_node_parameter(BaseParameterRef{1, BaseParameter::OutputSize}, nodes(s), true));
  EXPECT_EQ(node(s, 1).base.sizeMode, SizeMode::RelativeToInput);
  node(s, 1).base.tilingMode = Inheritance::Absolute;
  node(s, 1).base.tiling = {false, false};
  ASSERT_TRUE(reset_node_parameter(BaseParameterRef{1, BaseParameter::Tiling}, nodes(s), true));
  EXPECT_EQ(node(s, 1).base.tiling, (std::array<bool, 2>{true, true}));
  EXPECT_EQ(node(s, 1).base.tilingMode, Inheritance::RelativeToInput);
}

TEST(NodeParameters, ValuesWithoutFunctionsAreReadWithoutCooking) {
  Session s = session();
  const NamedParameter opacity{1, "opacity"};
  // A copy, reused for node 2 and for the missing node 5: evaluation takes the node from the
  // reference and needs the info only to describe the parameter.
  const ParameterInfo info = *require_node_parameter(s, opacity, kCmd);
  // Bound to an input the graph does not have: the node's own value.
  EXPECT_EQ(*evaluate_parameter_function(s, opacity, info), Value::of_float(0.5f));
  // Bound to an input with a value: that value.
  s.package.document.graphs[0].inputs.insert_or_assign("fade", Value::of_float(0.75f));
  // The bound input takes precedence over the node's own 0.5 as soon as the graph has a value for
  // it.
  EXPECT_EQ(*evaluate_parameter_function(s, opacity, info), Value::of_float(0.75f));
  // Neither: the definition's default.
  EXPECT_EQ(*evaluate_parameter_function(s, NamedParameter{2, "opacity"}, info), Value::of_float(1.0f));
  node(s, 2).base.seed = 12;
  // A base parameter without a function gives the node's stored field, here the 12 just written,
  // not the definition's default.
  EXPECT_EQ(*evaluate_parameter_function(s, BaseParameterRef{2, BaseParameter::RandomSeed},
                                         base_parameter_definition(BaseParameter::RandomSeed)),
            Value::of_int(12));
  // No cook result was left in the session by the reads above.
  EXPECT_TRUE(s.cook_result.nodes.empty());
  EXPECT_EQ(failure_text(evaluate_parameter_function(s, NamedParameter{5, "opacity"}, info)), "no node 5");
}

TEST(NodeParameters, FunctionsAreEvaluatedByCookingTheNode) {
  Session s = session();
  const NamedParameter opacity{2, "opacity"};
  const BaseParameterRef seed{2, BaseParameter::RandomSeed};
  const ParameterInfo info = *require_node_parameter(s, opacity, kCmd);
  ASSERT_TRUE(set_parameter_function(opacity, nodes(s), constant(Value::of_float(0.25f))));
  ASSERT_TRUE(set_parameter_function(seed, nodes(s), constant(Value::of_int(7))));
  // Cleared by hand so that the check after evaluation can notice it being set again.
  s.cook_pending = false;
  const std::uint64_t generation = s.generation;
  // A full copy, compared afterwards to show that evaluating a function leaves no change in the
  // document. The cook results, the pending flag and the generation are checked for the same
  // reason: a read must not look like an edit.
  const PackageDocument before = s.package.document;

  EXPECT_EQ(*evaluate_parameter_function(s, opacity, info), Value::of_float(0.25f));
  EXPECT_EQ(*evaluate_parameter_function(s, seed, base_parameter_definition(BaseParameter::RandomSeed)),
            Value::of_int(7));
  EXPECT_EQ(s.package.document, before);
  EXPECT_TRUE(s.cook_result.nodes.empty());
  EXPECT_FALSE(s.cook_pending);
  EXPECT_EQ(s.generation, generation);

  // A function that fails reports the node's error under graph.node.function.
  FunctionGraph broken;
  broken.add_node("no_such_operation", {}, std::nullopt);
  // The output points at the node with the unknown operation, so evaluation cannot finish without
  // it.
  broken.output = broken.nodes[0].id;
  // Setting succeeds even though the operation does not exist; the problem surfaces only when the
  // function is evaluated.
  ASSERT_TRUE(set_parameter_function(seed, nodes(s), broken));
  auto r = evaluate_parameter_function(s, seed, base_parameter_definition(BaseParameter::RandomSeed));
  ASSERT_FALSE(r);
  // command_error() returns a pointer, so it has to be known to be non-null before the next lines
  // read through it. The command name checked there comes from the evaluation itself, as the call
  // passes none.
  ASSERT_NE(r.error().command_error(), nullptr);
  EXPECT_EQ(r.error().command_error()->command, "graph.node.function");
  EXPECT_FALSE(r.error().command_error()->message.empty());
}

}  // namespace node_parameters_test
}  // namespace olv
