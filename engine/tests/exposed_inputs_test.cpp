/*
 * Checks the rules that decide how a graph input is typed, edited and looked up when it is exposed
 * or instanced. Tables of cases cover the pure helpers: port type codes, editor choice, pattern
 * defaults and argument parsing. The last test builds a two-graph session, because finding an
 * instanced input goes from the active graph to a node, from there to the graph it names, and then
 * to that graph's exposed parameters. Failed lookups give null or an empty optional, which callers
 * have to check.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "engine/exposed_checks.hpp"
#include "engine/port_types.hpp"
#include "engine/session.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/parameters.hpp"

namespace olv {
namespace exposed_inputs_test {

using E = ParameterEditor;

// The instance is engaged before its inputs are assigned, since writing through an empty optional
// is undefined.
Node instance_node(std::vector<GraphPort> inputs) {
  Node n;
  n.def = "graph_instance";
  n.instance = GraphInstance{};
  n.instance->inputs = std::move(inputs);
  return n;
}

TEST(PortValueTypes, OwnValueInputsWinThenInstanceDeclarations) {
  // Only the declarations of `a` (512) and `s` (16384) replace a found code of 3. Those of `img`,
  // `gap`, `hi` and `mask` leave it at 3, as does an undeclared port. A found 256 is kept even
  // though `a` declares 512.
  const Node inst = instance_node({{"img", 1}, {"a", 512}, {"gap", 8}, {"hi", 4096}, {"mask", 768}, {"s", 16384}});
  Node plain;
  plain.def = "blend";
  struct Case {
    std::uint32_t found;
    const Node* node;
    const char* port;
    std::uint32_t want;
  };
  const Case cases[] = {
      {3, &inst, "a", 512},      {256, &inst, "a", 256},   {3, &inst, "s", 16384}, {3, &inst, "gap", 3},
      {3, &inst, "hi", 3},       {3, &inst, "mask", 3},    {3, &inst, "img", 3},   {3, &inst, "none", 3},
      {3, &plain, "a", 3},       {1024, &plain, "a", 1024},
  };
  for (const Case& c : cases)
    EXPECT_EQ(node_input_value_type(c.found, *c.node, c.port), c.want) << c.port << " found " << c.found;
}

TEST(PortValueTypes, EditorsAreRecordedOnlyWhenNotTheDefault) {
  struct Case {
    std::optional<E> asked;
    ValueKind kind;
    std::optional<E> stored;
  };
  // Color is stored for a Float4 but not for a Color value, where it is the default. Input on a
  // Curve also stores nothing.
  const Case cases[] = {
      {E::Slider, ValueKind::Float, std::nullopt}, {E::Input, ValueKind::Float, E::Input},
      {E::Toggle, ValueKind::Bool, std::nullopt},  {std::nullopt, ValueKind::Float, std::nullopt},
      {E::Color, ValueKind::Color, std::nullopt},  {E::Input, ValueKind::Color, E::Input},
      {E::Color, ValueKind::Float4, E::Color},     {E::Dropdown, ValueKind::Enum, std::nullopt},
      {E::Input, ValueKind::Curve, std::nullopt},  {E::Text, ValueKind::Text, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(editor_to_store(c.asked, c.kind), c.stored) << kind_name(c.kind);
}

TEST(PortValueTypes, FxMapPatternFallsBackToTheCatalogueDefault) {
  const Value own = Value::of_pattern_graph(PatternGraph{});
  // Addresses are compared, not contents: the result is the caller's own value or the catalogue's
  // default itself, never a temporary copy.
  EXPECT_EQ(pattern_parameter_def(&own, "fx_map"), &own);
  const Value* fallback = pattern_parameter_def(nullptr, "fx_map");
  ASSERT_NE(fallback, nullptr);
  EXPECT_NE(fallback->as_pattern_graph(), nullptr);
  EXPECT_EQ(fallback, &node_definition("fx_map")->parameter("pattern")->default_value);
  // A definition without a pattern and an unknown definition both give null.
  EXPECT_EQ(pattern_parameter_def(nullptr, "blend"), nullptr);
  EXPECT_EQ(pattern_parameter_def(nullptr, "no_such_node"), nullptr);
}

TEST(ExposedInputChecks, TypeCodesAndEditorsByKind) {
  EXPECT_FALSE(type_code_mismatch(2048, ValueKind::Color));  // a colour fits a float4 parameter
  EXPECT_FALSE(type_code_mismatch(16, ValueKind::Enum));     // an enum fits an int parameter
  EXPECT_FALSE(type_code_mismatch(256, ValueKind::Float));
  EXPECT_TRUE(type_code_mismatch(512, ValueKind::Float));
  EXPECT_TRUE(type_code_mismatch(4, ValueKind::Int));
  for (ValueKind k : {ValueKind::Curve, ValueKind::Gradient, ValueKind::Function, ValueKind::PatternGraph})
    EXPECT_TRUE(type_code_mismatch(0, k));

  struct Case {
    ValueKind kind;
    E editor;
    bool unsupported;
  };
  // Color needs at least three components here: Float3 takes it, Float2 does not. Text takes Text
  // but not Input.
  const Case cases[] = {
      {ValueKind::Float3, E::Color, false}, {ValueKind::Int, E::Color, true},    {ValueKind::Int4, E::Input, false},
      {ValueKind::Float2, E::Color, true},  {ValueKind::Bool, E::Toggle, false}, {ValueKind::Bool, E::Slider, true},
      {ValueKind::Text, E::Text, false},    {ValueKind::Text, E::Input, true},   {ValueKind::Color, E::Input, false},
      {ValueKind::Color, E::Slider, true},  {ValueKind::Enum, E::Dropdown, false}, {ValueKind::Curve, E::Input, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(editor_unsupported(c.kind, c.editor), c.unsupported)
        << kind_name(c.kind) << " " << parameter_editor_names[static_cast<std::size_t>(c.editor)];
}

TEST(ExposedInputChecks, EditorArgument) {
  EXPECT_EQ(parse_editor(Json("dropdown")), E::Dropdown);
  EXPECT_EQ(parse_editor(Json("text")), E::Text);
  // Names are matched with their case, so `Slider` fails like `knob`. A number and null get the
  // same message as an unknown name.
  for (const Json& bad : {Json("Slider"), Json(1), Json(), Json("knob")})
    EXPECT_EQ(EngineError(parse_editor(bad).error()).text(), "`graph.exposed.add`: unknown parameter editor")
        << json_text(bad);
}

TEST(ExposedInputChecks, InstancedGraphInputsAndRetypedValues) {
  PackageDocument doc("p");
  Graph a("A");
  ExposedParameter amount;
  amount.id = "amount";
  amount.default_value = Value::of_float(0.5f);
  ExposedParameter seed;
  seed.id = "randomseed";
  seed.default_value = Value::of_int(0);
  a.exposed = {amount, seed};
  Graph b("B");
  const NodeId inst = *b.add_node("graph_instance", {0, 0});
  // The instance refers to its graph by name, through the `graph` parameter.
  b.find_node(inst)->params.insert_or_assign("graph", Value::of_text("A"));
  const NodeId plain = *b.add_node("blend", {0, 0});
  doc.graphs.push_back(std::move(a));
  doc.graphs.push_back(std::move(b));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  // Node ids are looked up in the active graph, so B, at index 1 after A, has to be the active
  // one.
  s.package.active_graph = 1;

  const ExposedParameter* found = instanced_graph_input(s, inst, "amount");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->default_value, Value::of_float(0.5f));
  // A base parameter is matched to the exposed input by its identifier, here `randomseed`. Tiling
  // finds nothing because A does not expose it.
  const ExposedParameter* by_base = instanced_graph_input(s, inst, BaseParameter(BaseParameter::RandomSeed));
  ASSERT_NE(by_base, nullptr);
  EXPECT_EQ(by_base->id, "randomseed");
  EXPECT_EQ(instanced_graph_input(s, inst, BaseParameter(BaseParameter::Tiling)), nullptr);
  EXPECT_EQ(instanced_graph_input(s, inst, "opacity"), nullptr);
  EXPECT_EQ(instanced_graph_input(s, plain, "amount"), nullptr);
  EXPECT_EQ(instanced_graph_input(s, 99, "amount"), nullptr);
  // With two graphs, index 5 is out of range, and the lookup answers null instead of reading past
  // the end.
  s.package.active_graph = 5;
  EXPECT_EQ(instanced_graph_input(s, inst, "amount"), nullptr);

  // The default value is the only field set, so its kind alone is the target: int 3 becomes 3.0, a
  // float passes unchanged and text has no conversion.
  ParameterInfo float_def;
  float_def.default_value = Value::of_float(0.0f);
  EXPECT_EQ(retype_value(Value::of_int(3), float_def), Value::of_float(3.0f));
  EXPECT_EQ(retype_value(Value::of_float(0.25f), float_def), Value::of_float(0.25f));
  EXPECT_EQ(retype_value(Value::of_text("x"), float_def), std::nullopt);
}

}  // namespace exposed_inputs_test
}  // namespace olv
