// Graph walks over large graphs: indexing, cook order, upstream closure, and
// wiring a graph node by node through the cycle check.
#include <benchmark/benchmark.h>

#include "core/graph.hpp"

namespace {

olv::Graph chain(int n) {
  olv::Graph g("chain");
  g.nodes.reserve(n);
  for (int i = 0; i < n; ++i) (void)g.add_node("blend", {float(i), 0.0f});
  for (olv::NodeId i = 1; i < olv::NodeId(n); ++i) g.connections.push_back({i, "o", i + 1, "i"});
  return g;
}

void BM_IndexAndTopologicalOrder(benchmark::State& state) {
  const olv::Graph g = chain(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const olv::GraphIndex index = g.nodes_by_id();
    benchmark::DoNotOptimize(olv::Graph::topological_order(index));
  }
  state.counters["nodes/s"] =
      benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IndexAndTopologicalOrder)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_IndexOnly(benchmark::State& state) {
  const olv::Graph g = chain(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(g.nodes_by_id());
}
BENCHMARK(BM_IndexOnly)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_UpstreamClosure(benchmark::State& state) {
  const olv::Graph g = chain(static_cast<int>(state.range(0)));
  const olv::GraphIndex index = g.nodes_by_id();
  for (auto _ : state)
    benchmark::DoNotOptimize(olv::Graph::upstream_closure(index, {olv::NodeId(state.range(0))}));
}
BENCHMARK(BM_UpstreamClosure)->Arg(100000)->Unit(benchmark::kMillisecond);

// Wires a layered graph of 1000 nodes (each node fed by the two of the layer
// before), every wire through connect and its cycle check.
void BM_ConnectLayered(benchmark::State& state) {
  constexpr int width = 10, layers = 100;
  for (auto _ : state) {
    olv::Graph g("layers");
    for (int i = 0; i < width * layers; ++i) (void)g.add_node("blend", {0.0f, 0.0f});
    for (int l = 1; l < layers; ++l)
      for (int k = 0; k < width; ++k) {
        const olv::NodeId to = l * width + k + 1;
        (void)g.connect((l - 1) * width + k + 1, "o", to, "a");
        (void)g.connect((l - 1) * width + (k + 1) % width + 1, "o", to, "b");
      }
    benchmark::DoNotOptimize(g.connections.size());
  }
}
BENCHMARK(BM_ConnectLayered)->Unit(benchmark::kMillisecond);

}  // namespace
