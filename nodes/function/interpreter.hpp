#pragma once
// Runs a compiled function program once, on explicit stacks, under an
// execution budget shared with the function instances it calls.
#include <cstdint>
#include <expected>
#include <string>

#include "nodes/function/program.hpp"

namespace olv {

inline constexpr const char* budget_exceeded_error =
    "function exceeded its execution budget; check loop termination";

// One evaluation. The machine's user variables are left as the run leaves
// them (callers empty them when each run must start clean); the budget is
// decremented by one per step and stays decremented after a failure.
std::expected<Value, std::string> run_function_program(const FunctionProgram& program,
                                                       const FunctionContext& context,
                                                       FunctionMachine& machine,
                                                       std::uint64_t& budget);

// The random state a run starts from: "$randomseed" when the context sets a
// usable one, else the program's seed.
std::uint32_t function_random_state(const FunctionContext& context, std::uint32_t seed);

// The pass limit of a "while": 100 without a usable value; negative means none.
std::int64_t function_loop_limit(const FunctionInstruction& instruction) noexcept;

// Lays out the steps of a straight-line program in `program.straight`, or
// of a program that chooses with if-else in `program.blended` (see there),
// or empties both when the program does not qualify.
void plan_straight_run(FunctionProgram& program);

}  // namespace olv
