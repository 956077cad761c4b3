/*
 * Compiles a function graph and runs it once to get a single value. Both public functions follow
 * the same path, compile and then run_once, and pass errors on as text. The typed one adds a check
 * on each side of the run: the declared type before it, finite numbers after it. No state is kept
 * between calls.
 */
#include "eval/value_function.hpp"

#include <cmath>

#include "nodes/function/graph.hpp"
#include "nodes/function/interpreter.hpp"

namespace olv {
namespace {

// Takes no seed, because that is already used when the program is compiled.
std::expected<Value, std::string> run_once(const FunctionProgram& program,
                                           const ValueMap& variables, std::uint32_t width,
                                           std::uint32_t height,
                                           std::span<const std::optional<Image>> images,
                                           bool tiling) {
  // A new machine for each run takes its own copy of the variables. Writes made by the program
  // land there, so the caller's map stays as it was and nothing carries over to the next run.
  FunctionMachine machine;
  for (const auto& [name, value] : variables) machine.variables.set(name, value);
  FunctionContext context;
  context.images = images;
  // No pixel is being visited, so the position is a fixed one.
  context.position = {0.5f, 0.5f};
  context.size = {static_cast<float>(width), static_cast<float>(height)};
  // Borrowed, like the images; both belong to the caller and outlive the run, which ends before
  // this function returns.
  context.variables = &variables;
  context.kind = FunctionEvalKind::value;
  context.tiling = tiling;
  std::uint64_t budget = function_step_budget;
  return run_function_program(program, context, machine, budget);
}

// Values without float components, such as integers or text, count as finite.
bool all_finite(const Value& v) {
  const auto finite = [](const auto& a) {
    for (const float f : a)
      if (!std::isfinite(f)) return false;
    return true;
  };
  if (const float* f = v.as_float()) return std::isfinite(*f);
  if (const Float2* f = v.as_float2()) return finite(*f);
  if (const Float3* f = v.as_float3()) return finite(*f);
  if (const Float4* f = v.as_float4()) return finite(*f);
  // Colours have their own accessor besides the float4 one, so without this line a colour would
  // reach the final return unchecked.
  if (const Float4* f = v.as_color()) return finite(*f);
  return true;
}

}  // namespace

std::expected<Value, std::string> evaluate_value_function(
    const ValueMap& parameters, const ValueMap& variables, std::uint32_t seed,
    std::uint32_t width, std::uint32_t height, std::span<const std::optional<Image>> images,
    bool tiling) {
  const auto it = parameters.find("function");
  // A missing parameter and one that is not a function graph both end up as null, so one test
  // covers them.
  const FunctionGraph* graph = it == parameters.end() ? nullptr : it->second.as_function();
  if (graph == nullptr) return std::unexpected(std::string("missing value function"));
  std::uint64_t node_budget = function_graph::node_limit;
  std::expected<FunctionProgram, std::string> program =
      compile_function_graph(*graph, seed, 0, node_budget);
  if (!program) return std::unexpected(std::move(program.error()));
  return run_once(*program, variables, width, height, images, tiling);
}

std::expected<Value, std::string> evaluate_typed_function(const FunctionGraph& graph,
                                                          TypeCode expected,
                                                          const ValueMap& variables,
                                                          std::uint32_t seed, std::uint32_t width,
                                                          std::uint32_t height) {
  std::uint64_t node_budget = function_graph::node_limit;
  std::expected<FunctionProgram, std::string> program =
      compile_function_graph(graph, seed, 0, node_budget);
  if (!program) return std::unexpected(std::move(program.error()));
  // The result's type is read from the instruction that produces it. The index is checked first;
  // one outside the program gives code 0 instead of reading past the end.
  const std::uint32_t declared = program->result < program->instructions.size()
                                     ? program->instructions[program->result].type_code
                                     : 0;
  // Comparing before the run means that a wrongly typed graph reports its type, not some failure
  // on the way, and spends no steps.
  if (declared != expected.code())
    return std::unexpected("output must be " + std::string(expected.name()));
  std::expected<Value, std::string> result =
      run_once(*program, variables, width, height, {}, true);
  if (!result) return result;
  // Infinity and NaN are stopped here, so callers that use the number as a parameter need not test
  // for them.
  if (!all_finite(*result))
    return std::unexpected(std::string("function returned a non-finite value"));
  return result;
}

}  // namespace olv
