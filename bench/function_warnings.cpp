// Scanning a graph for broken functions: collect_function_warnings over 2000
// nodes that each hold a parameter function (what the package explorer does
// for every graph), against typing the same functions alone as the reference.
#include <benchmark/benchmark.h>

#include "core/graph.hpp"
#include "engine/function_warnings.hpp"
#include "nodes/function/graph.hpp"

namespace {

olv::Graph graph_of(std::size_t n) {
  olv::Graph g("g");
  for (std::size_t i = 0; i < n; ++i) {
    const olv::NodeId id = *g.add_node("blend", {0, 0});
    olv::FunctionGraph f = olv::FunctionGraph::from_constant(olv::Value::of_float(0.5f));
    const std::uint32_t k = f.add_constant_node(olv::Value::of_float(0.25f));
    const std::uint32_t add = f.add_node("add", std::vector<std::uint32_t>{*f.output, k}, std::nullopt);
    f.output = add;
    // Every tenth one is broken.
    if (i % 10 == 0) f.output.reset();
    g.find_node(id)->functions.emplace("opacity", std::move(f));
  }
  return g;
}

void BM_CollectFunctionWarnings(benchmark::State& state) {
  const olv::Graph g = graph_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(olv::collect_function_warnings(g));
  state.counters["nodes/s"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CollectFunctionWarnings)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ReferenceTypeFunctions(benchmark::State& state) {
  const olv::Graph g = graph_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    for (const olv::Node& n : g.nodes)
      for (const auto& [name, f] : n.functions) benchmark::DoNotOptimize(olv::function_graph::topological_order(f));
  state.counters["nodes/s"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReferenceTypeFunctions)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
