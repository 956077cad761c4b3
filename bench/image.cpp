// Image buffer throughput: resampling and display conversion, on one thread
// and on all threads (the argument is the thread limit, 0 = all).
#include <benchmark/benchmark.h>

#include <optional>

#include <tbb/global_control.h>

#include "bench/support.hpp"
#include "image/image.hpp"

namespace {

using namespace olv::bench;

// Pixels counted are those of the 4096² source.
void BM_ResampleHalve(benchmark::State& state) {
  const olv::Image src = test_image(4096, true);
  auto limit = thread_limit(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(olv::resample_image(src, 2048, 2048, false));
  set_mpix(state, 4096.0 * 4096.0);
}
BENCHMARK(BM_ResampleHalve)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResampleBilinear(benchmark::State& state) {
  const olv::Image src = test_image(4096, true);
  auto limit = thread_limit(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(olv::resample_image(src, 3000, 3000, false));
  set_mpix(state, 3000.0 * 3000.0);
}
BENCHMARK(BM_ResampleBilinear)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageToRgba8(benchmark::State& state) {
  const olv::Image src = test_image(4096, true);
  auto limit = thread_limit(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(olv::image_to_rgba8(src));
  set_mpix(state, 4096.0 * 4096.0);
}
BENCHMARK(BM_ImageToRgba8)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
