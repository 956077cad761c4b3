// Whole-graph evaluation of a 50-node material graph (FX-maps and pixel
// processors feeding chains of blur, levels and blend, normals at the ends)
// at 1024² and 2048²: cold (empty cook cache) and warm (everything cached),
// next to one memory copy of all the bytes the graph's outputs hold, the
// floor below which no cold evaluation can go.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "bench/support.hpp"
#include "eval/evaluator.hpp"
#include "image/buffer_pool.hpp"
#include "eval/tests/material_graph.hpp"

namespace olv {
namespace {

using namespace bench;

// Bytes of all distinct output buffers of an evaluation.
std::size_t written_bytes(const GraphEvaluation& e) {
  std::set<const float*> seen;
  std::size_t bytes = 0;
  for (const auto& [id, r] : e.nodes)
    for (const NodeOutput& o : *r.outputs)
      if (const Image* image = std::get_if<Image>(&o))
        if (seen.insert(image->data()).second) bytes += image->float_count() * sizeof(float);
  return bytes;
}

void check(benchmark::State& state, const GraphEvaluation& e) {
  for (const auto& [id, r] : e.nodes)
    if (r.error) state.SkipWithError(r.error->c_str());
  if (e.nodes.size() != 50) state.SkipWithError("graph did not evaluate whole");
}

void BM_EvalGraphCold(benchmark::State& state) {
  const PackageDocument p = material_package(static_cast<std::int32_t>(state.range(0)));
  const EvalContext ctx;
  std::size_t bytes = 0;
  for (auto _ : state) {
    CookCache cache;
    GraphEvaluation e = evaluate_graph(p, 0, ctx, cache);
    check(state, e);
    bytes = written_bytes(e);
    benchmark::DoNotOptimize(e);
  }
  state.counters["MiB_written"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_EvalGraphCold)->Arg(10)->Arg(11)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EvalGraphWarm(benchmark::State& state) {
  const PackageDocument p = material_package(static_cast<std::int32_t>(state.range(0)));
  const EvalContext ctx;
  // The session's budget: the outputs fit it at 2048² too, as the cache
  // counts the buffers output nodes pass on once.
  CookCache cache;
  check(state, evaluate_graph(p, 0, ctx, cache));
  std::size_t cooked = 0;
  for (auto _ : state) {
    GraphEvaluation e = evaluate_graph(p, 0, ctx, cache);
    for (const auto& [id, r] : e.nodes) cooked += r.from_cache ? 0 : 1;
    benchmark::DoNotOptimize(e);
  }
  // A warm pass cooks nothing.
  if (cooked != 0) state.SkipWithError("a warm pass cooked nodes again");
  state.counters["MiB_cached"] = static_cast<double>(cache.total_size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_EvalGraphWarm)->Arg(10)->Arg(11)->Unit(benchmark::kMillisecond)->UseRealTime();

// One memcpy of as many bytes as a cold evaluation writes.
void BM_CopyAllWrittenBytes(benchmark::State& state) {
  const PackageDocument p = material_package(static_cast<std::int32_t>(state.range(0)));
  CookCache cache;
  const std::size_t bytes = written_bytes(evaluate_graph(p, 0, EvalContext{}, cache));
  std::vector<char> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CopyAllWrittenBytes)->Arg(10)->Arg(11)->Unit(benchmark::kMillisecond)->UseRealTime();

// Row "cold cook of the 50-node material graph": a cold evaluation (empty
// cook cache) at 2048² against a parallel copy of as many bytes as it
// writes, all threads, in two memory states that hold for both sides alike:
//  0: fresh memory, close to the first cook in a process: the pixel buffer
//     pool is trimmed as at the end of an evaluation before each iteration
//     (it keeps its newest 256 MiB) and the copy goes to newly allocated
//     memory, so both pay the system for most pages they write;
//  1: recycled memory, as for every later cold cook: the pool holds the
//     buffers of the cook before, and the copy goes to memory already
//     written.
void BM_Row_ColdCookVsParallelCopy(benchmark::State& state) {
  const bool fresh = state.range(0) == 0;
  const PackageDocument p = material_package(11);
  std::size_t bytes = 0;
  {
    CookCache warm_up;
    bytes = written_bytes(evaluate_graph(p, 0, EvalContext{}, warm_up));
  }
  std::vector<char> from(bytes, 1), touched(fresh ? 0 : bytes, 0);
  std::unique_ptr<char[]> to;  // fresh: the copy's memory, freed untimed
  const EvalContext ctx;
  ratio_row(
      state,
      [&] {
        CookCache cache;
        GraphEvaluation e = evaluate_graph(p, 0, ctx, cache);
        check(state, e);
        benchmark::DoNotOptimize(e);
      },
      [&] {
        if (fresh) {
          to.reset(new char[bytes]);
          parallel_copy(from.data(), to.get(), bytes);
          benchmark::DoNotOptimize(to.get());
        } else {
          parallel_copy(from.data(), touched.data(), bytes);
          benchmark::DoNotOptimize(touched.data());
        }
        benchmark::ClobberMemory();
      },
      [&] {
        if (!fresh) return;
        to.reset();
        trim_image_buffer_pool_idle();
      });
  state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Row_ColdCookVsParallelCopy)->ArgName("recycled")->Arg(0)->Arg(1)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace olv
