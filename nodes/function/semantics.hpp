#pragma once
// What each function operation computes from its operands (every operation
// but the control operations "while", "ifelse", "sequence" and function
// instances, which the interpreter runs itself).
#include <cstdint>
#include <expected>
#include <span>
#include <string>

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
bool apply_function_op(const FunctionInstruction& instruction, std::span<const Value> operands,
                       FunctionVariables& variables, std::uint32_t& random_state,
                       const FunctionContext& context, Value& out, std::string& error);

}  // namespace olv
