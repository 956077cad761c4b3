// The image buffer pool: a buffer taken back from the pool (hit) against one
// allocated afresh (miss: the pool set to keep nothing), each filled once as
// a cook would, for RGBA images of 1, 16 and 64 MiB; also with several
// threads taking and returning buffers of different sizes at once. (The C
// library keeps freed blocks below 32 MiB itself, so the pool pays off most
// on the large ones, which it would otherwise map and fault in afresh.)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "image/buffer_pool.hpp"
#include "image/image.hpp"

namespace {

void cycle(benchmark::State& state, bool pooled) {
  static const olv::ImageBufferPoolSettings defaults = olv::image_buffer_pool_settings();
  if (state.thread_index() == 0)
    olv::set_image_buffer_pool_settings(pooled ? defaults : olv::ImageBufferPoolSettings{0, 0});
  // Threads use neighbouring sizes, so they work on different classes.
  const auto side = static_cast<std::uint32_t>(state.range(0)) + 64u * static_cast<std::uint32_t>(state.thread_index());
  for (auto _ : state) {
    olv::ImageBuffer buffer(side, side, true);
    std::fill(buffer.data(), buffer.data() + buffer.float_count(), 0.5f);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  if (state.thread_index() == 0) olv::set_image_buffer_pool_settings(defaults);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * side * side * 16);
}

void BM_PoolHit(benchmark::State& state) { cycle(state, true); }
void BM_PoolMiss(benchmark::State& state) { cycle(state, false); }

}  // namespace

BENCHMARK(BM_PoolHit)->ArgName("side")->Arg(256)->Arg(1024)->Arg(2048)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolMiss)->ArgName("side")->Arg(256)->Arg(1024)->Arg(2048)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolHit)->ArgName("side")->Arg(1024)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolMiss)->ArgName("side")->Arg(1024)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
