// Distance transform throughput at 2048² in MPix/s, with and without tiling
// and with and without a source (nearest-seed tracking and colour spread),
// on one thread and on all threads (threads argument 0 = all).
#include <benchmark/benchmark.h>

#include <optional>

#include <tbb/global_control.h>

#include "bench/support.hpp"
#include "image/image.hpp"
#include "nodes/ops.hpp"

namespace {

// Scattered seeds: about one pixel in 500 is white.
olv::Image seed_mask(std::uint32_t side) {
  return olv::Image::from_pixel_fn(side, side, false, [](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t h = (x * 2654435761u) ^ (y * 2246822519u);
    return olv::Rgba{(h >> 7) % 500u == 0 ? 1.f : 0.f, 0, 0, 0};
  });
}

olv::Image source_image(std::uint32_t side) {
  return olv::Image::from_pixel_fn(side, side, true, [side](std::uint32_t x, std::uint32_t y) {
    return olv::Rgba{static_cast<float>(x) / static_cast<float>(side), static_cast<float>(y) / static_cast<float>(side), 0.5f, 1.f};
  });
}

// range(0): tiling, range(1): with source, range(2): threads.
void BM_Distance(benchmark::State& state) {
  const std::uint32_t side = 2048;
  const bool tiling = state.range(0) != 0, with_source = state.range(1) != 0;
  const olv::Image mask = seed_mask(side);
  const olv::Image source = source_image(side);
  const auto limit = olv::bench::thread_limit(state.range(2));
  const float radius = 2048.f * 10.f / 256.f;
  for (auto _ : state) {
    const olv::DistanceField f = olv::distance_field(mask, tiling, with_source);
    if (with_source)
      benchmark::DoNotOptimize(olv::distance_spread_image(f, source, radius, true));
    else
      benchmark::DoNotOptimize(olv::distance_falloff_image(f, radius));
  }
  olv::bench::set_mpix(state, double{side} * side);
}
BENCHMARK(BM_Distance)
    ->ArgNames({"tiling", "source", "threads"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
