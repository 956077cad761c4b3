// The levels editor's histogram of a 4096 × 4096 colour image, binned on the
// parallel loops, against a parallel sum of the same floats in blocks of the
// same kind (the floor of reading them once). The histogram is wanted within
// 1.5 times the sum.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support.hpp"
#include "core/parallel.hpp"
#include "gui/levels_editor/levels_editor.hpp"

namespace {

const olv::Image& colour_image() {
  static const olv::Image image = olv::bench::test_image(4096, true);
  return image;
}

void BM_ComputeHistogramColour4096(benchmark::State& state) {
  const olv::Image& image = colour_image();
  for (auto _ : state) benchmark::DoNotOptimize(olv::gui::compute_histogram(image));
}

void BM_ParallelSumSameFloats(benchmark::State& state) {
  const olv::Image& image = colour_image();
  constexpr std::size_t kBlock = std::size_t{1} << 18;
  const std::size_t n = image.float_count();
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  for (auto _ : state) {
    auto sums = olv::par::collect<float>(blocks, [&](std::size_t b) {
      const float* p = image.data() + b * kBlock;
      const std::size_t count = std::min(kBlock, n - b * kBlock);
      float s = 0.0f;
      for (std::size_t k = 0; k < count; ++k) s += p[k];
      return s;
    });
    benchmark::DoNotOptimize(sums);
  }
}

}  // namespace

BENCHMARK(BM_ComputeHistogramColour4096)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParallelSumSameFloats)->UseRealTime()->Unit(benchmark::kMillisecond);
