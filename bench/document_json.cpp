// Writing and reading a large function graph in its JSON form, as text and
// through a value tree.
#include <benchmark/benchmark.h>

#include "core/graph_json.hpp"

namespace {

olv::FunctionGraph big_graph() {
  olv::FunctionGraph g;
  g.add_constant_node(olv::Value::of_float4({0.1f, 0.2f, 0.3f, 1.0f}));
  // Node i reads nodes i - 1 and i / 2, both made earlier, so the graph has no cycle: node 9 reads
  // 8 and 4, and node 2 reads node 1 twice. This counts on ids running from 1 in the order of
  // adding.
  for (std::uint32_t i = 2; i <= 2000; ++i) {
    const std::uint32_t in[] = {i - 1, i / 2};
    g.add_node(i % 3 ? "add" : "mul", in, i % 5 ? std::nullopt : std::optional(olv::Value::of_float(0.5f)));
  }
  // The i - 1 inputs link the last node back to the first, so the output depends on every node.
  g.output = 2000;
  return g;
}

void BM_FunctionGraphWriteText(benchmark::State& state) {
  const olv::FunctionGraph g = big_graph();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string s = olv::to_json_text(g);
    bytes += s.size();
    benchmark::DoNotOptimize(s.data());
  }
  // Already summed over the iterations, so not multiplied by their count.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_FunctionGraphWriteText);

void BM_FunctionGraphReadText(benchmark::State& state) {
  // Written once before the loop, so only the reading is timed.
  const std::string text = olv::to_json_text(big_graph());
  for (auto _ : state) {
    auto g = olv::from_json_text<olv::FunctionGraph>(text);
    benchmark::DoNotOptimize(g);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FunctionGraphReadText);

void BM_FunctionGraphTreeRoundTrip(benchmark::State& state) {
  const olv::FunctionGraph g = big_graph();
  for (auto _ : state) {
    auto back = olv::FunctionGraph::from_json_value(g.to_json_value());
    benchmark::DoNotOptimize(back);
  }
  // An item is one node taken to the tree and back, 2000 per iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(g.nodes.size()));
}
BENCHMARK(BM_FunctionGraphTreeRoundTrip);

}  // namespace
