// Converting a rasterised drawing into a float image, against one parallel
// copy of the float bytes the conversion writes.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support.hpp"
#include "formats/codecs/svg_raster.hpp"

namespace {

void BM_Row_SvgRasterVsParallelCopy(benchmark::State& state) {
  const std::uint32_t side = static_cast<std::uint32_t>(state.range(0));
  const std::size_t pixels = std::size_t{side} * side;
  std::vector<std::uint8_t> raster(pixels * 4);
  for (std::size_t i = 0; i < raster.size(); i += 4) {
    // Since i is a multiple of 4, this is 7 times the pixel index modulo 256: pixel 1 gets alpha 7
    // and grey 3. Halving keeps colour at or below alpha, as premultiplied pixels require.
    const auto a = static_cast<std::uint8_t>(i * 7 >> 2);
    raster[i] = raster[i + 1] = raster[i + 2] = static_cast<std::uint8_t>(a / 2);
    raster[i + 3] = a;
  }
  // Four floats per pixel: a side of 8192 gives 1 GiB.
  const std::size_t bytes = pixels * 4 * sizeof(float);
  // Both buffers are filled here, so their first page touches fall outside the timed copy.
  std::vector<char> from(bytes, 1), to(bytes);
  olv::bench::ratio_row(
      state,
      [&] { benchmark::DoNotOptimize(olv::svg_raster_to_image(side, side, raster)); },
      [&] { olv::bench::parallel_copy(from.data(), to.data(), bytes); });
  olv::bench::set_mpix(state, static_cast<double>(pixels));
}
BENCHMARK(BM_Row_SvgRasterVsParallelCopy)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
