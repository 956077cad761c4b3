// Function program interpreter: steps per second on a tight `while` loop,
// and the cost of one run of a 20-node arithmetic graph (one pixel's worth
// of a typical pixel function).
#include <benchmark/benchmark.h>

#include "nodes/function/graph.hpp"
#include "nodes/function/interpreter.hpp"

namespace olv {
namespace {

FunctionNode& node(FunctionGraph& g, std::uint32_t id, std::string op,
                   std::vector<std::optional<std::uint32_t>> inputs = {},
                   std::optional<Value> value = {}) {
  FunctionNode n;
  n.id = id;
  n.op = std::move(op);
  n.inputs = std::move(inputs);
  n.value = std::move(value);
  g.nodes.push_back(std::move(n));
  return g.nodes.back();
}

FunctionProgram compile_or_die(const FunctionGraph& g) {
  std::uint64_t budget = 4096;
  auto p = compile_function_graph(g, 1, 0, budget);
  if (!p) std::abort();
  return std::move(*p);
}

// i = 0; while (!(i >= 1000)) i = i + 1, without a pass limit.
void BM_WhileLoopSteps(benchmark::State& state) {
  FunctionGraph g;
  node(g, 1, "const_float1", {}, Value::of_float(0));
  node(g, 2, "set", {1}, Value::of_text("i"));
  node(g, 3, "get_float1", {}, Value::of_text("i"));
  node(g, 4, "const_float1", {}, Value::of_float(1));
  node(g, 5, "add", {3, 4});
  node(g, 6, "set", {5}, Value::of_text("i"));
  node(g, 7, "const_float1", {}, Value::of_float(1000));
  node(g, 8, "gteq", {3, 7});
  node(g, 9, "while", {2, 8, 6}, Value::of_int(-1));
  g.output = 9;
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

// 20 nodes: two getters and 18 arithmetic operations, as a pixel would run.
void BM_ArithmeticGraph20(benchmark::State& state) {
  FunctionGraph g;
  node(g, 1, "get_float2", {}, Value::of_text("$pos"));
  node(g, 2, "swizzle1", {1}, Value::of_int(0));
  node(g, 3, "swizzle1", {1}, Value::of_int(1));
  node(g, 4, "const_float1", {}, Value::of_float(6.2831853f));
  node(g, 5, "mul", {2, 4});
  node(g, 6, "mul", {3, 4});
  node(g, 7, "sin", {5});
  node(g, 8, "cos", {6});
  node(g, 9, "mul", {7, 8});
  node(g, 10, "add", {9, 2});
  node(g, 11, "sub", {10, 3});
  node(g, 12, "abs", {11});
  node(g, 13, "const_float1", {}, Value::of_float(0.5f));
  node(g, 14, "mul", {12, 13});
  node(g, 15, "add", {14, 13});
  node(g, 16, "floor", {15});
  node(g, 17, "sub", {15, 16});
  node(g, 18, "max", {17, 9});
  node(g, 19, "min", {18, 13});
  node(g, 20, "lerp", {19, 15, 13});
  g.output = 20;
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
