/*
 * Runs function operations one at a time and compares the outcome with an expected value or error
 * message. A small harness finds an operation by name, fills in an instruction and applies it, and
 * a formatter turns the outcome into text so that tables can list successes and failures side by
 * side. Variables and random state live in the harness object, so calls on one object build on
 * each other, while table rows get a new object. The last test also feeds the instruction prepared
 * by the harness to the short evaluation path and compares both answers bit for bit.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nodes/function/arith.hpp"
#include "nodes/function/semantics.hpp"
#include "nodes/function/system_variables.hpp"
#include "nodes/function/values.hpp"

namespace olv {
namespace function_semantics_test {

using Result = std::expected<Value, std::string>;

// These builders fix the kind of an operand, which matters because operations do not convert
// between kinds: adding i1(1) and f1(1) is an error, not 2.
Value f1(float x) { return Value::of_float(x); }
Value f2(float x, float y) { return Value::of_float2({x, y}); }
Value f3(float x, float y, float z) { return Value::of_float3({x, y, z}); }
Value i1(std::int32_t x) { return Value::of_int(x); }
Value i2(std::int32_t x, std::int32_t y) { return Value::of_int2({x, y}); }
Value txt(std::string s) { return Value::of_text(std::move(s)); }

// State carries over between calls on the same object: a "set" stays visible to a later
// "get_float2", and "rand" continues from the last value of random. Use a new object where a case
// must start clean.
struct Call {
  FunctionInstruction ins;
  FunctionVariables vars;
  std::uint32_t random = 0;
  ValueMap ctx_vars;
  FunctionContext ctx;

  // The instruction stays in ins after the call, so a test can hand the same one to another
  // evaluator. The optional value carries what is not an operand, such as swizzle indices, a
  // constant or a variable name.
  Result operator()(std::string_view op, std::vector<Value> operands,
                    std::optional<Value> value = std::nullopt, std::uint32_t type = 0) {
    ins.op = find_function_operation(op);
    EXPECT_NE(ins.op, nullptr) << op;
    ins.code = function_op_code(*ins.op);
    ins.value = std::move(value);
    ins.type_code = type;
    // The context holds a pointer to the map, so entries a test adds to ctx_vars between calls are
    // seen by the next call.
    ctx.variables = &ctx_vars;
    Value result;
    std::string error;
    // A false return means the error text is the outcome and result is not used.
    if (!apply_function_op(ins, operands, vars, random, ctx, result, error)) return std::unexpected(std::move(error));
    return result;
  }
};

// Numbers go through std::to_string, so floats are rounded to six decimals. Tests that need the
// exact float compare the components directly.
std::string show(const Result& r) {
  if (!r) return "error: " + r.error();
  FloatLanes f;
  IntLanes i;
  std::string s(r->kind_name());
  if (try_float_lanes(*r, f)) {
    // The component count limits the output because a scalar can fill all four lanes: the lanes of
    // i1(7) are 7 7 7 7, yet it prints as "int 7".
    for (int k = 0; k < value_component_count(*r); ++k) s += ' ' + std::to_string(f[k]);
  } else if (try_int_lanes(*r, i)) {
    for (int k = 0; k < value_component_count(*r); ++k) s += ' ' + std::to_string(i[k]);
  } else if (const bool* b = r->as_bool()) {
    s += *b ? " true" : " false";
  }
  // A kind without float lanes, integer lanes or a boolean prints as its bare name, which is why
  // an enum shows as "enum" without its number.
  return s;
}

TEST(FunctionValues, ConversionsAndErrors) {
  const float inf = std::numeric_limits<float>::infinity();
  const float three[] = {1, 2, 3};
  EXPECT_EQ(float_vector_value(three)->kind(), ValueKind::Float3);
  const float bad[] = {1, inf};
  EXPECT_EQ(float_vector_value(bad).error(), "operation produced a non-finite number");
  // Five components with an infinity among them report the non-finite number, so that check takes
  // precedence over the count. With five finite components the count error appears.
  const float five_bad[] = {1, 2, 3, 4, inf};
  EXPECT_EQ(float_vector_value(five_bad).error(), "operation produced a non-finite number");
  const float five[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(float_vector_value(five).error(), "expected one to four components");
  EXPECT_EQ(float_vector_value({}).error(), "expected one to four components");
  EXPECT_EQ(int_vector_value({}).error(), "expected one to four components");

  // Reading lanes is strict about kind: an int is not accepted as float, nor an enum as integer. A
  // color, however, can be read as four float lanes.
  EXPECT_EQ(value_float_lanes(i1(3)).error(), "expected float, got int");
  EXPECT_EQ(*value_float_lanes(Value::of_color({1, 2, 3, 4})), (FloatLanes{1, 2, 3, 4}));
  // Lanes beyond a vector's own components are zero, whereas a scalar integer is repeated into all
  // four, as the 7 below shows.
  EXPECT_EQ(*value_float_lanes(f2(1, 2)), (FloatLanes{1, 2, 0, 0}));
  EXPECT_EQ(value_int_lanes(Value::of_enum(2)).error(), "expected integer, got enum");
  EXPECT_EQ(*value_int_lanes(i1(7)), (IntLanes{7, 7, 7, 7}));
  EXPECT_EQ(value_bool(f1(1)).error(), "expected boolean, got float");
  EXPECT_EQ(value_type_code(Value::of_curve({})), 0u);
  EXPECT_EQ(value_type_code(Value::of_color({})), 2048u);
  // An enum has the code 16, the same one the variable test passes with "get_integer1", although
  // the two kinds are not interchangeable when lanes are read.
  EXPECT_EQ(value_type_code(Value::of_enum(1)), 16u);
}

// Integer rows pin truncation toward zero: 7 / -2 is -3, and the remainder takes the sign of the
// dividend, so 7 mod -2 is 1 and -7 mod 2 is -1. Overflow is an error, including negating
// INT32_MIN, which has no positive counterpart. One bad component fails the whole vector: (4, 1) /
// (2, 0) gives no partial result.
TEST(FunctionSemantics, ArithmeticTable) {
  // For min and max a NaN operand loses to the number beside it, whichever side it is on.
  // Elsewhere a NaN or infinite result is an error.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* op;
    std::vector<Value> operands;
    std::string want;
  };
  // An integer first operand selects integer arithmetic; otherwise floats are expected. Dimensions
  // must match, so scaling a float3 by a float needs "mulscalar". A lerp factor may be a scalar or
  // match its operands: between (0, 0) and (10, 20), 0.5 gives (5, 10) and (0, 1) gives (0, 20).
  // The float 2147483647.f is already rounded to 2147483648, and adding 1 is lost in rounding, so
  // that row expects no overflow.
  const Case cases[] = {
      {"add", {i1(2147483647), i1(1)}, "error: add: integer overflow or division by zero"},
      {"add", {f1(2147483647.f), f1(1)}, "float 2147483648.000000"},
      {"div", {i1(7), i1(-2)}, "int -3"},
      {"mod", {i1(7), i1(-2)}, "int 1"},
      {"mod", {i1(-7), i1(2)}, "int -1"},
      {"div", {i2(4, 1), i2(2, 0)}, "error: div: integer overflow or division by zero"},
      {"sin", {i1(1)}, "error: sin requires floating-point operands"},
      {"div", {f1(1), f1(0)}, "error: operation produced a non-finite number"},
      {"sqrt", {f1(-1)}, "error: operation produced a non-finite number"},
      {"log", {f1(0)}, "error: operation produced a non-finite number"},
      {"mul", {f3(1, 2, 3), f1(2)}, "error: float operands must have the same dimensions"},
      {"mulscalar", {f3(1, 2, 3), f1(2)}, "float3 2.000000 4.000000 6.000000"},
      {"lerp", {f2(0, 0), f2(10, 20), f1(0.5f)}, "float2 5.000000 10.000000"},
      {"lerp", {f2(0, 0), f2(10, 20), f2(0, 1)}, "float2 0.000000 20.000000"},
      {"lerp", {f2(0, 0), f2(10, 20), f3(0, 1, 1)},
       "error: interpolation factor must be a scalar or match its operands"},
      {"add", {i1(1), f1(1)}, "error: expected integer, got float"},
      {"add", {f1(1), i1(1)}, "error: expected float, got int"},
      {"add", {i2(1, 1), i1(1)}, "error: integer operands must have the same dimensions"},
      {"add", {Value::of_bool(true), f1(1)}, "error: expected float, got bool"},
      {"neg", {i1(INT32_MIN)}, "error: neg: integer overflow or division by zero"},
      {"min", {f1(nan), f1(2)}, "float 2.000000"},
      {"max", {f1(3), f1(nan)}, "float 3.000000"},
      {"dot", {f3(1, 2, 3), f3(4, 5, 6)}, "float 32.000000"},
      {"atan2", {f2(1, 0)}, "float 0.000000"},
      {"atan2", {f1(1)}, "error: arc tangent requires a float2"},
      {"cartesian", {f1(2), f1(0)}, "float2 2.000000 0.000000"},
      {"cartesian", {f2(2, 1), f2(0, 0)}, "error: Cartesian requires scalar radius and angle"},
      {"pow2", {f1(3)}, "float 8.000000"},
      {"abs", {f2(-1, 2)}, "float2 1.000000 2.000000"},
      {"floor", {f1(-1.5f)}, "float -2.000000"},
      {"add", {}, "error: missing arithmetic operand"},
  };
  for (const Case& c : cases) {
    // A new harness for each row keeps variables and random state from leaking into the next one.
    Call call;
    EXPECT_EQ(show(call(c.op, c.operands)), c.want) << c.op;
  }
}

TEST(FunctionSemantics, VectorsCastsAndSwizzles) {
  struct Case {
    const char* op;
    std::vector<Value> operands;
    // For swizzles this holds the component indices. Without it index 0 is used, and a scalar
    // index is repeated for every output, so index 1 on (1, 2) gives (2, 2, 2).
    std::optional<Value> value;
    std::string want;
  };
  // Indices count from zero and must lie inside the input: (2, 0) on (1, 2, 3) gives (3, 1), while
  // 3 and -1 fail. Vector inputs must add up to exactly the target size. Casts to integer drop the
  // fraction toward zero, so -2.9 becomes -2; -2147483648 fits but 2147483648 does not. Casts to
  // float may round: 16777217 needs 25 bits and becomes 16777216.
  const Case cases[] = {
      {"swizzle2", {f3(1, 2, 3)}, i2(2, 0), "float2 3.000000 1.000000"},
      {"swizzle2", {f3(1, 2, 3)}, i2(3, 0), "error: swizzle component is outside its input"},
      {"swizzle2", {f3(1, 2, 3)}, i2(-1, 0), "error: swizzle component is outside its input"},
      {"swizzle3", {f2(1, 2)}, i1(1), "float3 2.000000 2.000000 2.000000"},
      {"swizzle1", {f3(1, 2, 3)}, std::nullopt, "float 1.000000"},
      {"swizzle1", {f3(1, 2, 3)}, f1(1), "error: expected integer, got float"},
      {"iswizzle2", {Value::of_int3({4, 5, 6})}, i2(1, 2), "int2 5 6"},
      {"iswizzle2", {f2(1, 2)}, i2(0, 1), "error: expected integer, got float2"},
      {"vector3", {f2(1, 2), f1(3)}, std::nullopt, "float3 1.000000 2.000000 3.000000"},
      {"vector3", {f2(1, 2), f2(3, 4)}, std::nullopt,
       "error: vector3 requires inputs totaling 3 components"},
      {"vector2", {f1(1)}, std::nullopt, "error: missing final vector component"},
      {"ivector2", {i1(1), i1(2)}, std::nullopt, "int2 1 2"},
      {"vector2", {}, std::nullopt, "error: missing vector input"},
      {"toint1", {f1(2.9f)}, std::nullopt, "int 2"},
      {"toint1", {f1(-2.9f)}, std::nullopt, "int -2"},
      {"toint1", {f1(2147483648.f)}, std::nullopt, "error: float is outside the integer range"},
      {"toint1", {f1(-2147483648.f)}, std::nullopt, "int -2147483648"},
      {"toint2", {f1(1)}, std::nullopt, "error: casts preserve the number of components"},
      {"tofloat2", {i2(16777217, 0)}, std::nullopt, "float2 16777216.000000 0.000000"},
      {"tofloat", {f1(1)}, std::nullopt, "error: expected integer, got float"},
  };
  for (const Case& c : cases) {
    Call call;
    EXPECT_EQ(show(call(c.op, c.operands, c.value)), c.want) << c.op;
  }
}

TEST(FunctionSemantics, LogicAndComparisons) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Value t = Value::of_bool(true), f = Value::of_bool(false);
  struct Case {
    const char* op;
    std::vector<Value> operands;
    std::string want;
  };
  // "and" and "or" stop once the first operand decides, so a text second operand goes unnoticed
  // after false or true respectively. "eq" compares numerically, making -0 equal to 0 and NaN
  // unequal to itself, and yields false for an int against an enum or a float4 against a color
  // with the same numbers. Ordering needs two scalars of one numeric kind and rejects NaN.
  const Case cases[] = {
      {"and", {f, txt("x")}, "bool false"},
      {"and", {t, txt("x")}, "error: expected boolean, got text"},
      {"or", {t, txt("x")}, "bool true"},
      {"or", {f}, "error: missing second operand"},
      {"not", {}, "error: missing first operand"},
      {"not", {f}, "bool true"},
      {"gt", {i1(3), Value::of_enum(3)}, "error: comparison requires numeric inputs"},
      {"eq", {i1(3), Value::of_enum(3)}, "bool false"},
      {"eq", {Value::of_float4({1, 2, 3, 4}), Value::of_color({1, 2, 3, 4})}, "bool false"},
      {"eq", {f1(-0.f), f1(0.f)}, "bool true"},
      {"eq", {f1(nan), f1(nan)}, "bool false"},
      {"noteq", {f1(1), i1(1)}, "error: comparison inputs must have the same type"},
      {"eq", {txt("ab"), txt("ab")}, "bool true"},
      {"gt", {f2(1, 2), f2(1, 2)}, "error: comparison requires matching scalars"},
      {"lr", {f1(1), i1(2)}, "error: comparison requires matching scalars"},
      {"lreq", {f1(nan), f1(1)}, "error: cannot compare non-finite values"},
      {"gteq", {i1(2), i1(2)}, "bool true"},
      {"lr", {f1(1)}, "error: missing second operand"},
      {"gt", {t, f}, "error: comparison requires numeric inputs"},
  };
  for (const Case& c : cases) {
    Call call;
    EXPECT_EQ(show(call(c.op, c.operands)), c.want) << c.op;
  }
}

// The state starts at zero and the expected numbers depend on it, so the order of these calls
// matters.
TEST(FunctionSemantics, RandomAdvancesPerComponent) {
  Call call;
  EXPECT_EQ(show(call("rand", {f1(1)})), "float 0.408349");
  // The state divided by 2^32 is about 0.408349, the value just drawn; the second draw relates to
  // its state in the same way.
  EXPECT_EQ(call.random, 0x688990c0u);
  EXPECT_EQ(call("rand", {f1(1)})->as_float()[0], 0.8217079f);
  EXPECT_EQ(call.random, 0xd25b73e6u);
  Call vec;
  Result r = vec("rand", {Value::of_float4({1, 1, 1, 1})});
  // Stops the test on an error, since the lines below dereference the result.
  ASSERT_TRUE(r);
  EXPECT_EQ((*r->as_float4())[0], 0.40834904f);
  EXPECT_EQ((*r->as_float4())[1], 0.8217079f);
  // Four draws from zero must end in the same state as one float4 call, which proves one draw per
  // component and none extra. The first two components also equal the two scalar draws above.
  std::uint32_t s = 0;
  for (int k = 0; k < 4; ++k) fn::random_draw(s);
  EXPECT_EQ(vec.random, s);
}

TEST(FunctionSemantics, VariablesAndConstants) {
  Call call;
  EXPECT_EQ(show(call("const_float1", {}, f1(2), 256)), "float 2.000000");
  EXPECT_EQ(call("const_float1", {}, std::nullopt, 256).error(), "constant has no value");
  EXPECT_EQ(call("const_float1", {}, i1(2), 256).error(), "constant has the wrong type");

  // Names starting with $ are refused here, so a function cannot set a system variable through
  // "set".
  EXPECT_EQ(call("set", {f1(1)}, txt("$pos")).error(), "use a nonempty user variable name");
  EXPECT_EQ(call("set", {f1(1)}, txt("")).error(), "use a nonempty user variable name");
  EXPECT_EQ(call("set", {f1(1)}, i1(3)).error(), "variable name must be a string");
  // The rejected calls must leave no entry behind.
  EXPECT_EQ(call.vars.size(), 0u);
  // The context entry is read before "set" writes the same name into vars, so both sources are
  // seen in turn.
  call.ctx_vars["v"] = i1(9);
  EXPECT_EQ(show(call("get_integer1", {}, txt("v"), 16)), "int 9");
  EXPECT_EQ(show(call("set", {f2(1, 2)}, txt("v"))), "float2 1.000000 2.000000");
  // The user variable shadows the context value.
  EXPECT_EQ(show(call("get_float2", {}, txt("v"), 512)), "float2 1.000000 2.000000");
  // Lookup stops at the user variable, now a float2. It does not fall back to the context's
  // integer, although that one would have the requested type.
  EXPECT_EQ(call("get_integer1", {}, txt("v"), 16).error(),
            "variable `v` has the wrong type for get_integer1");
  EXPECT_EQ(call("get_float1", {}, txt("w"), 256).error(),
            "undefined variable `w` in this context");
  // An unknown name gives false here, where a get reports an error.
  EXPECT_EQ(show(call("isdefined", {}, txt("w"), 4)), "bool false");
  EXPECT_EQ(show(call("isdefined", {}, txt("v"), 4)), "bool true");
}

TEST(FunctionSystemVariables, Lookup) {
  FunctionVariables machine;
  ValueMap vars;
  FunctionContext ctx;
  ctx.variables = &vars;
  ctx.size = {256, 1024};
  // Folds the three lookup outcomes into one string. The captures are by reference, so the changes
  // made to ctx, vars and machine between checks take effect.
  auto get = [&](std::string_view name) -> std::string {
    Value found;
    std::string error;
    switch (find_variable_value(ctx, name, machine, found, error)) {
      case VariableFound::none: return "not found";
      case VariableFound::error: return "error: " + error;
      case VariableFound::value: break;
    }
    return show(found);
  };
  // This name is not parsed as a system variable; further down it is found only after the context
  // map has an entry for it.
  EXPECT_FALSE(parse_system_variable("$randomseed"));
  EXPECT_EQ(parse_system_variable("$number"), 11);
  // Each side is converted separately: log2 of 256 is 8 and log2 of 1024 is 10.
  EXPECT_EQ(get("$sizelog2"), "float2 8.000000 10.000000");
  // Position and depth are not available until the context is switched to pattern evaluation
  // below.
  EXPECT_EQ(get("$pos"), "not found");
  EXPECT_EQ(get("$depth"), "not found");
  EXPECT_EQ(get("$tiling"), "int 0");
  ctx.tiling = true;
  // The boolean flag maps to the integer 3, the upper end of the permitted range of 0 to 3, and
  // false maps to 0.
  EXPECT_EQ(get("$tiling"), "int 3");
  ctx.kind = FunctionEvalKind::pattern;
  ctx.position = {0.25f, 0.5f};
  EXPECT_EQ(get("$pos"), "float2 0.250000 0.500000");
  EXPECT_EQ(get("$depth"), "float 0.000000");
  // Two to the power of depth 0 is 1.
  EXPECT_EQ(get("$depthpow2"), "float 1.000000");
  EXPECT_EQ(get("$randomseed"), "not found");
  vars["$randomseed"] = i1(5);
  EXPECT_EQ(get("$randomseed"), "int 5");
  // A context entry takes precedence over ctx.tiling, and its integer is then checked against the
  // range, which both 4 and -1 miss.
  vars["$tiling"] = i1(4);
  EXPECT_EQ(get("$tiling"), "error: $tiling must be between 0 and 3");
  vars["$tiling"] = i1(-1);
  EXPECT_EQ(get("$tiling"), "error: $tiling must be between 0 and 3");
  vars["$tiling"] = Value::of_enum(7);
  EXPECT_EQ(get("$tiling"), "enum");  // enums are not range-checked
  vars["$pixelratio"] = i1(2);
  EXPECT_EQ(get("$pixelratio"), "error: $pixelratio must be 0 or 1");
  // The type check does not widen an int to the float this variable needs.
  vars["$time"] = i1(1);
  EXPECT_EQ(get("$time"), "error: system variable `$time` has the wrong type; expected Float");
  vars["$time"] = f1(std::numeric_limits<float>::infinity());
  EXPECT_EQ(get("$time"), "error: system variable `$time` must be finite");
  // A machine variable never stands in for a system variable.
  machine.set("$uvtile", f1(1));
  EXPECT_EQ(get("$uvtile"), "int2 0 0");
  // A zero width makes the logarithm negative infinity. That one component fails the lookup even
  // though the height of 4 is fine.
  ctx.size = {0, 4};
  EXPECT_EQ(get("$sizelog2"), "error: system variable `$sizelog2` must be finite");
}

TEST(FunctionSemantics, Samplers) {
  // The pixel values equal their column number, so a sampled result shows directly which columns
  // were read and how they were weighted.
  const float px[] = {0.f, 1.f, 2.f, 3.f};
  std::vector<std::optional<Image>> images;
  images.push_back(Image::from_pixel_fn(4, 1, false, [&](std::uint32_t x, std::uint32_t) {
    return Rgba{px[x], 0, 0, 1};
  }));
  images.push_back(std::nullopt);
  Call call;
  call.ctx.images = images;
  // The second value component selects filtering: 1 blends neighbours, 0 takes a single pixel.
  // Pixel centres sit at half steps, so 0.25 * 4 - 0.5 = 0.5 lies midway between columns 0 and 1
  // and blends to 0.5. Unfiltered, 0.30 * 4 = 1.2 falls in column 1.
  EXPECT_EQ(show(call("samplelum", {f2(0.25f, 0.5f)}, i2(0, 1))), "float 0.500000");
  EXPECT_EQ(show(call("samplelum", {f2(0.30f, 0.5f)}, i2(0, 0))), "float 1.000000");
  EXPECT_EQ(show(call("samplecol", {f2(0.125f, 0.5f)}, std::nullopt)),
            "float4 0.000000 0.000000 0.000000 1.000000");
  EXPECT_EQ(show(call("samplelum", {f2(0.f, 0.5f)}, i2(0, 1))), "float 0.000000");
  call.ctx.tiling = true;
  // At the left edge the filter reaches half a pixel outside. With tiling it wraps to column 3,
  // giving (3 + 0) / 2 = 1.5; without tiling it stays on column 0.
  EXPECT_EQ(show(call("samplelum", {f2(0.f, 0.5f)}, i2(0, 1))), "float 1.500000");
  // An empty slot and an index past the end both read as zero, with alpha zero as well. A negative
  // index is an error instead.
  EXPECT_EQ(show(call("samplecol", {f2(0.5f, 0.5f)}, i2(1, 1))),
            "float4 0.000000 0.000000 0.000000 0.000000");
  EXPECT_EQ(show(call("samplelum", {f2(0.5f, 0.5f)}, i2(3, 1))), "float 0.000000");
  EXPECT_EQ(call("samplelum", {f2(0.5f, 0.5f)}, i2(-1, 1)).error(), "negative image index");
  EXPECT_EQ(call("samplelum", {f3(0.5f, 0.5f, 0)}, i2(0, 1)).error(),
            "sample position must be float2");
  EXPECT_EQ(call("samplelum", {i2(0, 0)}, i2(0, 1)).error(), "expected float, got int2");
}

// The interpreter tries short paths before the general one; where a short
// path answers, it must give exactly the general result, and it must leave
// every failure to the general path.
TEST(FunctionSemantics, ShortPathsAgreeWithTheGeneralPath) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* op;
    std::vector<Value> operands;
    std::optional<Value> value;
    std::uint32_t type;
    bool quick;  // the short path is expected to answer
  };
  // Rows marked false include some that the general path can evaluate, such as "mulscalar" or a
  // lerp with a scalar factor on vectors; there the short path just has to decline. The dot row
  // with signed zeros adds -0 * 1 and 0 * -1, both -0, so the sum keeps its sign.
  const Case cases[] = {
      {"add", {f1(1.5f), f1(2.f)}, {}, 256, true},
      {"lerp", {f1(0.f), f1(10.f), f1(0.25f)}, {}, 256, true},
      {"max", {f1(nan), f1(1.f)}, {}, 256, true},
      {"div", {f1(1.f), f1(0.f)}, {}, 256, false},  // non-finite
      {"add", {f1(1.f), f2(1.f, 2.f)}, {}, 256, false},
      {"add", {f1(1.f)}, {}, 256, true},
      {"dot", {f1(2.f), f1(3.f)}, {}, 256, false},
      {"sub", {f2(0.25f, 0.75f), f2(0.5f, 0.5f)}, {}, 512, true},
      {"lerp", {f3(0.f, 1.f, 2.f), f3(4.f, 4.f, 4.f), f3(0.5f, 0.f, 1.f)}, {}, 1024, true},
      {"dot", {f3(1.f, -2.f, 0.5f), f3(3.f, 1.f, -4.f)}, {}, 256, true},
      {"dot", {f2(-0.f, 0.f), f2(1.f, -1.f)}, {}, 256, true},  // -0 stays -0
      {"lerp", {f2(0.f, 0.f), f2(10.f, 20.f), f1(0.5f)}, {}, 512, false},  // mixed kinds
      {"mulscalar", {f3(1.f, 2.f, 3.f), f1(2.f)}, {}, 1024, false},
      {"div", {f2(1.f, 1.f), f2(1.f, 0.f)}, {}, 512, false},  // non-finite
      {"atan2", {f2(1.f, 1.f)}, {}, 256, false},
      {"add", {Value::of_color({1.f, 0.f, 0.f, 1.f}), Value::of_color({0.f, 1.f, 0.f, 1.f})}, {}, 2048, false},
      {"swizzle1", {f2(0.25f, 0.75f)}, i1(1), 256, true},
      {"swizzle2", {f3(1.f, 2.f, 3.f)}, i2(2, 0), 512, true},
      {"swizzle3", {f1(4.f)}, {}, 1024, true},
      {"swizzle2", {f3(1.f, 2.f, 3.f)}, i2(3, 0), 512, false},  // outside its input
      {"swizzle1", {i2(1, 2)}, i1(0), 256, false},
      {"swizzle1", {f2(nan, 1.f)}, i1(0), 256, false},
      {"swizzle1", {f2(1.f, 2.f)}, txt("x"), 256, false},
      {"get_float2", {}, txt("$pos"), 512, true},
      {"get_float2", {}, txt("$pos"), 256, false},  // wrong type
      {"get_float2", {}, txt("$size"), 512, false},
  };
  for (FunctionEvalKind kind : {FunctionEvalKind::pixel, FunctionEvalKind::value}) {
    for (const Case& c : cases) {
      Call call;
      call.ctx.kind = kind;
      call.ctx.position = {0.25f, 0.5f};
      call.ctx.size = {4.f, 2.f};
      // The general call must come first because it fills call.ins, which the short path reads
      // next.
      const Result general = call(c.op, c.operands, c.value, c.type);
      Value quick;
      const bool answered = quick_function_op(call.ins, c.operands, call.ctx, quick);
      // The rows without operands read variables. Under value evaluation the short path must
      // decline them, even the "$pos" row that it answers for a pixel.
      const bool expect = c.quick && !(kind == FunctionEvalKind::value && c.operands.empty());
      EXPECT_EQ(answered, expect) << c.op << " " << show(general);
      if (!answered) continue;
      // An answer where the general path failed would hide an error, and the comparison below
      // dereferences the general result.
      ASSERT_TRUE(general) << c.op;
      FloatLanes a{}, b{};
      // The kind is compared first, then the comma expression fills both lane arrays before their
      // bytes are compared. Comparing bytes tells -0 from 0, which == would not, and the zeroed
      // arrays keep unread lanes equal.
      EXPECT_TRUE(quick.same_kind(*general) && (try_float_lanes(quick, a), try_float_lanes(*general, b),
                                                std::memcmp(a.data(), b.data(), sizeof a) == 0))
          << c.op << " " << show(quick) << " vs " << show(general);
    }
  }
}

}  // namespace function_semantics_test
}  // namespace olv
