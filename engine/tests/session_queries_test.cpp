#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/function_variables.hpp"
#include "engine/session.hpp"
#include "eval/tests/eval_fixtures.hpp"

namespace olv {
namespace session_queries_test {

using T = FunctionGraphTarget;

// The function every target below names: a Get Float2 node (1) reading
// "offset", an Is Defined node (2), a "set" of the Float2 variable "shift" (4,
// from a constant), a "set" of the Float variable "$time" (6), a Get Float4
// of "fade" (7) and a "set" of the Float "tint" (9).
FunctionGraph variables_function() {
  FunctionGraph f;
  const std::uint32_t get = f.add_node("get_float2", {}, Value::of_text("offset"));
  f.add_node("isdefined", {}, Value::of_text("offset"));
  const std::uint32_t c2 = f.add_constant_node(Value::of_float2({1, 2}));
  const std::uint32_t set2[] = {c2};
  f.add_node("set", set2, Value::of_text("shift"));
  const std::uint32_t c1 = f.add_constant_node(Value::of_float(1));
  const std::uint32_t set1[] = {c1};
  f.add_node("set", set1, Value::of_text("$time"));
  f.add_node("get_float4", {}, Value::of_text("fade"));
  const std::uint32_t c3 = f.add_constant_node(Value::of_float(1));
  const std::uint32_t set3[] = {c3};
  f.add_node("set", set3, Value::of_text("tint"));
  f.output = get;
  return f;
}

// Exposed inputs: "fade" (float), "tint" (colour), "curve" (not a variable).
// Node 1 blend with a dynamic function of "opacity" and the value input
// "fade" (Float2); node 2 pixel processor with the function; node 3 FX-map
// whose pattern node 1 holds the function in "opacity"; node 4 a value
// processor holding the function.
Session session() {
  PackageDocument doc("doc");
  Graph g = eval_test::small_graph("Main", 4);
  for (auto [id, value] : {std::pair{"fade", Value::of_float(0.5f)}, std::pair{"tint", Value::of_color({1, 1, 1, 1})},
                           std::pair{"curve", Value::of_curve(Curve::default_identity())}}) {
    ExposedParameter input;
    input.id = id;
    input.default_value = value;
    g.exposed.push_back(std::move(input));
  }
  const NodeId blend = *g.add_node("blend", {0, 0});
  g.find_node(blend)->functions.emplace("opacity", variables_function());
  g.find_node(blend)->inputValues.emplace("fade", TypeCode::Float2);
  const NodeId pixels = *g.add_node("pixel_processor", {0, 0});
  g.find_node(pixels)->params.insert_or_assign("function", Value::of_function(variables_function()));
  const NodeId fx = *g.add_node("fx_map", {0, 0});
  PatternGraph pattern;
  PatternNode quadrant;
  quadrant.id = 1;
  quadrant.children.resize(4);
  quadrant.parameters.emplace("opacity", Value::of_function(variables_function()));
  pattern.nodes.push_back(std::move(quadrant));
  pattern.root = 1;
  g.find_node(fx)->params.insert_or_assign("pattern", Value::of_pattern_graph(std::move(pattern)));
  const NodeId values = *g.add_node("value_processor", {0, 0});
  g.find_node(values)->params.insert_or_assign("function", Value::of_function(variables_function()));
  doc.graphs.push_back(std::move(g));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

std::vector<std::string> names(const std::vector<FunctionVariable>& vars) {
  std::vector<std::string> out;
  for (const FunctionVariable& v : vars) out.push_back(v.name);
  return out;
}

std::vector<std::string> listed(const Session& s, const T& target, std::uint32_t node) {
  auto r = s.function_variables(target, node);
  if (!r) {
    ADD_FAILURE() << r.error().text();
    return {};
  }
  return names(*r);
}

TEST(FunctionVariables, IsDefinedListsTheContextsSystemVariablesAndEveryUserVariable) {
  const Session s = session();
  auto r = s.function_variables(T{T::Dynamic{1, "opacity"}}, 2);
  ASSERT_TRUE(r) << r.error().text();
  // "fade" is the owner's Float2 value input, replacing the exposed float;
  // "tint" the exposed colour, not the "set" node's Float; "$time" set by a
  // node is no user variable.
  const std::vector<FunctionVariable> expected = {
      {"$normalformat", TypeCode::Integer, true}, {"$tiling", TypeCode::Integer, true},
      {"$pixelratio", TypeCode::Integer, true},   {"$uvtile", TypeCode::Integer2, true},
      {"$physicalsize", TypeCode::Float3, true},  {"$size", TypeCode::Float2, true},
      {"$sizelog2", TypeCode::Float2, true},      {"$time", TypeCode::Float, true},
      {"fade", TypeCode::Float2, false},          {"offset", TypeCode::Float2, false},
      {"shift", TypeCode::Float2, false},         {"tint", TypeCode::Float4, false},
  };
  EXPECT_EQ(*r, expected);
}

TEST(FunctionVariables, AGetNodeListsVariablesOfItsTypeInEachContext) {
  const Session s = session();
  const std::vector<std::string> value_context = {"$size", "$sizelog2", "fade", "offset", "shift"};
  EXPECT_EQ(listed(s, T{T::Dynamic{1, "opacity"}}, 1), value_context);
  // Without the owner's value input "fade" is a float, not listed.
  EXPECT_EQ(listed(s, T{T::Parameter{4, "function"}}, 1), (std::vector<std::string>{"$size", "$sizelog2", "offset", "shift"}));
  const std::vector<std::string> with_pos = {"$size", "$sizelog2", "$pos", "offset", "shift"};
  EXPECT_EQ(listed(s, T{T::Pattern{3, 1, "opacity"}}, 1), with_pos);
  EXPECT_EQ(listed(s, T{T::Parameter{2, "function"}}, 1), with_pos);
  // A Get Float4: the exposed colour, no system variable.
  EXPECT_EQ(listed(s, T{T::Pattern{3, 1, "opacity"}}, 7), std::vector<std::string>{"tint"});

  auto fx = s.function_variables(T{T::Pattern{3, 1, "opacity"}}, 2);
  ASSERT_TRUE(fx);
  EXPECT_EQ(fx->size(), 12u + 4u);
  EXPECT_EQ((*fx)[11].name, "$number");
}

TEST(FunctionVariables, RefusalsNameTheirCause) {
  Session s = session();
  auto text = [&](const T& target, std::uint32_t node) {
    auto r = s.function_variables(target, node);
    return r ? std::string("(listed)") : r.error().text();
  };
  // "get" without the underscore is refused before the graph is typed.
  s.package.document.graphs[0].find_node(1)->functions.at("opacity").add_node("get", {}, Value::of_text("x"));
  EXPECT_EQ(text(T{T::Dynamic{1, "opacity"}}, 10), "`graph.function.variables`: select a Get or Is Defined node");
  s.package.document.graphs[0].find_node(1)->functions.at("opacity").nodes.pop_back();
  EXPECT_EQ(text(T{T::Dynamic{1, "opacity"}}, 4), "`graph.function.variables`: select a Get or Is Defined node");
  EXPECT_EQ(text(T{T::Dynamic{1, "opacity"}}, 99), "`graph.function.variables`: missing function node");
  EXPECT_EQ(text(T{T::Dynamic{1, "nothing"}}, 1), "`graph.function.edit`: missing parameter function");
  EXPECT_EQ(text(T{T::Dynamic{8, "opacity"}}, 1), "no node 8");

  // A cycle: the typing failure under graph.function.variables.
  FunctionGraph& f = s.package.document.graphs[0].find_node(1)->functions.at("opacity");
  const std::uint32_t a = f.add_node("add", {}, std::nullopt);
  const std::uint32_t a_in[] = {a};
  const std::uint32_t b = f.add_node("neg", a_in, std::nullopt);
  f.nodes[f.nodes.size() - 2].inputs = {b, b};
  auto r = s.function_variables(T{T::Dynamic{1, "opacity"}}, 1);
  ASSERT_FALSE(r);
  ASSERT_NE(r.error().command_error(), nullptr);
  EXPECT_EQ(r.error().command_error()->command, "graph.function.variables");
  EXPECT_NE(r.error().command_error()->message.find("cycle"), std::string::npos) << r.error().text();
}

TEST(FunctionVariables, SystemEntriesByContextAndType) {
  EXPECT_EQ(system_variable_entries(FunctionVariableContext::Value, std::nullopt).size(), 8u);
  EXPECT_EQ(system_variable_entries(FunctionVariableContext::PixelProcessor, std::nullopt).back().name, "$pos");
  EXPECT_EQ(names(system_variable_entries(FunctionVariableContext::FxMap, TypeCode::Float)),
            (std::vector<std::string>{"$time", "$depth", "$depthpow2", "$number"}));
  EXPECT_TRUE(system_variable_entries(FunctionVariableContext::FxMap, TypeCode::String).empty());
}

TEST(SessionQueries, NodePortsOfTheActiveGraph) {
  Session s = session();
  // The value input "fade" of the node, then the blend's image inputs.
  EXPECT_EQ(s.node_input_ports(1), (std::vector<std::string>{"fade", "foreground", "background", "mask"}));
  EXPECT_EQ(s.node_output_ports(1), std::vector<std::string>{"output"});
  EXPECT_TRUE(s.node_output_ports(77).empty());
  EXPECT_TRUE(s.node_input_ports(77).empty());
  s.package.active_graph = 5;
  EXPECT_TRUE(s.node_output_ports(1).empty());
}

TEST(SessionQueries, PackagesAreListedWithTheirFoldersAndGraphs) {
  PackageDocument doc("Floors");
  doc.graphs.push_back(Graph("Wood"));
  doc.graphs.back().folder = "Materials/Floors";
  doc.graphs.push_back(Graph("Wood"));
  doc.graphs.back().function = FunctionGraph{};
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  ASSERT_TRUE(s.add_package(PackageDocument("Second"), std::string("/tmp/second.sbs")));
  s.package.modified = true;

  auto expected = parse_json(R"([
    {"active": false, "folders": ["Materials", "Materials/Floors", "Resources"], "id": 0, "modified": false,
     "name": "Floors", "path": null,
     "graphs": [{"index": 0, "kind": "material", "name": "Wood", "path": "Materials/Floors/Wood"},
                {"index": 1, "kind": "function", "name": "Wood", "path": "Wood"}]},
    {"active": true, "folders": ["Resources"], "graphs": [], "id": 1, "modified": true, "name": "Second",
     "path": "/tmp/second.sbs"}])");
  ASSERT_TRUE(expected);
  EXPECT_EQ(s.packages_to_json(), *expected);

  EXPECT_EQ((*s.document_by_id(0))->name, "Floors");
  EXPECT_EQ((*s.document_by_id(1))->name, "Second");
  EXPECT_EQ(s.document_by_id(2).error().text(), "`package`: The inspected package is no longer open");

  s.clear_parked_packages();
  EXPECT_EQ(s.packages_to_json(), Json(JsonArray{}));
  EXPECT_FALSE(s.document_by_id(1));
}

}  // namespace session_queries_test
}  // namespace olv
