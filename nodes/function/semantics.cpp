/*
 * Computes one instruction of a function graph from operand values that have already been
 * evaluated. apply_function_op switches on the operation code to a handler for that family of
 * operations. The handler checks its operands, then writes a result through Out and returns true,
 * or writes an error text and returns false. Nothing is remembered here between calls: user
 * variables and the random state belong to the caller and are passed in by reference, so the order
 * in which instructions are applied matters for operations that read or change them.
 */
#include "nodes/function/semantics.hpp"

#include <cmath>

#include "core/numeric.hpp"
#include "nodes/function/arith.hpp"
#include "nodes/function/system_variables.hpp"
#include "nodes/function/values.hpp"

namespace olv {
namespace {

using Op = FunctionOp;

// Where an operation leaves its result or its failure.
struct Out {
  // References to the caller's storage, so an Out passed by value still writes to the same two
  // places.
  Value& value;
  std::string& error;

  // The fail functions return false and the put functions true, so a handler can finish with a
  // single `return out.fail(...)` or `return out.put(...)`.
  bool fail(const char* text) {
    error.assign(text);
    return false;
  }
  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }
  bool put(const Value& v) {
    value = v;
    return true;
  }
  bool put(Value&& v) {
    value = std::move(v);
    return true;
  }
  // put_float_lanes writes into `value` itself and hands back null on success; any text it returns
  // becomes the failure of the operation.
  bool put_floats(const FloatLanes& lanes, int n) {
    if (const char* text = put_float_lanes(lanes, n, value)) return fail(text);
    return true;
  }
  bool put_ints(const IntLanes& lanes, int n) { return put(int_lanes_value(lanes, n)); }
};

// Null covers both a node without a stored value and one whose value is not text; callers report
// the two alike.
const std::string* variable_name(const FunctionInstruction& ins) {
  return ins.value ? ins.value->as_text() : nullptr;
}

[[gnu::noinline]] bool constant(const FunctionInstruction& ins, Out out) {
  if (!ins.value) return out.fail("constant has no value");
  // The stored value is never converted: an integer parameter on an instruction typed as a float
  // is an error, not a cast.
  if (value_type_code(*ins.value) != ins.type_code) return out.fail("constant has the wrong type");
  return out.put(*ins.value);
}

[[gnu::noinline]] bool variable_read(const FunctionInstruction& ins, FunctionVariables& vars,
                   const FunctionContext& ctx, Out out) {
  const std::string* name = variable_name(ins);
  if (name == nullptr) return out.fail("variable name must be a string");
  // The lookup writes straight into the result slot, before the type is checked. After a failure
  // the slot may therefore hold a value of the wrong type, and callers must test the returned flag
  // first.
  switch (find_variable_value(ctx, *name, vars, out.value, out.error)) {
    case VariableFound::none: return out.fail("undefined variable `" + *name + "` in this context");
    // The lookup was given `out.error` to describe its own failure, so no text is added here.
    case VariableFound::error: return false;
    case VariableFound::value: break;
  }
  if (value_type_code(out.value) != ins.type_code)
    return out.fail("variable `" + *name + "` has the wrong type for " + std::string(ins.op->id));
  return true;
}

[[gnu::noinline]] bool set_variable(const FunctionInstruction& ins, std::span<const Value> operands,
                  FunctionVariables& vars, Out out) {
  const std::string* name = variable_name(ins);
  if (name == nullptr) return out.fail("variable name must be a string");
  // Names starting with `$` cannot be assigned. This is tested before the store, so a refused name
  // leaves the variables unchanged.
  if (name->empty() || (*name)[0] == '$') return out.fail("use a nonempty user variable name");
  if (operands.empty()) return out.fail("missing first operand");
  vars.set(*name, operands[0]);
  // The assigned value is also the node's result, so a set can sit in the middle of an expression.
  return out.put(operands[0]);
}

[[gnu::noinline]] bool is_defined(const FunctionInstruction& ins, FunctionVariables& vars,
                const FunctionContext& ctx, Out out) {
  const std::string* name = variable_name(ins);
  if (name == nullptr) return out.fail("variable name must be a string");
  // The value found is discarded; only whether the lookup succeeded matters. A lookup error still
  // fails the operation and is not reported as false.
  Value found;
  switch (find_variable_value(ctx, *name, vars, found, out.error)) {
    case VariableFound::error: return false;
    case VariableFound::none: return out.put(Value::of_bool(false));
    case VariableFound::value: return out.put(Value::of_bool(true));
  }
  return false;
}

// Size, flavour and form of the cast, vector and swizzle operations.
struct VectorShape {
  // For `cast`, `integer` describes the result, and the operand must be of the other flavour. For
  // `swizzle` and `build`, operands and result share the flavour.
  enum Form : std::uint8_t { swizzle, build, cast } form;
  // Components in the result. A swizzle's source may have more or fewer than this.
  int n;
  bool integer;
};

// Any code without a case comes out as a toint4 cast, so the dispatch must send only cast, vector
// and swizzle operations here.
VectorShape vector_shape(Op op) noexcept {
  using S = VectorShape;
  switch (op) {
    case Op::vector2: return {S::build, 2, false};
    case Op::vector3: return {S::build, 3, false};
    case Op::vector4: return {S::build, 4, false};
    case Op::ivector2: return {S::build, 2, true};
    case Op::ivector3: return {S::build, 3, true};
    case Op::ivector4: return {S::build, 4, true};
    case Op::swizzle1: return {S::swizzle, 1, false};
    case Op::swizzle2: return {S::swizzle, 2, false};
    case Op::swizzle3: return {S::swizzle, 3, false};
    case Op::swizzle4: return {S::swizzle, 4, false};
    case Op::iswizzle1: return {S::swizzle, 1, true};
    case Op::iswizzle2: return {S::swizzle, 2, true};
    case Op::iswizzle3: return {S::swizzle, 3, true};
    case Op::iswizzle4: return {S::swizzle, 4, true};
    case Op::tofloat: return {S::cast, 1, false};
    case Op::tofloat2: return {S::cast, 2, false};
    case Op::tofloat3: return {S::cast, 3, false};
    case Op::tofloat4: return {S::cast, 4, false};
    case Op::toint1: return {S::cast, 1, true};
    case Op::toint2: return {S::cast, 2, true};
    case Op::toint3: return {S::cast, 3, true};
    default: return {S::cast, 4, true};  // toint4
  }
}

// Casts, vector building and swizzles.
[[gnu::noinline]] bool vector_op(const FunctionInstruction& ins, std::span<const Value> operands, Out out) {
  if (operands.empty()) return out.fail("missing vector input");
  const VectorShape shape = vector_shape(ins.code);
  const int n = shape.n;
  const bool integer = shape.integer;
  const Value& src = operands[0];

  if (shape.form == VectorShape::swizzle) {
    // Picks the components named by the indices: source kind errors first,
    // then the kind of the indices, then their range.
    auto pick = [&](const auto& lanes, auto& picked) {
      // With no stored value every index stays 0, which repeats the first component: swizzle3 of
      // (5, 6) gives (5, 5, 5).
      IntLanes idx{0, 0, 0, 0};
      if (ins.value && !try_int_lanes(*ins.value, idx))
        return out.fail(expected_integer_error(*ins.value));
      const int count = value_component_count(src);
      for (int k = 0; k < n; ++k) {
        // The bound is the source's size, not the result's. On a float2, indices 0, 1, 1, 0 are
        // valid for swizzle4 and turn (5, 6) into (5, 6, 6, 5), while an index of 2 fails.
        if (idx[k] < 0 || idx[k] >= count) return out.fail("swizzle component is outside its input");
        picked[k] = lanes[idx[k]];
      }
      return true;
    };
    if (integer) {
      IntLanes i, r{};
      if (!try_int_lanes(src, i)) return out.fail(expected_integer_error(src));
      return pick(i, r) && out.put_ints(r, n);
    }
    FloatLanes f, r{};
    if (!try_float_lanes(src, f)) return out.fail(expected_float_error(src));
    return pick(f, r) && out.put_floats(r, n);
  }

  if (shape.form == VectorShape::build) {
    if (operands.size() < 2) return out.fail("missing final vector component");
    const Value& tail = operands[1];
    FloatLanes f0{}, f1{};
    IntLanes i0{}, i1{};
    if (integer) {
      if (!try_int_lanes(src, i0)) return out.fail(expected_integer_error(src));
      if (!try_int_lanes(tail, i1)) return out.fail(expected_integer_error(tail));
    } else {
      if (!try_float_lanes(src, f0)) return out.fail(expected_float_error(src));
      if (!try_float_lanes(tail, f1)) return out.fail(expected_float_error(tail));
    }
    const int c0 = value_component_count(src), c1 = value_component_count(tail);
    // The two inputs are joined end to end, so vector4 takes 3+1, 2+2 or 1+3 components. The exact
    // total also keeps `c0 + k` inside the four lanes in the copy below.
    if (c0 + c1 != n) {
      std::string ns = std::to_string(n);
      return out.fail("vector" + ns + " requires inputs totaling " + ns + " components");
    }
    FloatLanes fr{};
    IntLanes ir{};
    // Both flavours are copied, but only the one selected by `integer` was filled; the other holds
    // zeros and is dropped. For (1, 2) and 3, the first loop gives (1, 2, 0) and the second writes
    // 3 at index 2.
    for (int k = 0; k < c0; ++k) fr[k] = f0[k], ir[k] = i0[k];
    for (int k = 0; k < c1; ++k) fr[c0 + k] = f1[k], ir[c0 + k] = i1[k];
    if (integer) return out.put_ints(ir, n);
    return out.put_floats(fr, n);
  }

  // Casts.
  if (value_component_count(src) != n) return out.fail("casts preserve the number of components");
  if (integer) {
    FloatLanes f;
    if (!try_float_lanes(src, f)) return out.fail(expected_float_error(src));
    IntLanes r{};
    for (int k = 0; k < n; ++k) {
      // The upper bound is exclusive because 2147483648 is one past the largest int32, and
      // 2147483647 has no exact float. Converting a NaN or an out-of-range float to an integer is
      // undefined behaviour, so this must come before the cast.
      if (!std::isfinite(f[k]) || f[k] < -2147483648.0f || f[k] >= 2147483648.0f)
        return out.fail("float is outside the integer range");
      // Truncates toward zero: 2.7 becomes 2 and -2.7 becomes -2.
      r[k] = static_cast<std::int32_t>(f[k]);
    }
    return out.put_ints(r, n);
  }
  IntLanes i;
  if (!try_int_lanes(src, i)) return out.fail(expected_integer_error(src));
  FloatLanes r{};
  // Integers beyond 2^24 in magnitude may round: 16777217 becomes 16777216.
  for (int k = 0; k < n; ++k) r[k] = static_cast<float>(i[k]);
  return out.put_floats(r, n);
}

[[gnu::noinline]] bool logic(Op op, std::span<const Value> operands, Out out) {
  if (operands.empty()) return out.fail("missing first operand");
  const bool* a = operands[0].as_bool();
  if (a == nullptr) return out.fail(expected_boolean_error(operands[0]));
  if (op == Op::not_) return out.put(Value::of_bool(!*a));
  // A false `and` or a true `or` is settled by the first operand alone, so the second may then be
  // absent or of another type.
  if (op == Op::and_ && !*a) return out.put(Value::of_bool(false));
  if (op == Op::or_ && *a) return out.put(Value::of_bool(true));
  if (operands.size() < 2) return out.fail("missing second operand");
  const bool* b = operands[1].as_bool();
  if (b == nullptr) return out.fail(expected_boolean_error(operands[1]));
  // Once the short cuts are passed, the first operand is true for `and` and false for `or`, so the
  // answer is simply the second.
  return out.put(Value::of_bool(*b));
}

[[gnu::noinline]] bool compare(Op op, std::span<const Value> operands, Out out) {
  if (operands.empty()) return out.fail("missing first operand");
  if (operands.size() < 2) return out.fail("missing second operand");
  const Value& a = operands[0];
  const Value& b = operands[1];
  if (op == Op::eq || op == Op::noteq) {
    // Different types are an error rather than unequal: an integer 1 against a float 1 fails for
    // both `eq` and `noteq`.
    if (value_type_code(a) != value_type_code(b))
      return out.fail("comparison inputs must have the same type");
    const bool equal = a == b;
    return out.put(Value::of_bool(op == Op::eq ? equal : !equal));
  }
  if (value_is_vector(a) || value_type_code(a) != value_type_code(b))
    return out.fail("comparison requires matching scalars");
  // A double holds every int32 and every float exactly, so one pair of variables serves both
  // kinds. As floats, 16777217 and 16777216 would compare equal.
  double x, y;
  if (a.as_float() && b.as_float()) {
    x = *a.as_float();
    y = *b.as_float();
    if (std::isnan(x) || std::isnan(y)) return out.fail("cannot compare non-finite values");
  } else if (a.as_int() && b.as_int()) {
    x = *a.as_int();
    y = *b.as_int();
  } else {
    return out.fail("comparison requires numeric inputs");
  }
  switch (op) {
    case Op::gt: return out.put(Value::of_bool(x > y));
    case Op::gteq: return out.put(Value::of_bool(x >= y));
    case Op::lr: return out.put(Value::of_bool(x < y));
    default: return out.put(Value::of_bool(x <= y));
  }
}

[[gnu::noinline]] bool sample(Op op, const FunctionInstruction& ins, std::span<const Value> operands,
            const FunctionContext& ctx, Out out) {
  if (operands.empty()) return out.fail("missing first operand");
  FloatLanes p;
  if (!try_float_lanes(operands[0], p)) return out.fail(expected_float_error(operands[0]));
  if (operands[0].kind() != ValueKind::Float2) return out.fail("sample position must be float2");
  // Without a stored value the node reads image 0 with bilinear filtering. Otherwise lane 0 is the
  // image index and a nonzero lane 1 selects bilinear.
  std::int32_t index = 0;
  bool bilinear = true;
  if (ins.value) {
    IntLanes s;
    if (!try_int_lanes(*ins.value, s)) return out.fail(expected_integer_error(*ins.value));
    index = s[0];
    bilinear = s[1] != 0;
  }
  if (index < 0) return out.fail("negative image index");
  // An index past the list, or an empty entry, is not an error: the result stays zero in all four
  // channels. A negative index has already failed above.
  Rgba px{0.f, 0.f, 0.f, 0.f};
  if (static_cast<std::size_t>(index) < ctx.images.size() && ctx.images[index]) {
    const Image& img = *ctx.images[index];
    if (bilinear) {
      px = img.sample_bilinear(p[0], p[1], ctx.tiling);
    } else {
      // Nearest texel: at width 256, x = 0.5 gives column 128. Floor matters for negative
      // positions: -25.6 must become -26, where truncation would give -25. At x = 1 the column is
      // 256, one past the last, which `texel` has to resolve using the tiling flag.
      const float fx = std::floor(static_cast<float>(img.width()) * p[0]);
      const float fy = std::floor(static_cast<float>(img.height()) * p[1]);
      // A plain conversion of a float too large for int64 would be undefined, hence the saturating
      // cast.
      px = img.texel(saturating_cast<std::int64_t>(fx), saturating_cast<std::int64_t>(fy),
                     ctx.tiling);
    }
  }
  // The first channel is returned as it is; no weighted sum of the channels is taken.
  if (op == Op::samplelum) return out.put(Value::of_float(px[0]));
  return out.put(Value::of_float4({px[0], px[1], px[2], px[3]}));
}

bool integer_arithmetic(const FunctionInstruction& ins, std::span<const Value> operands,
                        const IntLanes& a, int n, Out out) {
  IntLanes b{0, 0, 0, 0};
  if (operands.size() > 1) {
    if (!try_int_lanes(operands[1], b)) return out.fail(expected_integer_error(operands[1]));
    // Sizes must match exactly, with no exception for a scalar second operand as the float path
    // makes for mulscalar.
    if (value_component_count(operands[1]) != n)
      return out.fail("integer operands must have the same dimensions");
  }
  if (!fn::is_integer_operation(ins.code))
    return out.fail(std::string(ins.op->id) + " requires floating-point operands");
  IntLanes r{};
  for (int k = 0; k < n; ++k) {
    std::optional<std::int32_t> v = fn::integer_op(ins.code, a[k], b[k]);
    // One failing component fails the whole operation, and no partial vector is written.
    if (!v) return out.fail(std::string(ins.op->id) + ": integer overflow or division by zero");
    r[k] = *v;
  }
  return out.put_ints(r, n);
}

[[gnu::noinline]] bool arithmetic(const FunctionInstruction& ins, std::span<const Value> operands,
                std::uint32_t& random_state, Out out) {
  if (operands.empty()) return out.fail("missing arithmetic operand");
  const Value& op0 = operands[0];

  // Scalar floats throughout (the usual case): one component to compute.
  if (scalar_float_op(ins, operands, out.value)) return true;

  const int n = value_component_count(op0);
  IntLanes ia;
  // The first operand alone chooses between integer and float arithmetic. Types are not promoted:
  // an integer first with a float second is reported as an error.
  if (try_int_lanes(op0, ia)) return integer_arithmetic(ins, operands, ia, n, out);

  // Absent second and third operands read as 0 in every lane, which lets operations with one input
  // share the loop at the end.
  FloatLanes a, b{0.f, 0.f, 0.f, 0.f}, x{0.f, 0.f, 0.f, 0.f};
  if (!try_float_lanes(op0, a)) return out.fail(expected_float_error(op0));
  if (operands.size() > 1) {
    const Value& op1 = operands[1];
    if (!try_float_lanes(op1, b)) return out.fail(expected_float_error(op1));
    // The componentwise loop reads `b[k]` for every lane, so mulscalar relies on try_float_lanes
    // to spread a scalar over the lanes. The same holds for a scalar interpolation factor.
    const bool shape_ok = value_component_count(op1) == n ||
                          (ins.code == Op::mulscalar && !value_is_vector(op1));
    if (!shape_ok) return out.fail("float operands must have the same dimensions");
  }
  if (operands.size() > 2) {
    const Value& op2 = operands[2];
    if (!try_float_lanes(op2, x)) return out.fail(expected_float_error(op2));
    if (value_component_count(op2) != n && value_is_vector(op2))
      return out.fail("interpolation factor must be a scalar or match its operands");
  }
  FloatLanes r{};
  switch (ins.code) {
    case Op::dot: {
      // Negative zero is the true neutral start for a float sum: beginning at +0 would turn a sum
      // of negative zeros into +0. For (1, 2) and (3, 4) the result is 3 + 8 = 11.
      float s = -0.0f;
      for (int k = 0; k < n; ++k) s += a[k] * b[k];
      r[0] = s;
      return out.put_floats(r, 1);
    }
    case Op::atan2:
      if (op0.kind() != ValueKind::Float2) return out.fail("arc tangent requires a float2");
      // The input is (x, y), while std::atan2 takes y first: (0, 1) gives a quarter turn, about
      // 1.5708 radians.
      r[0] = std::atan2(a[1], a[0]);
      return out.put_floats(r, 1);
    case Op::cartesian:
      // Testing the radius is enough, since the size check above has already made the angle match
      // it. The angle is in radians: radius 2 and angle 0 give (2, 0).
      if (value_is_vector(op0)) return out.fail("Cartesian requires scalar radius and angle");
      r[0] = a[0] * std::cos(b[0]);
      r[1] = a[0] * std::sin(b[0]);
      return out.put_floats(r, 2);
    case Op::rand:
      // Draws once per component, in lane order, so a float3 advances the random state three
      // times. Changing the number or order of draws changes every later random result of the run.
      for (int k = 0; k < n; ++k) r[k] = a[k] * fn::random_draw(random_state);
      return out.put_floats(r, n);
    default:
      break;
  }
  if (!fn::is_componentwise_float_operation(ins.code))
    return out.fail("unknown arithmetic operation `" + std::string(ins.op->id) + "`");
  for (int k = 0; k < n; ++k) r[k] = fn::float_op(ins.code, a[k], b[k], x[k]);
  return out.put_floats(r, n);
}

}  // namespace

