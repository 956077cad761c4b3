// The image buffer pool: a buffer taken back from the pool (hit) against one
// allocated afresh from the heap (miss), each filled once as a cook would,
// for RGBA images of 1, 16 and 64 MiB; also with several
// threads taking and returning buffers of different sizes at once. (The C
// library keeps freed blocks below 32 MiB itself, so the pool pays off most
// on the large ones, which it would otherwise map and fault in afresh.)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "image/buffer_pool.hpp"
#include "image/image.hpp"

namespace {

void cycle(benchmark::State& state, bool pooled) {
  // Threads use neighbouring sizes, so they work on different classes.
  const auto side = static_cast<std::uint32_t>(state.range(0)) + 64u * static_cast<std::uint32_t>(state.thread_index());
  const std::size_t floats = std::size_t{side} * side * 4;
  for (auto _ : state) {
    if (pooled) {
      olv::ImageBuffer buffer(side, side, true);
      std::fill(buffer.data(), buffer.data() + buffer.float_count(), 0.5f);
      benchmark::DoNotOptimize(buffer.data());
    } else {
      std::unique_ptr<float[]> buffer(new float[floats]);
      std::fill(buffer.get(), buffer.get() + floats, 0.5f);
      benchmark::DoNotOptimize(buffer.get());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * side * side * 16);
}

void BM_PoolHit(benchmark::State& state) { cycle(state, true); }
void BM_PoolMiss(benchmark::State& state) { cycle(state, false); }

}  // namespace

BENCHMARK(BM_PoolHit)->ArgName("side")->Arg(256)->Arg(1024)->Arg(2048)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolMiss)->ArgName("side")->Arg(256)->Arg(1024)->Arg(2048)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolHit)->ArgName("side")->Arg(1024)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolMiss)->ArgName("side")->Arg(1024)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
