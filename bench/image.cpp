// Image buffer throughput: resampling and display conversion, on one thread
// and on all threads (the argument is the thread limit, 0 = all).
#include <benchmark/benchmark.h>

#include <optional>

#include <tbb/global_control.h>

#include "image/image.hpp"

namespace {

olv::Image test_image(std::uint32_t side, bool color) {
  return olv::Image::from_pixel_fn(side, side, color, [](std::uint32_t x, std::uint32_t y) {
    const float a = static_cast<float>((x * 7919u + y * 104729u) % 1024u) / 1023.f;
    return olv::Rgba{a, 1.f - a, a * 0.5f, 1.f};
  });
}

std::optional<tbb::global_control> thread_limit(const benchmark::State& state) {
  if (state.range(0) == 0) return std::nullopt;
  return std::make_optional<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                 static_cast<std::size_t>(state.range(0)));
}

void set_mpix(benchmark::State& state, double pixels) {
  state.counters["MPix/s"] =
      benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Pixels counted are those of the 4096² source.
void BM_ResampleHalve(benchmark::State& state) {
  const olv::Image src = test_image(4096, true);
  auto limit = thread_limit(state);
  for (auto _ : state) benchmark::DoNotOptimize(olv::resample_image(src, 2048, 2048, false));
  set_mpix(state, 4096.0 * 4096.0);
}
BENCHMARK(BM_ResampleHalve)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResampleBilinear(benchmark::State& state) {
  const olv::Image src = test_image(4096, true);
  auto limit = thread_limit(state);
  for (auto _ : state) benchmark::DoNotOptimize(olv::resample_image(src, 3000, 3000, false));
  set_mpix(state, 3000.0 * 3000.0);
}
BENCHMARK(BM_ResampleBilinear)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageToRgba8(benchmark::State& state) {
  const olv::Image src = test_image(4096, true);
  auto limit = thread_limit(state);
  for (auto _ : state) benchmark::DoNotOptimize(olv::image_to_rgba8(src));
  set_mpix(state, 4096.0 * 4096.0);
}
BENCHMARK(BM_ImageToRgba8)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
