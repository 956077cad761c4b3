// Image statistics of the inspect report: the means of eight 4096 × 4096
// images (four colour, four grey, as a material's channels are), each summed
// in storage order by one task, against a reference that only reads the same
// bytes in parallel row blocks (the memory-bound floor).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support.hpp"
#include "core/parallel.hpp"
#include "engine/inspect.hpp"

namespace {

const std::vector<olv::Image>& channels() {
  static const std::vector<olv::Image> images = [] {
    std::vector<olv::Image> out;
    for (int i = 0; i < 8; ++i) out.push_back(olv::bench::test_image(4096, i < 4));
    return out;
  }();
  return images;
}

void BM_InspectImageMeans(benchmark::State& state) {
  std::vector<const olv::Image*> images;
  for (const olv::Image& i : channels()) images.push_back(&i);
  for (auto _ : state) benchmark::DoNotOptimize(olv::image_means(images));
}

void BM_ReadSameBytesReference(benchmark::State& state) {
  struct Block {
    const float* data;
    std::size_t count;
  };
  std::vector<Block> blocks;
  for (const olv::Image& i : channels())
    for (std::size_t at = 0; at < i.float_count(); at += std::size_t{1} << 20)
      blocks.push_back({i.data() + at, std::min<std::size_t>(std::size_t{1} << 20, i.float_count() - at)});
  for (auto _ : state) {
    auto sums = olv::par::collect<float>(blocks.size(), [&](std::size_t b) {
      float s = 0.0f;
      for (std::size_t k = 0; k < blocks[b].count; ++k) s += blocks[b].data[k];
      return s;
    });
    benchmark::DoNotOptimize(sums);
  }
}

}  // namespace

BENCHMARK(BM_InspectImageMeans)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSameBytesReference)->UseRealTime()->Unit(benchmark::kMillisecond);
