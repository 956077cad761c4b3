/*
 * Runs the graphs of the built-in function package through the real compiler and interpreter and
 * checks what they return. Rows of arguments and expected values go through `call`, which wraps
 * the function in a small caller graph; `near` judges the result and `show` prints it on failure.
 * Where a row states no exact value, a predicate is checked instead. The names that ran are
 * collected, and a package graph without a row fails the first test. The remaining tests cover the
 * package's structure, its round trip through SBS text and the errors of the function DSL.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/library/builtin_function_dsl.hpp"
#include "formats/library/builtin_functions.hpp"
#include "formats/sbs/package_reader.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/function/instances.hpp"
#include "nodes/function/interpreter.hpp"
#include "nodes/function/values.hpp"
#include "core/numeric.hpp"

namespace olv {
namespace builtin_functions_test {

// These builders fix the value type as well as the number. The type matters because `near`
// compares type codes first, so a row expecting `I(1)` fails against a result of `F(1)`.
Value F(float x) { return Value::of_float(x); }
Value F2(float x, float y) { return Value::of_float2({x, y}); }
Value F3(float x, float y, float z) { return Value::of_float3({x, y, z}); }
Value F4(float x, float y, float z, float w) { return Value::of_float4({x, y, z, w}); }
Value I(std::int32_t x) { return Value::of_int(x); }
Value I2(std::int32_t x, std::int32_t y) { return Value::of_int2({x, y}); }
Value B(bool b) { return Value::of_bool(b); }

// If the package cannot be built, a failure is recorded but a reference still comes back, to an
// empty document. Lookups then find nothing and the tests fail in the ordinary way instead of
// dereferencing an error.
const PackageDocument& package() {
  auto doc = builtin_functions_package();
  if (!doc) ADD_FAILURE() << doc.error();
  // Initialised by the first call only, so every caller sees the same document. Graph pointers
  // taken from it stay valid for the rest of the run.
  static const std::shared_ptr<const PackageDocument> held = doc ? *doc : std::make_shared<PackageDocument>();
  return *held;
}

// The folder plays no part in the match, so this relies on names being unique across the package,
// which PackageStructure checks. The pointer leads into the shared document and is not owned by
// the caller; it is null when no name matches.
const Graph* function_named(std::string_view id) {
  for (const Graph& g : package().graphs)
    if (g.name == id) return &g;
  return nullptr;
}

// Calls the function through an instance node fed by constants, as a user's
// function graph would.
std::expected<Value, std::string> call(std::string_view id, const std::vector<Value>& args,
                                       const ValueMap& variables = {}, std::uint32_t seed = 0) {
  const Graph* fn = function_named(id);
  if (fn == nullptr) return std::unexpected("no function " + std::string(id));
  FunctionGraph caller;
  std::vector<std::uint32_t> wires;
  // Constants are added in argument order and their node indices become the instance's wires. A
  // row must therefore list its arguments in the order of the function's exposed parameters.
  for (const Value& v : args) wires.push_back(caller.add_constant_node(v));
  const std::uint32_t node = caller.add_node("instance", wires, std::nullopt);
  // `nodes.back()` is the instance node only because it was the last one added. A node added
  // between these lines would receive the instance data instead.
  caller.nodes.back().instance = GraphInstance{};
  caller.nodes.back().instance->graph = fn->path();
  // Declares one input per exposed parameter, with its type read from the parameter's default
  // value.
  for (const ExposedParameter& p : fn->exposed)
    caller.nodes.back().instance->inputs.push_back({p.id, value_type_code(p.default_value)});
  caller.output = node;
  InstanceChain chain;
  std::uint64_t nodes = 4096;
  // Must run before compilation, since it works on the instance node of `caller` using the package
  // that holds the called graph.
  refresh_function_instances(caller, package(), package().dependencies, chain, nodes);
  // Gives compilation the full allowance again, whatever the refresh used of it.
  nodes = 4096;
  // The seed enters here and not at the run, so trying another seed means compiling the program
  // again. The prefix on the error tells a graph that would not compile from one that failed while
  // running.
  auto program = compile_function_graph(caller, seed, 0, nodes);
  if (!program) return std::unexpected("compile: " + program.error());
  FunctionContext ctx;
  // Only a pointer is stored. The default argument is a temporary, but it lives until the full
  // expression containing the call ends, which is after the run has finished.
  ctx.variables = &variables;
  FunctionMachine machine;
  std::uint64_t budget = function_step_budget;
  return run_function_program(*program, ctx, machine, budget);
}

// Text for failure messages. Booleans become words and other values a bracketed list of their
// components, so `I2(9, 10)` reads "(9 10)" and `F(0.5f)` reads "(0.500000)".
std::string show(const Value& v) {
  if (const bool* b = v.as_bool()) return *b ? "true" : "false";
  std::string s = "(";
  FloatLanes f;
  IntLanes i;
  const int n = value_component_count(v);
  // Integers are tried first so that they print without decimals.
  if (try_int_lanes(v, i)) {
    for (int k = 0; k < n; ++k) s += (k ? " " : "") + std::to_string(i[k]);
  } else if (try_float_lanes(v, f)) {
    for (int k = 0; k < n; ++k) s += (k ? " " : "") + std::to_string(f[k]);
  }
  return s + ")";
}

// `a` is the result and `b` the expected value. The order matters, because the tolerance is scaled
// by `b`. The tolerance applies to floats alone; booleans and integers must match exactly.
bool near(const Value& a, const Value& b, float tol) {
  if (value_type_code(a) != value_type_code(b)) return false;
  if (a.as_bool()) return *a.as_bool() == *b.as_bool();
  IntLanes ia, ib;
  if (try_int_lanes(a, ia) && try_int_lanes(b, ib)) return ia == ib;
  FloatLanes fa, fb;
  if (!try_float_lanes(a, fa) || !try_float_lanes(b, fb)) return false;
  // The tolerance is absolute while the expected component is at most 1 in size and relative above
  // that. With 1e-4, an expected 0.25 allows 0.0001 and an expected 50 allows 0.005. The test is
  // written as a negated `<=` so that a NaN component fails, where a plain `>` would let it
  // through.
  for (int k = 0; k < value_component_count(a); ++k)
    if (!(std::fabs(fa[k] - fb[k]) <= tol * std::max(1.0f, std::fabs(fb[k])))) return false;
  return true;
}

// One row of the table: a function, its arguments in parameter order and the value it must return.
struct Case {
  std::string_view fn;
  std::vector<Value> in;
  Value out;
  float tol = 1e-4f;
  // Variables the function reads by name while running. The Wave rows use this to fix `$time`,
  // which makes their results repeatable.
  ValueMap vars = {};
};


// Works out the expected channel for the AgX rows with grey input, independently of the graph
// under test. One channel is enough because those rows have three equal channels and expect three
// equal results.
float agx_grey(float v) {
  // Maps log2 of the input to 0..1, with no clamp, so `v` must be positive and inside the range.
  // For 0.18 the log is about -2.474, the sum is 10 and `l` is about 0.606.
  const float l = (std::log2(v) + 12.47393f) / 16.499999f;
  // Horner's scheme: it starts from the two highest coefficients, and each of the five steps
  // multiplies by `l` and adds the next, giving a polynomial of degree six. The list must stay in
  // descending order of power. For `l` = 0.606 the result is about 0.497, which the final power
  // turns into about 0.215.
  float p = 15.5f * l - 40.14f;
  for (float c : {31.96f, -6.868f, 0.4298f, 0.1191f, -0.00232f}) p = p * l + c;
  return std::pow(p, 2.2f);
}

std::vector<Case> cases() {
  // This is the row's input 0.5 less 0.004. The next Hejl row feeds 0.002, below that offset, and
  // expects 0 rather than a negative colour.
  const float hejl_x = 0.496f;
  const float hejl = hejl_x * (6.2f * hejl_x + 0.5f) / (hejl_x * (6.2f * hejl_x + 1.7f) + 0.06f);
  const float agx = agx_grey(0.18f);
  // Conventions the rows pin down: hue is a fraction of a turn, so (0.2, 0.4, 0.6) has hue (4 -
  // 0.2 / 0.4) / 6 = 0.5833. A Float4 matrix is stored row by row, so (1, 2, 3, 4) times (5, 6, 7,
  // 8) starts with 1 * 5 + 2 * 7 = 19. `fmod` keeps the sign of the dividend, giving -1.5 for -5.5
  // and 2, while `frac` measures from the floor, giving 0.75 for -1.25. `round_float1` takes 2.5
  // up to 3.
  return {
      {"tonemap_Hejl", {F3(0.5, 0.5, 0.5)}, F3(hejl, hejl, hejl)},
      {"tonemap_Hejl", {F3(0, 0.002f, 0)}, F3(0, 0, 0)},
      {"tonemap_ACES", {F3(0.5, 0, 100)}, F3(0.6425f / 1.0425f, 0, 1), 1e-3f},
      {"tonemap_AgX_approx", {F3(0.18f, 0.18f, 0.18f)}, F3(agx, agx, agx), 2e-3f},
      {"tonemap_AgX", {F3(0.18f, 0.18f, 0.18f), F3(1, 1, 1), F3(1, 1, 1), F3(0, 0, 0), F(1)}, F3(agx, agx, agx), 2e-3f},
      {"tonemap_AgX_look", {F3(0.5, 0.5, 0.5), F3(0.1f, 0.1f, 0.1f), F3(2, 2, 2), F3(2, 2, 2), F(1)}, F3(1.21f, 1.21f, 1.21f)},
      {"tonemap_AgX_look", {F3(1, 0, 0), F3(0, 0, 0), F3(1, 1, 1), F3(1, 1, 1), F(0)}, F3(0.2126f, 0.2126f, 0.2126f)},

      {"ease_in_circ", {F(0.5)}, F(0.1339746f)},
      {"ease_out_circ", {F(0.5)}, F(0.8660254f)},
      {"ease_in_out_circ", {F(0.25)}, F(0.0669873f)},
      {"ease_in_out_circ", {F(0.75)}, F(0.9330127f)},
      {"ease_in_expo", {F(0)}, F(0)},
      {"ease_in_expo", {F(0.5)}, F(0.03125f)},
      {"ease_out_expo", {F(0.5)}, F(0.96875f)},
      {"ease_out_expo", {F(1)}, F(1)},
      {"ease_in_out_expo", {F(0.25)}, F(0.015625f)},
      {"ease_in_out_expo", {F(0.75)}, F(0.984375f)},
      {"ease_in_quint", {F(0.5)}, F(0.03125f)},
      {"ease_out_quint", {F(0.5)}, F(0.96875f)},
      {"ease_in_out_quint", {F(0.25)}, F(0.015625f)},
      {"ease_in_out_quint", {F(0.75)}, F(0.984375f)},
      {"ease_in_quart", {F(0.5)}, F(0.0625f)},
      {"ease_out_quart", {F(0.5)}, F(0.9375f)},
      {"ease_in_out_quart", {F(0.25)}, F(0.03125f)},
      {"ease_in_out_quart", {F(0.75)}, F(0.96875f)},
      {"ease_in_cubic", {F(0.5)}, F(0.125f)},
      {"ease_out_cubic", {F(0.5)}, F(0.875f)},
      {"ease_in_out_cubic", {F(0.25)}, F(0.0625f)},
      {"ease_in_out_cubic", {F(0.75)}, F(0.9375f)},
      {"ease_in_quad", {F(0.5)}, F(0.25f)},
      {"ease_out_quad", {F(0.5)}, F(0.75f)},
      {"ease_in_out_quad", {F(0.25)}, F(0.125f)},
      {"ease_in_out_quad", {F(0.75)}, F(0.875f)},
      {"ease_in_sine", {F(0.5)}, F(0.2928932f)},
      {"ease_out_sine", {F(0.5)}, F(0.7071068f)},
      {"ease_in_out_sine", {F(0.25)}, F(0.1464466f)},
      {"ease_in_out_sine", {F(1)}, F(1)},

      {"non_square_output_size", {I(1), I2(9, 10), B(true)}, I2(10, 11)},
      {"non_square_output_size", {I(1), I2(9, 10), B(false)}, I2(10, 10)},
      {"non_square_output_size_v2", {F(2), I2(9, 10), B(true), F2(0, 0)}, I2(10, 11)},
      {"non_square_output_size_v2", {F(1), I2(9, 10), B(false), F2(0, 0)}, I2(9, 9)},
      {"non_square_output_size_v2", {F(1), I2(9, 10), B(true), F2(1, 0)}, I2(10, 10)},
      {"non_square_expansion_uv_scale", {F2(0.75f, 0.5f), B(true)}, F2(1, 0.5f)},
      {"non_square_expansion_uv_scale", {F2(0.75f, 0.5f), B(false)}, F2(0.75f, 0.5f)},
      {"compute_total_number", {I(3)}, I(9)},

      {"directionToNormal", {F(0), F(0), B(true)}, F4(0.5f, 0.5f, 1, 1)},
      {"directionToNormal", {F(0.25f), F(0.125f), B(true)}, F4(0.5f, 0.8535534f, 0.8535534f, 1)},
      {"directionToNormal", {F(0.25f), F(0.125f), B(false)}, F4(0.5f, 0.1464466f, 0.8535534f, 1)},
      {"RGBtoHSL", {F3(1, 0, 0)}, F3(0, 1, 0.5f)},
      {"RGBtoHSL", {F3(0.2f, 0.4f, 0.6f)}, F3(0.5833333f, 0.5f, 0.4f)},
      {"HSLtoRGB", {F3(0.5833333f, 0.5f, 0.4f)}, F3(0.2f, 0.4f, 0.6f)},
      {"HSLtoRGB", {F3(0, 1, 0.5f)}, F3(1, 0, 0)},
      {"RGBtoHSV", {F3(0.2f, 0.4f, 0.6f)}, F3(0.5833333f, 0.6666667f, 0.6f)},
      {"HSVtoRGB", {F3(0.5833333f, 0.6666667f, 0.6f)}, F3(0.2f, 0.4f, 0.6f)},
      {"HSVtoRGB", {F3(1.0f / 3, 1, 1)}, F3(0, 1, 0)},
      {"RGBtoHSI", {F3(0.2f, 0.4f, 0.6f)}, F3(0.5833333f, 0.5f, 0.4f)},
      {"HSItoRGB", {F3(0.5833333f, 0.5f, 0.4f)}, F3(0.2f, 0.4f, 0.6f)},
      {"RGBtoHCL", {F3(0.2f, 0.4f, 0.6f)}, F3(0.5833333f, 0.4f, 0.363f)},
      {"HCLtoRGB", {F3(0.5833333f, 0.4f, 0.363f)}, F3(0.2f, 0.4f, 0.6f)},
      {"RGB_lightness_average", {F3(0.2f, 0.4f, 0.6f)}, F(0.4f)},
      {"RGB_lightness_hexcone", {F3(0.2f, 0.4f, 0.6f)}, F(0.6f)},
      {"RGB_lightness_bihexcone", {F3(0.2f, 0.4f, 0.6f)}, F(0.4f)},
      {"RGB_lightness_luma_rec601", {F3(0.2f, 0.4f, 0.6f)}, F(0.363f)},
      {"RGB_lightness_luma_rec709", {F3(0.2f, 0.4f, 0.6f)}, F(0.37192f)},
      {"RGB_chroma_hexagonal", {F3(0.2f, 0.4f, 0.6f)}, F(0.4f)},
      {"RGB_chroma_2_polar", {F3(0, 1, 0)}, F(1)},
      {"RGB_chroma_2_polar", {F3(0.5f, 0.5f, 0.5f)}, F(0)},
      {"RGB_hue_hexagonal", {F3(0, 1, 0)}, F(1.0f / 3)},
      {"RGB_hue_hexagonal", {F3(1, 0, 0.5f)}, F(11.0f / 12)},
      {"RGB_hue_hexagonal", {F3(0.5f, 0.5f, 0.5f)}, F(0)},
      {"RGB_hue_2_polar", {F3(0, 1, 0)}, F(1.0f / 3)},
      {"RGB_hue_2_polar", {F3(0, 0, 1)}, F(2.0f / 3)},
      {"RGB_saturation_HSV", {F3(0.2f, 0.4f, 0.6f)}, F(0.6666667f)},
      {"RGB_saturation_HSV", {F3(0, 0, 0)}, F(0)},
      {"RGB_saturation_HSL", {F3(0.2f, 0.4f, 0.6f)}, F(0.5f)},
      {"RGB_saturation_HSL", {F3(1, 1, 1)}, F(0)},
      {"RGB_saturation_HSI", {F3(0.2f, 0.4f, 0.6f)}, F(0.5f)},
      {"linear_to_sRGB_luminance", {F(0.5f)}, F(0.7353570f)},
      {"linear_to_sRGB_luminance", {F(0.001f)}, F(0.01292f)},
      {"sRGB_to_linear_luminance", {F(0.5f)}, F(0.2140411f)},
      {"sRGB_to_linear_luminance", {F(0.0129f)}, F(0.000998452f)},
      {"linear_to_sRGB_rgb", {F3(0.5f, 0.001f, 1)}, F3(0.7353570f, 0.01292f, 1)},
      {"sRGB_to_linear_rgb", {F3(0.5f, 0.0129f, 1)}, F3(0.2140411f, 0.000998452f, 1)},
      {"temperature_to_rgb", {F(6600)}, F3(1, 1, 1)},
      {"temperature_to_rgb", {F(1000)}, F3(1, 0.266355f, 0), 1e-3f},
      {"acescg_to_linear_srgb", {F3(1, 0, 0)}, F3(1.705051f, -0.1302564f, -0.0240034f)},
      {"acescg_to_linear_srgb", {F3(1, 1, 1)}, F3(1, 1, 1), 1e-4f},
      {"linear_srgb_to_acescg", {F3(1, 0, 0)}, F3(0.6130974f, 0.0701937f, 0.0206156f)},
      {"linear_srgb_to_acescg", {F3(1, 1, 1)}, F3(1, 1, 1), 1e-4f},
      {"hsl_offset", {F3(0.2f, 0.4f, 0.6f), F(0), F(0), F(0)}, F3(0.2f, 0.4f, 0.6f)},
      {"hsl_offset", {F3(0.2f, 0.4f, 0.6f), F(0.5f), F(0), F(0)}, F3(0.6f, 0.4f, 0.2f)},
      {"hsl_offset", {F3(0.2f, 0.4f, 0.6f), F(0), F(-1), F(0.6f)}, F3(1, 1, 1)},

      {"booleanToFloat1", {B(true)}, F(1)},
      {"booleanToFloat1", {B(false)}, F(0)},
      {"turnsToDegrees", {F(0.25f)}, F(90)},

      {"[-1_1]_to_[0_1]", {F(-1)}, F(0)},
      {"[-1_1]_to_[0_1]", {F(0)}, F(0.5f)},
      {"[0_1]_to_[-1_1]", {F(0.25f)}, F(-0.5f)},
      {"[0_1]_to_[1_0]", {F(0.25f)}, F(0.75f)},
      {"negateFloat", {F(2)}, F(-2)},
      {"Height_Balance_Fn", {F(0.25f)}, F4(0, 0.75f, 0.25f, 1)},
      {"Height_Balance_Fn", {F(-0.5f)}, F4(0.5f, 1, 0, 0.5f)},
      {"[0,1]_to_[0,1,0]", {F(0.25f)}, F(0.5f)},
      {"[0,1]_to_[0,1,0]", {F(0.5f)}, F(1)},
      {"[a,b]_to_[0,1]", {F(3), F(2), F(6)}, F(0.25f)},
      {"triangle_wave", {F(1.25f)}, F(0.5f)},
      {"triangle_wave", {F(0.5f)}, F(1)},
      {"sawtooth_wave", {F(1.25f)}, F(0.25f)},
      {"sawtooth_wave", {F(-0.25f)}, F(0.75f)},
      {"Wave", {F(2), F(1), B(false)}, F(2), 1e-4f, {{"$time", F(0.25f)}}},
      {"Wave", {F(2), F(1), B(true)}, F(0), 1e-4f, {{"$time", F(0.75f)}}},

      {"Directional_Offset", {F(0.25f), F(2)}, F2(0, 2)},
      {"MatrixMultiply", {F4(1, 2, 3, 4), F4(5, 6, 7, 8)}, F4(19, 22, 43, 50)},
      {"RotationMatrix", {F(0.25f)}, F4(0, -1, 1, 0)},
      {"ScaleMatrix", {F2(2, 3)}, F4(2, 0, 0, 3)},
      {"TileMatrix", {F2(2, 4)}, F4(0.5f, 0, 0, 0.25f)},
      {"rotate_vec2", {F2(1, 0.5f), F(0.25f), F2(0.5f, 0.5f)}, F2(0.5f, 1)},
      {"rotate_vec2_rad", {F2(1, 0), F(kPi / 2)}, F2(0, 1)},
      {"matrix_invert", {F4(4, 7, 2, 6)}, F4(0.6f, -0.7f, -0.2f, 0.4f)},
      {"polar_to_carthesian", {F2(2, kPi / 2)}, F3(0, 2, 0)},
      {"carthesian_to_polar", {F3(0, 2, 5)}, F2(2, kPi / 2)},

      {"Discrete_[A,B]", {F(2), F(5), F(1)}, F(5)},
      {"Discrete_[A,B]", {F(2), F(5), F(0)}, F(2)},
      {"Degrees_to_Turn", {F(90)}, F(0.25f)},
      {"normal_distribution", {F(1), F2(std::exp(-0.5f), 0)}, F2(1, 0)},
      {"normal_distribution", {F(2), F2(std::exp(-2.0f), 0.25f)}, F2(0, 4)},

      {"Ln", {F(2.7182817f)}, F(1)},
      {"Pi", {}, F(kPi)},
      {"2Pi", {}, F(2 * kPi)},
      {"Pow", {F(2), F(3)}, F(8)},
      {"Roughness", {F(0.5f), I(1), I(2), F(1)}, F(1.0f / 3)},
      {"Roughness", {F(1), I(0), I(4), F(0.8f)}, F(0.2f)},
      {"Equality_Float2", {F2(1, 2), F2(1, 2)}, B(true)},
      {"Equality_Float2", {F2(1, 2), F2(1, 3)}, B(false)},
      {"Equality_Float3", {F3(1, 2, 3), F3(1, 2, 3)}, B(true)},
      {"Equality_Float3", {F3(1, 2, 3), F3(1, 2, 4)}, B(false)},
      {"Equality_Float4", {F4(1, 2, 3, 4), F4(1, 2, 3, 4)}, B(true)},
      {"Equality_Float4", {F4(1, 2, 3, 4), F4(0, 2, 3, 4)}, B(false)},
      {"Equality_Boolean", {B(true), B(true)}, B(true)},
      {"Equality_Boolean", {B(true), B(false)}, B(false)},
      {"NotEqual_Float2", {F2(1, 2), F2(1, 3)}, B(true)},
      {"NotEqual_Float2", {F2(1, 2), F2(1, 2)}, B(false)},
      {"NotEqual_Float3", {F3(1, 2, 3), F3(1, 2, 4)}, B(true)},
      {"NotEqual_Float4", {F4(1, 2, 3, 4), F4(1, 2, 3, 4)}, B(false)},
      {"NotEqual_Boolean", {B(false), B(true)}, B(true)},
      {"Curve_Function", {F(2), F(0.5f)}, F(0.25f)},
      {"merge_float4", {F(1), F(2), F(3), F(4)}, F4(1, 2, 3, 4)},
      {"merge_float3", {F(1), F(2), F(3)}, F3(1, 2, 3)},
      {"distance_vec3", {F3(1, 2, 3), F3(4, 6, 3)}, F(5)},
      {"distance_vec2", {F2(0, 0), F2(3, 4)}, F(5)},
      {"length_vec2", {F2(3, 4)}, F(5)},
      {"length_vec3", {F3(2, 3, 6)}, F(7)},
      {"sign", {F(-3)}, F(-1)},
      {"sign", {F(0)}, F(0)},
      {"sign", {F(2)}, F(1)},
      {"reflect", {F3(1, -1, 0), F3(0, 1, 0)}, F3(1, 1, 0)},
      {"oneminus", {F(0.25f)}, F(0.75f)},
      {"fmod", {F(5.5f), F(2)}, F(1.5f)},
      {"fmod", {F(-5.5f), F(2)}, F(-1.5f)},
      {"frac", {F(-1.25f)}, F(0.75f)},
      {"cross_product", {F3(1, 0, 0), F3(0, 1, 0)}, F3(0, 0, 1)},
      {"cross_product_vec2", {F2(1, 0), F2(0, 1)}, F(1)},
      {"step", {F(0.5f), F(0.4f)}, F(0)},
      {"step", {F(0.5f), F(0.5f)}, F(1)},
      {"divide_float4", {F4(2, 4, 6, 8), F(2)}, F4(1, 2, 3, 4)},
      {"divide_float3", {F3(2, 4, 6), F(2)}, F3(1, 2, 3)},
      {"divide_float2", {F2(2, 4), F(4)}, F2(0.5f, 1)},
      {"clamp", {F(1.5f), F(0), F(1)}, F(1)},
      {"clamp", {F(-1), F(0), F(1)}, F(0)},
      {"clamp", {F(0.3f), F(0), F(1)}, F(0.3f)},
      {"normalize_vec2", {F2(3, 4)}, F2(0.6f, 0.8f)},
      {"normalize_vec3", {F3(0, 0, 2)}, F3(0, 0, 1)},
      {"normalize_vec4", {F4(2, 0, 0, 0)}, F4(1, 0, 0, 0)},
      {"smoothstep", {F(0), F(1), F(0.25f)}, F(0.15625f)},
      {"smoothstep", {F(0), F(1), F(2)}, F(1)},
      {"saturate_float2", {F2(-1, 2)}, F2(0, 1)},
      {"average_float1", {F(1), F(2)}, F(1.5f)},
      {"average_float2", {F2(1, 2), F2(3, 4)}, F2(2, 3)},
      {"average_float3", {F3(1, 2, 3), F3(3, 4, 5)}, F3(2, 3, 4)},
      {"average_float4", {F4(1, 2, 3, 4), F4(3, 4, 5, 6)}, F4(2, 3, 4, 5)},
      {"orthogonal_vec2", {F2(1, 2)}, F2(-2, 1)},
      {"saturate", {F(1.5f)}, F(1)},
      {"saturate", {F(-0.5f)}, F(0)},
      {"truncate_float1_decimals", {F(3.14159f), I(2)}, F(3.14f)},
      {"truncate_float1_decimals", {F(-3.14159f), I(2)}, F(-3.14f)},
      {"round_float1", {F(2.5f)}, F(3)},
      {"round_float1", {F(-2.6f)}, F(-3)},
      {"EvenCount", {F(5)}, F(2)},
      {"OddCount", {F(5)}, F(3)},
      {"ParityTest", {F(4)}, B(true)},
      {"ParityTest", {F(3)}, B(false)},
      {"deg_to_rad", {F(180)}, F(kPi)},
      {"asin", {F(1)}, F(kPi / 2)},
      {"asin", {F(0.5f)}, F(0.5235988f)},
      {"acos", {F(0)}, F(kPi / 2)},
      {"acos", {F(1)}, F(0)},
  };
}

// Results that depend on the random state: the property each must keep.
struct RandomCase {
  std::string_view fn;
  std::vector<Value> in;
  // Must hold for every seed tried, so it states a bound or a shape and never a particular draw.
  std::function<bool(const Value&)> holds;
};

// The interval is half-open: `lo` itself passes and `hi` itself fails, in every component. A NaN
// component or a value without float lanes also fails.
bool in_range(const Value& v, float lo, float hi) {
  FloatLanes f;
  if (!try_float_lanes(v, f)) return false;
  for (int k = 0; k < value_component_count(v); ++k)
    if (!(f[k] >= lo && f[k] < hi)) return false;
  return true;
}
float length2(const Value& v) {
  FloatLanes f;
  return try_float_lanes(v, f) ? std::sqrt(f[0] * f[0] + f[1] * f[1]) : -1.0f;
}

std::vector<RandomCase> random_cases() {
  // The bounds are captured by copy, so the predicates placed in the returned rows do not refer to
  // locals of this function.
  auto range = [](float lo, float hi) { return [=](const Value& v) { return in_range(v, lo, hi); }; };
  return {
      {"disorder", {F(0.5f), F(1)}, [](const Value& v) { return length2(v) <= 0.5f; }},
      {"disorder_v2", {F(0.5f), F(1)}, [](const Value& v) { return length2(v) <= 0.5f; }},
      {"disorder_anim", {F(0.2f), F(1)}, [](const Value& v) { return std::fabs(length2(v) - 1) < 1e-5f; }},
      {"Random_Color", {}, [&](const Value& v) { return v.kind() == ValueKind::Float3 && in_range(v, 0, 1); }},
      {"Random_Luminosity", {}, range(0, 1)},
      {"Uniform_[A,B[", {F(2), F(3)}, range(2, 3)},
      {"Uniform_[-1,1[", {}, range(-1, 1)},
      {"Uniform_F2_[A,B[", {F2(10, 10), F2(11, 11)}, [](const Value& v) { return v.kind() == ValueKind::Float2 && in_range(v, 10, 11); }},
      {"Uniform_F3_[A,B[", {F3(-2, -2, -2), F3(-1, -1, -1)}, [](const Value& v) { return v.kind() == ValueKind::Float3 && in_range(v, -2, -1); }},
      {"Uniform_F4_[A,B[", {F4(0, 0, 0, 0), F4(1, 1, 1, 1)}, [](const Value& v) { return v.kind() == ValueKind::Float4 && in_range(v, 0, 1); }},
      {"GlobalRandom", {F(0.37f), I(7)}, range(0, 1)},
      {"temperature_to_rgb_fit", {F(3000)}, [](const Value& v) {
         // A warm colour: red is exactly full and green and blue fall off in that order, with blue
         // not negative.
         FloatLanes f;
         return try_float_lanes(v, f) && f[0] == 1.0f && f[0] > f[1] && f[1] > f[2] && f[2] >= 0;
       }},
      {"temperature_to_rgb_fit", {F(6504)}, [](const Value& v) {
         // Close to white: the largest channel must be exactly 1, without tolerance, and the
         // smallest above 0.85. Which channel is largest is left open.
         FloatLanes f;
         return try_float_lanes(v, f) && std::max({f[0], f[1], f[2]}) == 1.0f && std::min({f[0], f[1], f[2]}) > 0.85f;
       }},
  };
}

TEST(BuiltinFunctions, EveryFunctionComputesItsTable) {
  std::set<std::string, std::less<>> covered;
  for (const Case& c : cases()) {
    // Recorded before the call; the set is compared with the package's own list at the end of the
    // test.
    covered.insert(std::string(c.fn));
    auto r = call(c.fn, c.in, c.vars);
    // An assertion, since the next line dereferences the result. It ends the whole test, so later
    // rows and the coverage check do not run after a failed call.
    ASSERT_TRUE(r) << c.fn << ": " << r.error();
    EXPECT_TRUE(near(*r, c.out, c.tol)) << c.fn << ": got " << show(*r) << ", want " << show(c.out);
  }
  for (const RandomCase& c : random_cases()) {
    covered.insert(std::string(c.fn));
    for (std::uint32_t seed : {0u, 1u, 977u}) {
      auto r = call(c.fn, c.in, {}, seed);
      ASSERT_TRUE(r) << c.fn << ": " << r.error();
      EXPECT_TRUE(c.holds(*r)) << c.fn << " seed " << seed << ": got " << show(*r);
    }
  }
  // Switches: value_k (k times 10 in every component) for selection k.
  struct SwitchType {
    std::string_view name;
    // Receives the number already multiplied by ten. For selection 3, float1 is given 30 and
    // yields 15.
    std::function<Value(int)> make;
  };
  // Signs, zeros and positions differ between components, so a switch that swaps or drops one is
  // noticed. The float4 maker, for instance, carries its number in the last component alone.
  const SwitchType types[] = {
      {"integer1", [](int k) { return I(k); }},
      {"integer2", [](int k) { return I2(k, -k); }},
      {"integer3", [](int k) { return Value::of_int3({k, k, -k}); }},
      {"integer4", [](int k) { return Value::of_int4({k, k, k, -k}); }},
      {"float1", [](int k) { return F(k * 0.5f); }},
      {"float2", [](int k) { return F2(k, -k); }},
      {"float3", [](int k) { return F3(k, 0, k); }},
      {"float4", [](int k) { return F4(0, 0, 0, k); }},
  };
  for (const SwitchType& t : types) {
    for (int n : {2, 4, 8}) {
      // The name is assembled to match the package, for example "switch_float1_4_inputs". Eight
      // types in three sizes make 24 functions.
      const std::string fn = "switch_" + std::string(t.name) + "_" + std::to_string(n) + "_inputs";
      covered.insert(fn);
      // Selections count from 1. With `n` = 4 and `sel` = 3 the arguments are 3 followed by the
      // values for 10, 20, 30 and 40, and the one for 30 must come back.
      for (int sel = 1; sel <= n; ++sel) {
        std::vector<Value> in{I(sel)};
        for (int k = 1; k <= n; ++k) in.push_back(t.make(k * 10));
        auto r = call(fn, in);
        ASSERT_TRUE(r) << fn << ": " << r.error();
        // The tolerance is zero because a switch hands on one of its inputs and computes nothing
        // that could round.
        EXPECT_TRUE(near(*r, t.make(sel * 10), 0)) << fn << " " << sel << ": got " << show(*r);
      }
    }
  }
  // Catches a graph added to the package without a row. The opposite slip, a row naming a graph
  // that does not exist, is already caught by the error from `call`.
  for (const Graph& g : package().graphs) EXPECT_TRUE(covered.contains(g.name)) << g.name << " has no cases";
}

// Checks both sides of repeatability: equal arguments with an equal seed give the same value, and
// a change of either gives another.
TEST(BuiltinFunctions, RandomFunctionsFollowTheSeed) {
  auto a = call("GlobalRandom", {F(0.37f), I(7)});
  auto b = call("GlobalRandom", {F(0.37f), I(7)});
  // Differs from the two calls above in the integer argument alone; all three use the default seed
  // 0.
  auto c = call("GlobalRandom", {F(0.37f), I(8)});
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);
  // The arguments are the same in both calls, so only the seeds 1 and 2 can make the results
  // differ.
  auto u0 = call("Uniform_[A,B[", {F(0), F(1)}, {}, 1);
  auto u1 = call("Uniform_[A,B[", {F(0), F(1)}, {}, 2);
  ASSERT_TRUE(u0 && u1);
  EXPECT_NE(*u0, *u1);
}

// The groups, identifiers, interfaces and texts the library promises.
TEST(BuiltinFunctions, PackageStructure) {
  const PackageDocument& doc = package();
  EXPECT_EQ(doc.name, "Functions");
  // The totals are exact, so adding or removing a graph means updating this number along with the
  // counts by tag, group and attribute below.
  ASSERT_EQ(doc.graphs.size(), 171u);
  ASSERT_EQ(doc.folders.size(), 29u);
  // The first and last entries are compared, so the order of the folders is part of what is
  // checked. The root folder is itself one of the 29.
  EXPECT_EQ(doc.folders.front(), "Functions");
  EXPECT_EQ(doc.folders.back(), "Functions/Math/Trigo");
  EXPECT_EQ(doc.folder_descriptions.at("Functions/colorValues"), "Colors convertions functions");
  EXPECT_EQ(doc.folder_descriptions.size(), 7u);

  std::map<std::string, int, std::less<>> per_group;
  std::set<std::string, std::less<>> names;
  std::size_t boolean_inputs = 0, categories = 0, unlabelled = 0, untagged = 0;
  const std::set<std::string, std::less<>> tags{"Color", "Maths", "Various", "Easing", "Conversion",
                                                "Transformation", "Random", "Comparison", "Parity", "Constant"};
  for (const Graph& g : doc.graphs) {
    ++per_group[g.folder];
    // `insert` reports false for a name already present. Uniqueness is needed across folders
    // because `function_named` searches by name alone.
    EXPECT_TRUE(names.insert(g.name).second) << g.name;
    ASSERT_TRUE(g.function.has_value());
    // A copy, because the refresh changes the graph it is given and the shared document must stay
    // as it is. The chain and the budget are also new for each graph, so one graph cannot use up
    // another's allowance.
    FunctionGraph body = *g.function;
    InstanceChain chain;
    std::uint64_t budget = 4096;
    refresh_function_instances(body, doc, doc.dependencies, chain, budget);
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // issues themselves.
    EXPECT_EQ(function_graph::collect_issues(body), std::vector<std::string>{}) << g.name;
    // The comparison adds 1 for a boolean default and 0 otherwise; the attribute counters below
    // work the same way.
    for (const ExposedParameter& p : g.exposed) boolean_inputs += p.default_value.as_bool() != nullptr;
    categories += g.attributes.category == "Function";
    unlabelled += g.attributes.label.empty();
    untagged += g.attributes.tags.empty();
    // The tag text is looked up whole, so a graph has either no tag or exactly one name from the
    // set.
    if (!g.attributes.tags.empty()) {
      EXPECT_TRUE(tags.contains(g.attributes.tags)) << g.name;
    }
    EXPECT_TRUE(g.attributes.description.starts_with("Evaluates the " + g.name + " function graph. Result type: "));
    // Every call from one library function to another must lead to a graph in this same document.
    for (const FunctionNode& n : g.function->nodes) {
      if (n.op != "instance") continue;
      ASSERT_TRUE(n.instance);
      EXPECT_TRUE(doc.find_graph(n.instance->graph)) << g.name << " calls " << n.instance->graph;
    }
  }
  std::map<std::string, int, std::less<>> per_tag;
  for (const Graph& g : doc.graphs) ++per_tag[g.attributes.tags];
  // Whole maps are compared, so an unexpected tag fails as surely as a wrong count. The empty key
  // counts the untagged graphs, and the numbers add up to the 171 graphs.
  EXPECT_EQ(per_tag, (std::map<std::string, int, std::less<>>{
                         {"", 8}, {"Color", 35}, {"Maths", 35}, {"Various", 28}, {"Easing", 21},
                         {"Conversion", 13}, {"Transformation", 10}, {"Random", 8}, {"Comparison", 8},
                         {"Parity", 3}, {"Constant", 2}}));
  EXPECT_EQ(categories, 9u);
  EXPECT_EQ(boolean_inputs, 10u);
  EXPECT_EQ(unlabelled, 7u);
  EXPECT_EQ(untagged, 8u);
  // Indexing a missing folder yields 0, so a renamed group shows up as a wrong count.
  EXPECT_EQ(per_group["Functions/Math"], 45);
  EXPECT_EQ(per_group["Functions/colorValues"], 32);
  EXPECT_EQ(per_group["Functions/Transforms"], 10);
  EXPECT_EQ(per_group["Functions/switch/Float1"], 3);

  // The description must name the result type and then the inputs in parameter order. Pi, below,
  // covers the wording for a function without inputs.
  const Graph* hsl = function_named("hsl_offset");
  ASSERT_TRUE(hsl);
  EXPECT_EQ(hsl->attributes.description,
            "Evaluates the hsl_offset function graph. Result type: Float3. Inputs: rgb, hue, saturation, lightness.");
  const Graph* pi = function_named("Pi");
  ASSERT_TRUE(pi);
  EXPECT_EQ(pi->attributes.description, "Evaluates the Pi function graph. Result type: Float. Inputs: none.");
  EXPECT_EQ(function_named("non_square_output_size")->functionType, TypeCode::Integer2);
  EXPECT_EQ(function_named("ParityTest")->functionType, TypeCode::Boolean);
  // The label is display text separate from the name, so a function can be marked deprecated while
  // graphs go on finding it as "Pow".
  EXPECT_EQ(function_named("Pow")->attributes.label, "Pow (Deprecated)");
  EXPECT_EQ(function_named("Uniform_[A,B[")->attributes.label, "Random uniform [a, b[");
}

// The package as SBS text reads back to the same functions: groups, names,
// interfaces and callable bodies.
TEST(BuiltinFunctions, TextReadsBackToTheSamePackage) {
  const PackageDocument& doc = package();
  auto text = builtin_functions_text();
  ASSERT_TRUE(text.has_value()) << text.error();
  auto read = read_sbs_package(*text, "functions.sbs", SbsResourceLoader{});
  ASSERT_TRUE(read.has_value()) << read.error().display();
  EXPECT_EQ(read->warnings, std::vector<std::string>{});
  const PackageDocument& back = read->document;
  ASSERT_EQ(back.graphs.size(), doc.graphs.size());
  // Checks one direction: every original folder must survive, while additional folders in the
  // document read back are not reported.
  for (const std::string& folder : doc.folders)
    EXPECT_NE(std::find(back.folders.begin(), back.folders.end(), folder), back.folders.end()) << folder;
  for (const Graph& a : doc.graphs) {
    // Adds the graph's name to every failure in the loop body, since the checks below do not print
    // it themselves.
    SCOPED_TRACE(a.name);
    const Graph* found = nullptr;
    // Folder and name must both match, so a graph read back into a different group counts as not
    // found.
    for (const Graph& g : back.graphs)
      if (g.name == a.name && g.folder == a.folder) found = &g;
    ASSERT_NE(found, nullptr);
    const Graph& b = *found;
    EXPECT_EQ(b.functionType, a.functionType);
    // Inputs and nodes are compared by number; the issue check below is what exercises their
    // wiring.
    EXPECT_EQ(b.exposed.size(), a.exposed.size());
    ASSERT_TRUE(b.function.has_value());
    EXPECT_EQ(b.function->nodes.size(), a.function->nodes.size());
    FunctionGraph body = *b.function;
    InstanceChain chain;
    std::uint64_t budget = 4096;
    // Resolves instances against the document read back, not the original, so the calls between
    // functions must work from the text alone.
    refresh_function_instances(body, back, back.dependencies, chain, budget);
    EXPECT_EQ(function_graph::collect_issues(body), std::vector<std::string>{});
  }
}

TEST(FunctionDsl, ReportsWhereATextGoesWrong) {
  // Resolves no function at all, so a call to another graph has nothing to bind to.
  const DslSignatureLookup none = [](std::string_view) { return std::nullopt; };
  EXPECT_FALSE(compile_function_dsl("1 +", {}, none));
  // Positions count from 1: the unknown name is the first character and is reported at 1.
  EXPECT_EQ(compile_function_dsl("x", {}, none).error(), "unknown name `x` at 1");
  EXPECT_FALSE(compile_function_dsl("@nowhere/f(1)", {}, none));
  EXPECT_FALSE(compile_function_dsl("lerp(1, 2)", {}, none));
  // `a` is bound once and used twice without a second constant. Taking `.x` of a one-component
  // value is allowed and keeps a node of its own.
  auto ok = compile_function_dsl("a = 2; a * a.x", {}, none);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->nodes.size(), 3u);  // one constant shared, one swizzle, one product
}

}  // namespace builtin_functions_test
}  // namespace olv
