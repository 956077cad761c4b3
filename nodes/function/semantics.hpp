#pragma once
// What each function operation computes from its operands (every operation
// but the control operations "while", "ifelse", "sequence" and function
// instances, which the interpreter runs itself).
#include <cmath>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "nodes/function/arith.hpp"
#include "nodes/function/program.hpp"

namespace olv {

// Errors are bare texts; the interpreter prefixes label and node id.
std::expected<Value, std::string> eval_function_op(const FunctionInstruction& instruction,
                                                   std::span<const Value> operands,
                                                   FunctionVariables& variables,
                                                   std::uint32_t& random_state,
                                                   const FunctionContext& context);

// The same computation for the interpreter's hot path: the result is written
// to `out` (which must not be one of the operands), a failure's text to
// `error`; false on failure, and `out` may then hold anything.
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

bool apply_function_op(const FunctionInstruction& instruction, std::span<const Value> operands,
                       FunctionVariables& variables, std::uint32_t& random_state,
                       const FunctionContext& context, Value& out, std::string& error);

}  // namespace olv
