#pragma once
// What each function operation computes from its operands (every operation
// but the control operations "while", "ifelse", "sequence" and function
// instances, which the interpreter runs itself).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string>

#include "nodes/function/arith.hpp"
#include "nodes/function/program.hpp"
#include "nodes/function/values.hpp"

namespace olv {

// The common case of arithmetic, for callers to try before the general
// path: a per-component float operation whose operands are all scalar floats
// and whose result is finite. Writes the result to `out` and returns true
// then; false (nothing written) means the general path decides.
inline bool scalar_float_op(const FunctionInstruction& ins, std::span<const Value> operands,
                            Value& out) noexcept {
  if (operands.empty() || !fn::is_componentwise_float_operation(ins.code)) return false;
  const std::size_t count = operands.size() < 3 ? operands.size() : 3;
  float lane[3] = {0.f, 0.f, 0.f};
  for (std::size_t k = 0; k < count; ++k) {
    const float* v = operands[k].as_float();
    if (v == nullptr) return false;
    lane[k] = *v;
  }
  const float r = fn::float_op(ins.code, lane[0], lane[1], lane[2]);
  if (!std::isfinite(r)) return false;
  out = Value::of_float(r);
  return true;
}

// Float arithmetic whose operands are all of one vector kind (float2, float3
// or float4): a per-component operation or `dot`. Same contract as
// scalar_float_op.
inline bool float_vector_op(const FunctionInstruction& ins, std::span<const Value> operands,
                            Value& out) noexcept {
  if (operands.empty()) return false;
  const ValueKind kind = operands[0].kind();
  if (kind != ValueKind::Float2 && kind != ValueKind::Float3 && kind != ValueKind::Float4)
    return false;
  const bool dot = ins.code == FunctionOp::dot;
  if (!dot && !fn::is_componentwise_float_operation(ins.code)) return false;
  const std::size_t count = operands.size() < 3 ? operands.size() : 3;
  FloatLanes lane[3] = {};
  for (std::size_t k = 0; k < count; ++k)
    if (operands[k].kind() != kind || !try_float_lanes(operands[k], lane[k])) return false;
  const int n = value_component_count(operands[0]);
  FloatLanes r{};
  if (dot) {
    float sum = -0.0f;
    for (int k = 0; k < n; ++k) sum += lane[0][k] * lane[1][k];
    r[0] = sum;
    return put_float_lanes(r, 1, out) == nullptr;
  }
  for (int k = 0; k < n; ++k) r[k] = fn::float_op(ins.code, lane[0][k], lane[1][k], lane[2][k]);
  return put_float_lanes(r, n, out) == nullptr;
}

// A float swizzle of a float value with indices inside it (the indices are
// the instruction's value, 0 without one). Same contract as scalar_float_op.
inline bool float_swizzle(const FunctionInstruction& ins, std::span<const Value> operands,
                          Value& out) noexcept {
  int n;
  switch (ins.code) {
    case FunctionOp::swizzle1: n = 1; break;
    case FunctionOp::swizzle2: n = 2; break;
    case FunctionOp::swizzle3: n = 3; break;
    case FunctionOp::swizzle4: n = 4; break;
    default: return false;
  }
  FloatLanes lanes;
  IntLanes idx{0, 0, 0, 0};
  if (operands.empty() || !try_float_lanes(operands[0], lanes)) return false;
  if (ins.value && !try_int_lanes(*ins.value, idx)) return false;
  const int count = value_component_count(operands[0]);
  FloatLanes picked{};
  for (int k = 0; k < n; ++k) {
    if (idx[k] < 0 || idx[k] >= count) return false;
    picked[k] = lanes[idx[k]];
  }
  return put_float_lanes(picked, n, out) == nullptr;
}

// "$pos" read as a float2 where the context has a position. Same contract as
// scalar_float_op.
inline bool position_read(const FunctionInstruction& ins, const FunctionContext& ctx,
                          Value& out) noexcept {
  if (ins.code != FunctionOp::get_float2 || ins.type_code != TypeCode::Float2 ||
      ctx.kind == FunctionEvalKind::value)
    return false;
  const std::string* name = ins.value ? ins.value->as_text() : nullptr;
  if (name == nullptr || name->size() != 4 || std::memcmp(name->data(), "$pos", 4) != 0)
    return false;
  if (!std::isfinite(ctx.position[0]) || !std::isfinite(ctx.position[1])) return false;
  out = Value::of_float2({ctx.position[0], ctx.position[1]});
  return true;
}

// A number constant of the right type. Same contract as scalar_float_op.
inline bool number_constant(const FunctionInstruction& ins, Value& out) noexcept {
  if (!ins.value || ins.value->kind() > ValueKind::Bool || value_type_code(*ins.value) != ins.type_code) return false;
  out = *ins.value;
  return true;
}

// The short paths above, tried in turn: true when one of them produced the
// result; false sends the instruction to apply_function_op. Each reads all
// its operands before it writes, so `out` may be the first operand's place.
inline bool quick_function_op(const FunctionInstruction& ins, std::span<const Value> operands,
                              const FunctionContext& ctx, Value& out) noexcept {
  switch (ins.code) {
    case FunctionOp::swizzle1: case FunctionOp::swizzle2: case FunctionOp::swizzle3:
    case FunctionOp::swizzle4:
      return float_swizzle(ins, operands, out);
    case FunctionOp::get_float2:
      return position_read(ins, ctx, out);
    case FunctionOp::const_float1: case FunctionOp::const_float2: case FunctionOp::const_float3:
    case FunctionOp::const_float4: case FunctionOp::const_int1: case FunctionOp::const_int2:
    case FunctionOp::const_int3: case FunctionOp::const_int4: case FunctionOp::const_bool:
      return number_constant(ins, out);
    default:
      if (operands.empty()) return false;
      if (operands[0].kind() == ValueKind::Float) return scalar_float_op(ins, operands, out);
      return float_vector_op(ins, operands, out);
  }
}

// The value of one instruction from its operands: written to `out` (which
// must not be one of the operands), a failure's text to `error`; false on
// failure, and `out` may then hold anything. Errors are bare texts; the
// interpreter prefixes label and node id.
bool apply_function_op(const FunctionInstruction& instruction, std::span<const Value> operands,
                       FunctionVariables& variables, std::uint32_t& random_state,
                       const FunctionContext& context, Value& out, std::string& error);

}  // namespace olv
