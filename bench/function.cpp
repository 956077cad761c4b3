// Function program interpreter: steps per second on a tight `while` loop,
// and the cost of one run of a 20-node arithmetic graph (one pixel's worth
// of a typical pixel function).
#include <benchmark/benchmark.h>

#include "nodes/function/graph.hpp"
#include "nodes/function/interpreter.hpp"
#include "bench/support.hpp"

namespace olv {
namespace {

using namespace bench;

FunctionProgram compile_or_die(const FunctionGraph& g) {
  std::uint64_t budget = 4096;
  auto p = compile_function_graph(g, 1, 0, budget);
  if (!p) std::abort();
  return std::move(*p);
}

// i = 0; while (!(i >= 1000)) i = i + 1, without a pass limit.
void BM_WhileLoopSteps(benchmark::State& state) {
  const FunctionGraph g = counting_loop(Value::of_int(-1), 1000.f);
  const FunctionProgram p = compile_or_die(g);
  ValueMap vars;
  FunctionContext ctx;
  ctx.variables = &vars;
  FunctionMachine machine;
  std::uint64_t steps = 0;
  for (auto _ : state) {
    machine.variables.clear();
    std::uint64_t budget = 10'000'000;
    auto r = run_function_program(p, ctx, machine, budget);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
    steps += 10'000'000 - budget;
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WhileLoopSteps);

// The 20-node arithmetic graph, run as one pixel would.
void BM_ArithmeticGraph20(benchmark::State& state) {
  const FunctionGraph g = arithmetic20();
  const FunctionProgram p = compile_or_die(g);
  ValueMap vars;
  FunctionContext ctx;
  ctx.variables = &vars;
  ctx.kind = FunctionEvalKind::pixel;
  ctx.size = {256, 256};
  FunctionMachine machine;
  std::uint32_t pixel = 0;
  std::uint64_t steps = 0;
  for (auto _ : state) {
    ctx.position = {static_cast<float>(pixel & 255) / 256.f + 0.001953125f,
                    static_cast<float>((pixel >> 8) & 255) / 256.f + 0.001953125f};
    ++pixel;
    machine.variables.clear();
    std::uint64_t budget = function_step_budget;
    auto r = run_function_program(p, ctx, machine, budget);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
    steps += function_step_budget - budget;
  }
  // Results that depend on a getter are not memoized, so shared sub-graphs
  // fed by $pos are evaluated once per use: report the steps of one run.
  state.counters["steps/run"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ArithmeticGraph20);

}  // namespace
}  // namespace olv
