// Blur throughput in MPix/s on one thread and on all threads (the "threads"
// argument is the thread limit, 0 = all). With OLVENIC_BLUR_RAW=<file> the
// 2048² RGBA image is read from that file of raw native floats instead of
// being generated (bench/vips_blur.sh uses it to time the same image).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include <tbb/global_control.h>

#include "bench/support.hpp"
#include "image/image.hpp"
#include "nodes/ops.hpp"

namespace {

olv::Image pattern_image(std::uint32_t side) {
  return olv::Image::from_pixel_fn(side, side, true, [](std::uint32_t x, std::uint32_t y) {
    const float a = static_cast<float>((x * 7919u + y * 104729u) % 1024u) / 1023.f;
    return olv::Rgba{a, 1.f - a, a * 0.5f, 1.f};
  });
}

olv::Image bench_image(std::uint32_t side) {
  const char* raw = std::getenv("OLVENIC_BLUR_RAW");
  if (raw == nullptr || *raw == '\0' || side != 2048) return pattern_image(side);
  olv::ImageBuffer buf(side, side, true);
  std::FILE* f = std::fopen(raw, "rb");
  const bool ok = f != nullptr && std::fread(buf.data(), sizeof(float), buf.float_count(), f) == buf.float_count();
  if (f != nullptr) std::fclose(f);
  if (!ok) {
    std::fprintf(stderr, "cannot read %zu floats from %s\n", buf.float_count(), raw);
    std::exit(2);
  }
  return std::move(buf).publish();
}

using olv::bench::thread_limit;

// range(0): side; range(1): threads; the deviation is the template argument
// (Google Benchmark arguments are integers).
template <int Sigma>
void BM_Blur(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  const olv::Image src = bench_image(side);
  auto limit = thread_limit(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(olv::blur_image(src, false, static_cast<float>(Sigma)));
  olv::bench::set_mpix(state, static_cast<double>(side) * side);
}
BENCHMARK_TEMPLATE(BM_Blur, 2)->ArgNames({"side", "threads"})->Args({2048, 1})->Args({2048, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Blur, 3)->ArgNames({"side", "threads"})->Args({2048, 1})->Args({2048, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Blur, 8)->ArgNames({"side", "threads"})->Args({2048, 1})->Args({2048, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Blur, 64)->ArgNames({"side", "threads"})->Args({2048, 1})->Args({2048, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
// Grey images, as material graphs blur most (range(0): side, range(1):
// threads), next to a parallel copy of as many bytes: the ratio is the
// blur's time over the copy's.
template <int Sigma>
void BM_BlurGreyVsParallelCopy(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  const olv::Image src = olv::Image::from_pixel_fn(side, side, false, [](std::uint32_t x, std::uint32_t y) {
    return olv::Rgba{static_cast<float>((x * 7919u + y * 104729u) % 1024u) / 1023.f, 0.f, 0.f, 1.f};
  });
  auto limit = thread_limit(state.range(1));
  const std::size_t bytes = src.float_count() * sizeof(float);
  std::vector<char> to(bytes, 0);
  olv::bench::ratio_row(
      state, [&] { benchmark::DoNotOptimize(olv::blur_image(src, true, static_cast<float>(Sigma))); },
      [&] {
        olv::bench::parallel_copy(reinterpret_cast<const char*>(src.data()), to.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
      });
}
BENCHMARK_TEMPLATE(BM_BlurGreyVsParallelCopy, 2)->ArgNames({"side", "threads"})->Args({2048, 1})->Args({2048, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_BlurGreyVsParallelCopy, 8)->ArgNames({"side", "threads"})->Args({2048, 1})->Args({2048, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// 8192² RGBA: a 1 GiB result, where scratch memory would page-fault GiBs.
BENCHMARK_TEMPLATE(BM_Blur, 64)->ArgNames({"side", "threads"})->Args({8192, 1})->Args({8192, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
