// Spreading many nodes evenly: graph.align's "hdistribute" over 100000 nodes
// (membership through sorted id sets, then one sort by coordinate), against
// a plain sort of the same coordinates as the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/commands/alignment_commands.hpp"

namespace {

std::vector<olv::Float2> scattered(std::size_t n) {
  std::vector<olv::Float2> out(n);
  std::uint32_t state = 12345;
  for (auto& p : out) {
    state = state * 1664525u + 1013904223u;
    p = {static_cast<float>(state >> 8) * 0.001f, static_cast<float>(state & 0xffu)};
  }
  return out;
}

void BM_Hdistribute(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<olv::Float2> original = scattered(n);
  std::vector<std::uint64_t> ids(n);
  for (std::size_t i = 0; i < n; ++i) ids[i] = n - i;  // requested in reverse
  for (auto _ : state) {
    std::vector<olv::Float2> points = original;
    std::vector<olv::AlignCandidate> nodes(n);
    for (std::size_t i = 0; i < n; ++i) nodes[i] = {i + 1, &points[i]};
    benchmark::DoNotOptimize(olv::align_node_positions(nodes, ids, "hdistribute"));
    benchmark::DoNotOptimize(points.data());
  }
  state.counters["nodes/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Hdistribute)->Arg(100000)->Unit(benchmark::kMillisecond);

// The reference: copying the positions and sorting their x coordinates.
void BM_ReferenceSortX(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<olv::Float2> original = scattered(n);
  for (auto _ : state) {
    std::vector<olv::Float2> points = original;
    std::vector<float> xs(n);
    for (std::size_t i = 0; i < n; ++i) xs[i] = points[i][0];
    std::sort(xs.begin(), xs.end());
    benchmark::DoNotOptimize(xs.data());
  }
  state.counters["nodes/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReferenceSortX)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
