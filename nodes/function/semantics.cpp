#include "nodes/function/semantics.hpp"

#include <cmath>

#include "core/numeric.hpp"
#include "nodes/function/arith.hpp"
#include "nodes/function/system_variables.hpp"
#include "nodes/function/values.hpp"

namespace olv {
namespace {

using Result = std::expected<Value, std::string>;
using Op = FunctionOp;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

const std::string* variable_name(const FunctionInstruction& ins) {
  return ins.value ? ins.value->as_text() : nullptr;
}

Result constant(const FunctionInstruction& ins) {
  if (!ins.value) return fail("constant has no value");
  if (value_type_code(*ins.value) != ins.type_code) return fail("constant has the wrong type");
  return *ins.value;
}

Result variable_read(const FunctionInstruction& ins, FunctionVariables& vars,
                     const FunctionContext& ctx) {
  const std::string* name = variable_name(ins);
  if (name == nullptr) return fail("variable name must be a string");
  VariableLookup found = system_variable_value(ctx, *name, vars);
  if (std::holds_alternative<std::monostate>(found))
    return fail("undefined variable `" + *name + "` in this context");
  if (std::string* err = std::get_if<std::string>(&found)) return fail(std::move(*err));
  Value& v = std::get<Value>(found);
  if (value_type_code(v) != ins.type_code)
    return fail("variable `" + *name + "` has the wrong type for " + std::string(ins.op->id));
  return std::move(v);
}

Result set_variable(const FunctionInstruction& ins, std::span<const Value> operands,
                    FunctionVariables& vars) {
  const std::string* name = variable_name(ins);
  if (name == nullptr) return fail("variable name must be a string");
  if (name->empty() || (*name)[0] == '$') return fail("use a nonempty user variable name");
  if (operands.empty()) return fail("missing first operand");
  vars.set(*name, operands[0]);
  return operands[0];
}

Result is_defined(const FunctionInstruction& ins, FunctionVariables& vars,
                  const FunctionContext& ctx) {
  const std::string* name = variable_name(ins);
  if (name == nullptr) return fail("variable name must be a string");
  VariableLookup found = system_variable_value(ctx, *name, vars);
  if (std::string* err = std::get_if<std::string>(&found)) return fail(std::move(*err));
  return Value::of_bool(std::holds_alternative<Value>(found));
}

// Casts, vector building and swizzles.
Result vector_op(const FunctionInstruction& ins, std::span<const Value> operands) {
  if (operands.empty()) return fail("missing vector input");
  std::string_view name = ins.op->id;
  int n = 1;
  char last = name.back();
  if (last >= '0' && last <= '9') {
    n = last - '0';
    if (n < 1 || n > 4) return fail("invalid vector size");
  }
  const bool integer = name.starts_with("i") || name.starts_with("toint");
  const Value& src = operands[0];

  if (name.find("swizzle") != std::string_view::npos) {
    FloatLanes f{};
    IntLanes i{};
    if (integer ? !try_int_lanes(src, i) : !try_float_lanes(src, f))
      return fail(integer ? expected_integer_error(src) : expected_float_error(src));
    IntLanes idx{0, 0, 0, 0};
    if (ins.value && !try_int_lanes(*ins.value, idx)) return fail(expected_integer_error(*ins.value));
    const int count = value_component_count(src);
    FloatLanes fr{};
    IntLanes ir{};
    for (int k = 0; k < n; ++k) {
      if (idx[k] < 0 || idx[k] >= count) return fail("swizzle component is outside its input");
      fr[k] = f[idx[k]];
      ir[k] = i[idx[k]];
    }
    if (integer) return int_lanes_value(ir, n);
    return float_lanes_value(fr, n);
  }

  if (name.find("vector") != std::string_view::npos) {
    if (operands.size() < 2) return fail("missing final vector component");
    const Value& tail = operands[1];
    FloatLanes f0{}, f1{};
    IntLanes i0{}, i1{};
    if (integer) {
      if (!try_int_lanes(src, i0)) return fail(expected_integer_error(src));
      if (!try_int_lanes(tail, i1)) return fail(expected_integer_error(tail));
    } else {
      if (!try_float_lanes(src, f0)) return fail(expected_float_error(src));
      if (!try_float_lanes(tail, f1)) return fail(expected_float_error(tail));
    }
    const int c0 = value_component_count(src), c1 = value_component_count(tail);
    if (c0 + c1 != n) {
      std::string ns = std::to_string(n);
      return fail("vector" + ns + " requires inputs totaling " + ns + " components");
    }
    FloatLanes fr{};
    IntLanes ir{};
    for (int k = 0; k < c0; ++k) fr[k] = f0[k], ir[k] = i0[k];
    for (int k = 0; k < c1; ++k) fr[c0 + k] = f1[k], ir[c0 + k] = i1[k];
    if (integer) return int_lanes_value(ir, n);
    return float_lanes_value(fr, n);
  }

  // Casts.
  if (value_component_count(src) != n) return fail("casts preserve the number of components");
  if (integer) {
    FloatLanes f;
    if (!try_float_lanes(src, f)) return fail(expected_float_error(src));
    IntLanes r{};
    for (int k = 0; k < n; ++k) {
      if (!std::isfinite(f[k]) || f[k] < -2147483648.0f || f[k] >= 2147483648.0f)
        return fail("float is outside the integer range");
      r[k] = static_cast<std::int32_t>(f[k]);
    }
    return int_lanes_value(r, n);
  }
  IntLanes i;
  if (!try_int_lanes(src, i)) return fail(expected_integer_error(src));
  FloatLanes r{};
  for (int k = 0; k < n; ++k) r[k] = static_cast<float>(i[k]);
  return float_lanes_value(r, n);
}

Result logic(Op op, std::span<const Value> operands) {
  if (operands.empty()) return fail("missing first operand");
  const bool* a = operands[0].as_bool();
  if (a == nullptr) return fail(expected_boolean_error(operands[0]));
  if (op == Op::not_) return Value::of_bool(!*a);
  if (op == Op::and_ && !*a) return Value::of_bool(false);
  if (op == Op::or_ && *a) return Value::of_bool(true);
  if (operands.size() < 2) return fail("missing second operand");
  const bool* b = operands[1].as_bool();
  if (b == nullptr) return fail(expected_boolean_error(operands[1]));
  return Value::of_bool(*b);
}

Result compare(Op op, std::span<const Value> operands) {
  if (operands.empty()) return fail("missing first operand");
  if (operands.size() < 2) return fail("missing second operand");
  const Value& a = operands[0];
  const Value& b = operands[1];
  if (op == Op::eq || op == Op::noteq) {
    if (value_type_code(a) != value_type_code(b))
      return fail("comparison inputs must have the same type");
    const bool equal = a == b;
    return Value::of_bool(op == Op::eq ? equal : !equal);
  }
  if (value_is_vector(a) || value_type_code(a) != value_type_code(b))
    return fail("comparison requires matching scalars");
  double x, y;
  if (a.as_float() && b.as_float()) {
    x = *a.as_float();
    y = *b.as_float();
    if (std::isnan(x) || std::isnan(y)) return fail("cannot compare non-finite values");
  } else if (a.as_int() && b.as_int()) {
    x = *a.as_int();
    y = *b.as_int();
  } else {
    return fail("comparison requires numeric inputs");
  }
  switch (op) {
    case Op::gt: return Value::of_bool(x > y);
    case Op::gteq: return Value::of_bool(x >= y);
    case Op::lr: return Value::of_bool(x < y);
    default: return Value::of_bool(x <= y);
  }
}

Result sample(Op op, const FunctionInstruction& ins, std::span<const Value> operands,
              const FunctionContext& ctx) {
  if (operands.empty()) return fail("missing first operand");
  FloatLanes p;
  if (!try_float_lanes(operands[0], p)) return fail(expected_float_error(operands[0]));
  if (operands[0].kind() != ValueKind::Float2) return fail("sample position must be float2");
  std::int32_t index = 0;
  bool bilinear = true;
  if (ins.value) {
    IntLanes s;
    if (!try_int_lanes(*ins.value, s)) return fail(expected_integer_error(*ins.value));
    index = s[0];
    bilinear = s[1] != 0;
  }
  if (index < 0) return fail("negative image index");
  Rgba px{0.f, 0.f, 0.f, 0.f};
  if (static_cast<std::size_t>(index) < ctx.images.size() && ctx.images[index]) {
    const Image& img = *ctx.images[index];
    if (bilinear) {
      px = img.sample_bilinear(p[0], p[1], ctx.tiling);
    } else {
      const float fx = std::floor(static_cast<float>(img.width()) * p[0]);
      const float fy = std::floor(static_cast<float>(img.height()) * p[1]);
      px = img.texel(saturating_cast<std::int64_t>(fx), saturating_cast<std::int64_t>(fy),
                     ctx.tiling);
    }
  }
  if (op == Op::samplelum) return Value::of_float(px[0]);
  return Value::of_float4({px[0], px[1], px[2], px[3]});
}

Result integer_arithmetic(const FunctionInstruction& ins, std::span<const Value> operands,
                          const IntLanes& a, int n) {
  IntLanes b{0, 0, 0, 0};
  if (operands.size() > 1) {
    if (!try_int_lanes(operands[1], b)) return fail(expected_integer_error(operands[1]));
    if (value_component_count(operands[1]) != n)
      return fail("integer operands must have the same dimensions");
  }
  if (!fn::is_integer_operation(ins.code))
    return fail(std::string(ins.op->id) + " requires floating-point operands");
  IntLanes r{};
  for (int k = 0; k < n; ++k) {
    std::optional<std::int32_t> v = fn::integer_op(ins.code, a[k], b[k]);
    if (!v) return fail(std::string(ins.op->id) + ": integer overflow or division by zero");
    r[k] = *v;
  }
  return int_lanes_value(r, n);
}

Result arithmetic(const FunctionInstruction& ins, std::span<const Value> operands,
                  std::uint32_t& random_state) {
  if (operands.empty()) return fail("missing arithmetic operand");
  const Value& op0 = operands[0];
  const int n = value_component_count(op0);
  IntLanes ia;
  if (try_int_lanes(op0, ia)) return integer_arithmetic(ins, operands, ia, n);

  FloatLanes a, b{0.f, 0.f, 0.f, 0.f}, x{0.f, 0.f, 0.f, 0.f};
  if (!try_float_lanes(op0, a)) return fail(expected_float_error(op0));
  if (operands.size() > 1) {
    const Value& op1 = operands[1];
    if (!try_float_lanes(op1, b)) return fail(expected_float_error(op1));
    const bool shape_ok = value_component_count(op1) == n ||
                          (ins.code == Op::mulscalar && !value_is_vector(op1));
    if (!shape_ok) return fail("float operands must have the same dimensions");
  }
  if (operands.size() > 2) {
    const Value& op2 = operands[2];
    if (!try_float_lanes(op2, x)) return fail(expected_float_error(op2));
    if (value_component_count(op2) != n && value_is_vector(op2))
      return fail("interpolation factor must be a scalar or match its operands");
  }
  FloatLanes r{};
  switch (ins.code) {
    case Op::dot: {
      float s = -0.0f;
      for (int k = 0; k < n; ++k) s += a[k] * b[k];
      r[0] = s;
      return float_lanes_value(r, 1);
    }
    case Op::atan2:
      if (op0.kind() != ValueKind::Float2) return fail("arc tangent requires a float2");
      r[0] = std::atan2(a[1], a[0]);
      return float_lanes_value(r, 1);
    case Op::cartesian:
      if (value_is_vector(op0)) return fail("Cartesian requires scalar radius and angle");
      r[0] = a[0] * std::cos(b[0]);
      r[1] = a[0] * std::sin(b[0]);
      return float_lanes_value(r, 2);
    case Op::rand:
      for (int k = 0; k < n; ++k) r[k] = a[k] * fn::random_draw(random_state);
      return float_lanes_value(r, n);
    default:
      break;
  }
  if (!fn::is_componentwise_float_operation(ins.code))
    return fail("unknown arithmetic operation `" + std::string(ins.op->id) + "`");
  for (int k = 0; k < n; ++k) r[k] = fn::float_op(ins.code, a[k], b[k], x[k]);
  return float_lanes_value(r, n);
}

}  // namespace

std::expected<Value, std::string> eval_function_op(const FunctionInstruction& ins,
                                                   std::span<const Value> operands,
                                                   FunctionVariables& variables,
                                                   std::uint32_t& random_state,
                                                   const FunctionContext& context) {
  switch (ins.code) {
    case Op::const_float1: case Op::const_float2: case Op::const_float3: case Op::const_float4:
    case Op::const_int1: case Op::const_int2: case Op::const_int3: case Op::const_int4:
    case Op::const_bool: case Op::const_string:
      return constant(ins);
    case Op::get_float1: case Op::get_float2: case Op::get_float3: case Op::get_float4:
    case Op::get_integer1: case Op::get_integer2: case Op::get_integer3: case Op::get_integer4:
    case Op::get_bool: case Op::get_string:
      return variable_read(ins, variables, context);
    case Op::vector2: case Op::vector3: case Op::vector4:
    case Op::swizzle1: case Op::swizzle2: case Op::swizzle3: case Op::swizzle4:
    case Op::ivector2: case Op::ivector3: case Op::ivector4:
    case Op::iswizzle1: case Op::iswizzle2: case Op::iswizzle3: case Op::iswizzle4:
    case Op::tofloat: case Op::tofloat2: case Op::tofloat3: case Op::tofloat4:
    case Op::toint1: case Op::toint2: case Op::toint3: case Op::toint4:
      return vector_op(ins, operands);
    case Op::and_: case Op::or_: case Op::not_:
      return logic(ins.code, operands);
    case Op::eq: case Op::noteq: case Op::gt: case Op::gteq: case Op::lr: case Op::lreq:
      return compare(ins.code, operands);
    case Op::set:
      return set_variable(ins, operands, variables);
    case Op::isdefined:
      return is_defined(ins, variables, context);
    case Op::samplelum: case Op::samplecol:
      return sample(ins.code, ins, operands, context);
    case Op::passthrough:
      if (operands.empty()) return fail("missing first operand");
      return operands[0];
    default:
      return arithmetic(ins, operands, random_state);
  }
}

}  // namespace olv
