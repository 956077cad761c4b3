// Throughput of the directional blur, the normal map and the text node, on
// one thread and on all threads (the argument is the thread limit, 0 = all).
// Figures are output pixels per second.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include <tbb/global_control.h>

#include "bench/support.hpp"
#include "image/image.hpp"
#include "nodes/atomic/directional.hpp"
#include "nodes/atomic/lanes.hpp"
#include "nodes/atomic/relief.hpp"
#include "nodes/atomic/text.hpp"

namespace {

using namespace olv::bench;

// Colour 1024² input; intensity 10 (the default) is a 40-pixel blur with 81
// samples per pixel, 64 (the offered maximum) a 256-pixel blur with 513.
void directional_blur(benchmark::State& state, float intensity) {
  const olv::Image src = test_image(1024, true);
  auto limit = thread_limit(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(olv::directional_blur(src, intensity, 0.1f, false));
  set_mpix(state, 1024.0 * 1024.0);
}
void BM_DirectionalBlurDefault(benchmark::State& state) { directional_blur(state, 10.0f); }
void BM_DirectionalBlurMaximum(benchmark::State& state) { directional_blur(state, 64.0f); }
BENCHMARK(BM_DirectionalBlurDefault)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectionalBlurMaximum)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A normal map of a grey 2048² height, its rows in vectors of at most 4, 8 or
// 16 lanes (as many as the processor has).
void BM_NormalMapGrey(benchmark::State& state) {
  const olv::Image height = test_image(2048, false);
  auto limit = thread_limit(state.range(1));
  olv::lanes::width_limit.store(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(olv::normal_map_from_height(height, false, true, false, 4.0f));
  olv::lanes::width_limit.store(16);
  set_mpix(state, 2048.0 * 2048.0);
}
BENCHMARK(BM_NormalMapGrey)
    ->ArgNames({"lanes", "threads"})
    ->ArgsProduct({{4, 8, 16}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 10000 characters in 100 lines filling most of a 2048² image, drawn over
// opaque black as RGBA.
void BM_Text10000(benchmark::State& state) {
  const std::string pangram = "The quick brown fox jumps over the lazy dog: 0123456789! ";
  std::string text;
  while (text.size() < 10000) {
    std::string line;
    while (line.size() < 99) line += pangram;
    line.resize(99);
    text += line + "\n";
  }
  text.resize(10000);
  olv::TextLayoutParams layout;
  layout.fontsize = 0.0075f;
  layout.matrix = {1, 0, 0, 1};
  layout.alignment = 1;
  auto limit = thread_limit(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(olv::render_text(text, layout, 2048, 2048, false, std::nullopt,
                                              {0, 0, 0, 1}, true));
  set_mpix(state, 2048.0 * 2048.0);
}
BENCHMARK(BM_Text10000)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