// The handlers above are kept out of line, so that this dispatch is a jump
// and the cheap operations do not pay for the register saves of the costly
// ones.
bool apply_function_op(const FunctionInstruction& ins, std::span<const Value> operands,
                       FunctionVariables& variables, std::uint32_t& random_state,
                       const FunctionContext& context, Value& value, std::string& error) {
  // Neither slot is cleared first: `value` is meaningful after true and `error` after false.
  Out out{value, error};
  switch (ins.code) {
    case Op::const_float1: case Op::const_float2: case Op::const_float3: case Op::const_float4:
    case Op::const_int1: case Op::const_int2: case Op::const_int3: case Op::const_int4:
    case Op::const_bool: case Op::const_string:
      return constant(ins, out);
    case Op::get_float1: case Op::get_float2: case Op::get_float3: case Op::get_float4:
    case Op::get_integer1: case Op::get_integer2: case Op::get_integer3: case Op::get_integer4:
    case Op::get_bool: case Op::get_string:
      return variable_read(ins, variables, context, out);
    case Op::vector2: case Op::vector3: case Op::vector4:
    case Op::swizzle1: case Op::swizzle2: case Op::swizzle3: case Op::swizzle4:
    case Op::ivector2: case Op::ivector3: case Op::ivector4:
    case Op::iswizzle1: case Op::iswizzle2: case Op::iswizzle3: case Op::iswizzle4:
    case Op::tofloat: case Op::tofloat2: case Op::tofloat3: case Op::tofloat4:
    case Op::toint1: case Op::toint2: case Op::toint3: case Op::toint4:
      return vector_op(ins, operands, out);
    case Op::and_: case Op::or_: case Op::not_:
      return logic(ins.code, operands, out);
    case Op::eq: case Op::noteq: case Op::gt: case Op::gteq: case Op::lr: case Op::lreq:
      return compare(ins.code, operands, out);
    case Op::set:
      return set_variable(ins, operands, variables, out);
    case Op::isdefined:
      return is_defined(ins, variables, context, out);
    case Op::samplelum: case Op::samplecol:
      return sample(ins.code, ins, operands, context, out);
    case Op::passthrough:
      if (operands.empty()) return out.fail("missing first operand");
      return out.put(operands[0]);
    default:
      // Any code without a case above lands here, so a new operation that is not arithmetic needs
      // its own case, or its operands will be read as numbers.
      return arithmetic(ins, operands, random_state, out);
  }
}

}  // namespace olv
