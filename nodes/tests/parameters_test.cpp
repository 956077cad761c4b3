/*
 * Checks how stored node parameters become usable values and how they are read and described.
 * resolve_node_parameters turns a sparse ValueMap into one entry per parameter of a
 * NodeDefinition, and clamp_node_parameters must then leave that map as it is. CookContext
 * accessors and the map lookups read such values and fall back to fixed results when the kind does
 * not fit or the name is absent. node_parameter_list describes a single parameter, taken from the
 * catalogue or, for graph instances, from the graph in the document and the instance's own record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "nodes/catalogue.hpp"
#include "nodes/cook.hpp"
#include "nodes/parameters.hpp"

namespace olv {
namespace parameters_test {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Tries the catalogue first and the pattern definitions second. The second result is dereferenced
// unchecked, so the id must be known to one of the two.
const NodeDefinition& def(std::string_view id) {
  if (const NodeDefinition* d = node_definition(id)) return *d;
  return *pattern_node_definition(id);
}

// One parameter stored on its own, and what resolving must make of it.
struct ClampCase {
  const char* node;
  const char* parameter;
  Value stored;
  Value expected;
};

TEST(ResolveNodeParameters, KeepsStoredValuesWithinWidenedRanges) {
  const ClampCase cases[] = {
      // Range 0 .. 0: only non-finite values are replaced.
      {"input_value", "default", Value::of_float(1e30f), Value::of_float(1e30f)},
      // 0 .. 1 widens to -16 .. 17.
      {"blend", "opacity", Value::of_float(1e30f), Value::of_float(17.0f)},
      {"blend", "opacity", Value::of_float(-kInf), Value::of_float(1.0f)},
      {"hsl", "hue", Value::of_float(kNaN), Value::of_float(0.5f)},
      {"transformation", "offset", Value::of_float2({kNaN, 50.0f}), Value::of_float2({0.0f, 33.0f})},
      {"levels", "in_mid", Value::of_float4({kNaN, 2.0f, -100.0f, 0.25f}),
       Value::of_float4({0.5f, 2.0f, -16.0f, 0.25f})},
      // Colours ignore the offered range.
      {"uniform", "color", Value::of_color({kNaN, 20.0f, -20.0f, kInf}),
       Value::of_color({0.0f, 17.0f, -16.0f, 0.0f})},
      {"text", "alignment", Value::of_enum(7), Value::of_enum(2)},
      {"text", "alignment", Value::of_enum(4294967293u), Value::of_enum(2)},
      {"text", "alignment", Value::of_enum(1), Value::of_enum(1)},
      // 0 .. 10000 widens to -160000 .. 170000.
      {"addnode", "numberadded", Value::of_int(2000000), Value::of_int(170000)},
      {"addnode", "numberadded", Value::of_int(std::numeric_limits<std::int32_t>::min()),
       Value::of_int(-160000)},
      // A stored value of another kind is ignored ...
      {"blend", "opacity", Value::of_int(5), Value::of_float(1.0f)},
      {"uniform", "color_mode", Value::of_float(0.0f), Value::of_bool(true)},
      // ... except for the input value's default, which takes any kind.
      {"input_value", "default", Value::of_int(5), Value::of_int(5)},
      {"input_value", "default", Value::of_int2({3, -4}), Value::of_int2({3, -4})},
      {"input_value", "default", Value::of_float2({kNaN, 3.0f}), Value::of_float2({0.0f, 3.0f})},
      // Enums of a definition without options fall back to the default's index
      // (here the default is a float: 0).
      {"input_value", "default", Value::of_enum(6), Value::of_enum(0)},
      {"text", "text", Value::of_text("hi"), Value::of_text("hi")},
  };
  for (const ClampCase& c : cases) {
    ValueMap stored;
    stored.emplace(c.parameter, c.stored);
    // A name the definition lacks must be dropped. The size check below also shows that parameters
    // not stored are filled in.
    stored.emplace("not_a_parameter", Value::of_float(3.0f));
    const NodeDefinition& d = def(c.node);
    const ValueMap resolved = resolve_node_parameters(d, stored);
    EXPECT_EQ(resolved.size(), d.parameters.size()) << c.node;
    EXPECT_FALSE(resolved.contains("not_a_parameter"));
    const auto it = resolved.find(c.parameter);
    // Must be an ASSERT, since the next check dereferences the iterator; a failure here ends the
    // whole test, leaving later cases unrun.
    ASSERT_NE(it, resolved.end()) << c.node << "." << c.parameter;
    EXPECT_TRUE(it->second == c.expected)
        << c.node << "." << c.parameter << " kind " << it->second.kind_name();
  }
}

TEST(ResolveNodeParameters, MissingValuesTakeTheDefaults) {
  const NodeDefinition& uniform = def("uniform");
  const ValueMap resolved = resolve_node_parameters(uniform, {});
  // The count stops the test early, before at() could throw on a missing name.
  ASSERT_EQ(resolved.size(), 2u);
  EXPECT_TRUE(resolved.at("color") == Value::of_color({0.5f, 0.5f, 0.5f, 1.0f}));
  EXPECT_TRUE(resolved.at("color_mode") == Value::of_bool(true));
}

// Resolved parameters are already within range: the evaluation clamps only
// values that bindings and functions change afterwards.
TEST(ResolveNodeParameters, ClampingResolvedValuesChangesNothing) {
  // Non-finite, far outside and ordinary values. Each is written into every numeric component that
  // takes f, so one pass pushes all parameters of a node at once.
  const float floats[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.7f};
  for (const NodeDefinition& d : node_catalogue()) {
    for (const float f : floats) {
      ValueMap stored;
      for (const ParameterDefinition& p : d.parameters) {
        Value v = p.default_value;
        // The as_ accessors give null for another kind and otherwise a pointer into v, so writing
        // through them changes v in place. Kinds not handled here, such as text, are stored with
        // their default unchanged.
        if (v.as_enum() != nullptr) v = Value::of_enum(4000000000u);
        // NaN compares false with 0, so it takes the largest integer, as positive values do.
        if (std::int32_t* i = v.as_int()) *i = f < 0 ? std::numeric_limits<std::int32_t>::min() : 2147483647;
        if (Int2* i = v.as_int2()) *i = {-2147483647, 2147483647};
        if (float* x = v.as_float()) *x = f;
        for (Float4* x : {v.as_float4(), v.as_color()})
          if (x != nullptr) *x = {f, -f, 0.5f, f};
        if (Float2* x = v.as_float2()) *x = {f, -f};
        if (Float3* x = v.as_float3()) *x = {f, -f, 2.0f};
        stored.emplace(p.id, v);
      }
      const ValueMap once = resolve_node_parameters(d, stored);
      ValueMap twice = once;
      clamp_node_parameters(d, twice);
      EXPECT_TRUE(twice == once) << d.id << " with " << f;
    }
    // The defaults must themselves lie within the clamped range, or an untouched node would change
    // when evaluated.
    ValueMap defaults = resolve_node_parameters(d, {});
    const ValueMap kept = defaults;
    clamp_node_parameters(d, defaults);
    EXPECT_TRUE(defaults == kept) << d.id;
  }
}

// --- Accessors -------------------------------------------------------------

CookContext with(const char* id, Value v) {
  // Only this one parameter is set, so reading any other name takes the absent path.
  CookContext c;
  c.parameters.emplace(id, std::move(v));
  return c;
}

TEST(CookContextAccessors, FloatAndIntegerReads) {
  struct Case {
    Value stored;
    float as_float;
    std::int32_t as_int;
  };
  // Floats round to the nearest integer with halves away from zero (2.5 to 3, -2.5 to -3) and
  // saturate at the int32 limits, while an enum above those limits reads as 0. Vectors give their
  // first component only to the read of their own number type: a float2 has no integer and an int3
  // no float. Text is not parsed, so "12" reads as 0.
  const Case cases[] = {
      {Value::of_float(2.5f), 2.5f, 3},
      {Value::of_float(-2.5f), -2.5f, -3},
      {Value::of_float(kInf), 0.0f, 0},
      {Value::of_float(kNaN), 0.0f, 0},
      {Value::of_float(3e9f), 3e9f, 2147483647},
      {Value::of_float(-3e9f), -3e9f, std::numeric_limits<std::int32_t>::min()},
      {Value::of_float2({1.5f, 9.0f}), 1.5f, 0},
      {Value::of_color({0.25f, 1.0f, 1.0f, 1.0f}), 0.25f, 0},
      {Value::of_int(-7), -7.0f, -7},
      {Value::of_int3({4, 5, 6}), 0.0f, 4},
      {Value::of_bool(true), 1.0f, 1},
      {Value::of_enum(7), 7.0f, 7},
      {Value::of_enum(4294967295u), 4294967295.0f, 0},
      {Value::of_text("12"), 0.0f, 0},
  };
  for (const Case& c : cases) {
    const CookContext ctx = with("p", c.stored);
    EXPECT_EQ(ctx.float_("p"), c.as_float) << c.stored.kind_name();
    EXPECT_EQ(ctx.int_("p"), c.as_int) << c.stored.kind_name();
  }
  const CookContext empty;
  EXPECT_EQ(empty.float_("p"), 0.0f);
  EXPECT_EQ(empty.int_("p"), 0);
}

TEST(CookContextAccessors, FlagCurveGradientFallbacks) {
  // NaN counts as set because it differs from 0, although float_ reads it as 0.
  EXPECT_TRUE(with("c", Value::of_float(kNaN)).flag("c"));
  EXPECT_TRUE(with("c", Value::of_int(-1)).flag("c"));
  EXPECT_FALSE(with("c", Value::of_float(0.0f)).flag("c"));
  // An enum is never a flag here, not even with index 1, though float_ and int_ do convert enums.
  EXPECT_FALSE(with("c", Value::of_enum(1)).flag("c"));
  EXPECT_FALSE(CookContext{}.flag("c"));

  EXPECT_EQ(with("curve", Value::of_float(1.0f)).curve("curve"), Curve::default_identity());
  // A falling curve, unlike the identity, so that a wrongly taken fallback would show.
  Curve bent;
  bent.points = {CurvePoint{.x = 0.0f, .y = 1.0f, .left = {}, .right = {}},
                 CurvePoint{.x = 1.0f, .y = 0.0f, .left = {}, .right = {}}};
  EXPECT_EQ(with("curve", Value::of_curve(bent)).curve("curve"), bent);
  EXPECT_EQ(CookContext{}.gradient("g"), Gradient::default_black_white());
}

TEST(CookContextAccessors, GreyInputResamplesOrFills) {
  CookContext ctx;
  ctx.width = 4;
  ctx.height = 2;
  // Pure red at 2 x 1, smaller than the 4 x 2 context: the result must be resampled as well as
  // turned to grey.
  ctx.inputs.push_back(new_filled_image(2, 1, true, {1.0f, 0.0f, 0.0f, 1.0f}));

  const Image from_input = ctx.grey_input(0, 0.7f);
  EXPECT_FALSE(from_input.color());
  EXPECT_EQ(from_input.width(), 4u);
  EXPECT_EQ(from_input.height(), 2u);
  // Pixel (3, 1) lies outside the input's own size. Its value is the luminance weight of red, as
  // green and blue are 0.
  EXPECT_EQ(from_input.texel(3, 1, false)[0], 0.2126f);

  // With one input present, both slots are past the end and give an image filled with the fallback
  // at the context's size.
  for (std::size_t slot : {std::size_t{1}, std::size_t{5}}) {
    const Image filled = ctx.grey_input(slot, 0.7f);
    EXPECT_FALSE(filled.color());
    EXPECT_EQ(filled.width(), 4u);
    EXPECT_EQ(filled.texel(2, 1, false)[0], 0.7f);
  }
  // Slot 1 now exists but is empty, which must act like a slot past the end.
  ctx.inputs.push_back(std::nullopt);
  EXPECT_EQ(ctx.grey_input(1, 0.25f).texel(0, 0, false)[0], 0.25f);
}

// --- Map lookups for function graphs ----------------------------------------

TEST(ParameterLookups, MapReadsAndConversions) {
  ValueMap m;
  m.emplace("nan", Value::of_float(kNaN));
  m.emplace("enum", Value::of_enum(3000000000u));
  m.emplace("int2", Value::of_int2({3, 4}));
  m.emplace("bool", Value::of_bool(true));
  EXPECT_TRUE(std::isnan(parameter_float(m, "nan")));  // no finiteness check here
  // 3000000000 is exact as a float but above the int32 maximum, hence the 0 from parameter_int
  // below.
  EXPECT_EQ(parameter_float(m, "enum"), 3000000000.0f);
  EXPECT_EQ(parameter_float(m, "bool"), 1.0f);
  EXPECT_EQ(parameter_int(m, "enum"), 0);
  EXPECT_EQ(parameter_int(m, "missing"), 0);
  // An int2 converts component by component, while a scalar is not spread over both and gives
  // zeros.
  EXPECT_EQ(parameter_float2(m, "int2"), (Float2{3.0f, 4.0f}));
  EXPECT_EQ(parameter_float2(m, "bool"), (Float2{0.0f, 0.0f}));

  // Unlike parameter_int, which answers 0, value_to_int reports a value it cannot convert. The
  // enum limit is exact: 2147483647 passes and 2147483648 does not.
  EXPECT_EQ(value_to_int(Value::of_float(kNaN)), std::nullopt);
  EXPECT_EQ(value_to_int(Value::of_enum(2147483648u)), std::nullopt);
  EXPECT_EQ(value_to_int(Value::of_enum(2147483647u)), 2147483647);
  EXPECT_EQ(value_to_int(Value::of_float2({1.0f, 2.0f})), std::nullopt);
  EXPECT_EQ(value_to_int(Value::of_int4({-9, 1, 2, 3})), -9);
  EXPECT_EQ(value_to_int(Value::of_float(0.5f)), 1);

  EXPECT_EQ(variable_name(Value::of_text("x")).value(), "x");
  EXPECT_EQ(variable_name(Value::of_float(1.0f)).error(), "variable name must be a string");

  const float a[] = {1.0f, 2.0f, 3.0f};
  const float b[] = {4.0f, 5.0f};
  // b has only two elements, so the third term drops out despite the count of 3: 1·4 + 2·5 = 14.
  EXPECT_EQ(dot_product(a, b, 3), 14.0f);
  EXPECT_EQ(dot_product(a, a, 1), 1.0f);
  // An empty sum is negative zero, the true neutral element of float addition: adding it keeps
  // even a -0 term. EXPECT_EQ treats both zeros as equal, so the sign needs its own check.
  const float zero = dot_product(a, b, 0);
  EXPECT_EQ(zero, 0.0f);
  EXPECT_TRUE(std::signbit(zero));

  const std::optional<std::uint32_t> slots[] = {7u, std::nullopt, 9u};
  const std::map<std::uint32_t, std::uint32_t> types = {{7u, 16u}};
  const std::span<const std::optional<std::uint32_t>> s(slots);
  // Only slot 0 leads to a known type, through 7 to 16. An empty slot, an id absent from types (9)
  // and an index past the end all give 256.
  EXPECT_EQ(input_slot_lookup(s, 0, types), 16u);
  EXPECT_EQ(input_slot_lookup(s, 1, types), 256u);
  EXPECT_EQ(input_slot_lookup(s, 2, types), 256u);
  EXPECT_EQ(input_slot_lookup(s, 3, types), 256u);
}

}  // namespace parameters_test
}  // namespace olv

namespace olv {
namespace parameters_test {

// --- Parameter descriptions -------------------------------------------------

Node node_of(std::string def) {
  Node n;
  // Inside this function def is the parameter and hides the lookup function of the same name.
  n.def = std::move(def);
  return n;
}

TEST(NodeParameterList, CatalogueParameters) {
  // An empty document is enough, since catalogue nodes are described without any graph.
  const PackageDocument doc;
  const Node input = node_of("input_color");
  const std::optional<ParameterInfo> identifier = node_parameter_list(doc, input, "identifier");
  ASSERT_TRUE(identifier);
  EXPECT_EQ(identifier->label, "Identifier");
  EXPECT_FALSE(identifier->bindable);
  const std::optional<ParameterInfo> usage = node_parameter_list(doc, input, "usage");
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->options.size(), 48u);
  EXPECT_EQ(usage->options[9], "Any");
  EXPECT_TRUE(usage->bindable);
  ASSERT_TRUE(node_parameter_list(doc, input, "default"));
  EXPECT_TRUE(node_parameter_list(doc, input, "default")->bindable);

  EXPECT_FALSE(node_parameter_list(doc, node_of("bitmap"), "resource")->bindable);
  EXPECT_FALSE(node_parameter_list(doc, node_of("curve"), "curve")->bindable);
  // An unknown parameter and an unknown node both give an empty result, not a blank description.
  EXPECT_FALSE(node_parameter_list(doc, node_of("input_color"), "nope"));
  EXPECT_FALSE(node_parameter_list(doc, node_of("no_such_node"), "default"));

  // The input value's default is the node's own stored value when plain.
  Node value = node_of("input_value");
  value.params.emplace("default", Value::of_int2({4, 5}));
  EXPECT_TRUE(node_parameter_list(doc, value, "default")->default_value == Value::of_int2({4, 5}));
  // emplace would keep the int2 already stored under this key. A curve is not a plain value, so
  // the description returns to float 0.
  value.params.insert_or_assign("default", Value::of_curve(Curve::default_identity()));
  EXPECT_TRUE(node_parameter_list(doc, value, "default")->default_value == Value::of_float(0.0f));
}

TEST(NodeParameterList, GraphInstanceParameters) {
  PackageDocument doc;
  Graph sub("sub");
  ExposedParameter amount;
  amount.id = "amount";
  amount.label = "Amount";
  amount.default_value = Value::of_float(0.3f);
  amount.min = 0.0f;
  amount.max = 2.0f;
  sub.exposed.push_back(amount);
  ExposedParameter shape;
  shape.id = "shape";
  shape.label = "Shape";
  shape.default_value = Value::of_curve(Curve::default_identity());
  sub.exposed.push_back(shape);
  // The graph's own input value overrides the default of the exposed parameter: 0.7 is expected
  // below, not 0.3.
  sub.inputs.emplace("amount", Value::of_float(0.7f));
  // push_back stores a copy, so sub must be complete by now.
  doc.graphs.push_back(sub);

  Node inst = node_of("graph_instance");
  inst.instance = GraphInstance{};
  inst.instance->graph = "sub";
  // A value the graph does not expose, known only from the instance's record.
  inst.instance->input_values.emplace("extra", Value::of_int(3));

  const std::optional<ParameterInfo> a = node_parameter_list(doc, inst, "amount");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->label, "Amount");
  EXPECT_TRUE(a->default_value == Value::of_float(0.7f));
  EXPECT_EQ(a->max, 2.0f);
  EXPECT_TRUE(a->bindable);
  EXPECT_FALSE(node_parameter_list(doc, inst, "shape")->bindable);

  const std::optional<ParameterInfo> extra = node_parameter_list(doc, inst, "extra");
  ASSERT_TRUE(extra);
  // With no exposed parameter behind it, the id serves as label and the maximum is 1, even though
  // the value held is 3.
  EXPECT_EQ(extra->label, "extra");
  EXPECT_EQ(extra->max, 1.0f);
  EXPECT_TRUE(extra->default_value == Value::of_int(3));
  EXPECT_FALSE(node_parameter_list(doc, inst, "missing"));

  // An instance whose graph cannot be found still answers from its record.
  inst.instance->graph = "gone";
  // amount was described by the graph alone and goes with it; extra lives in input_values and
  // stays.
  EXPECT_FALSE(node_parameter_list(doc, inst, "amount"));
  EXPECT_TRUE(node_parameter_list(doc, inst, "extra"));
}

TEST(BaseParameterDefinition, FixedDescriptions) {
  const ParameterInfo size = base_parameter_definition(BaseParameter::OutputSize);
  EXPECT_EQ(size.id, "outputsize");
  EXPECT_EQ(size.label, "Output size");
  EXPECT_TRUE(size.default_value == Value::of_int2({0, 0}));
  EXPECT_EQ(size.min, -12.0f);
  EXPECT_EQ(size.max, 13.0f);
  EXPECT_TRUE(size.bindable);
  const ParameterInfo tiling = base_parameter_definition(BaseParameter::Tiling);
  EXPECT_EQ(tiling.label, "Tiling mode");
  // The default is a plain integer that indexes the options: 3 is "H and V tiling".
  EXPECT_TRUE(tiling.default_value == Value::of_int(3));
  // Stops the test before options[3] could be read out of range.
  ASSERT_EQ(tiling.options.size(), 4u);
  EXPECT_EQ(tiling.options[3], "H and V tiling");
  EXPECT_EQ(base_parameter_definition(BaseParameter::PixelSize).min, 0.001f);
  EXPECT_EQ(base_parameter_definition(BaseParameter::Format).options[2], "16 bit floating point");
}

}  // namespace parameters_test
}  // namespace olv
