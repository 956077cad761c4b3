// One headless GUI frame of 1000 widgets: layout in rows, a response per
// widget, an accessibility description, a framed rectangle and a label
// each, recorded by the painter; then the same frame tessellated into
// meshes. Figures are frames per second (the "fps" counter).
#include <benchmark/benchmark.h>

#include "bench/toolkit_scene.hpp"

namespace {

using namespace vrell::tk;

using olv::bench::ToolkitLabels;
using olv::bench::toolkit_buttons;

RawInput input_for(std::int64_t frame) {
  RawInput raw;
  raw.screen_rect = Rect::from_min_size({0.f, 0.f}, {1600.f, 960.f});
  const float x = static_cast<float>((frame * 37) % 1600), y = static_cast<float>((frame * 11) % 960);
  raw.events.push_back(ev::PointerMoved{{x, y}});
  return raw;
}

void BM_ToolkitFrame1000(benchmark::State& state) {
  const ToolkitLabels labels;
  Context ctx(std::make_unique<ManualClock>());
  std::int64_t frame = 0;
  std::size_t shapes = 0;
  for (auto _ : state) {
    ctx.begin_frame(input_for(frame++));
    toolkit_buttons(ctx, labels);
    FullOutput out = ctx.end_frame();
    shapes = out.shapes.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["shapes"] = static_cast<double>(shapes);
}
BENCHMARK(BM_ToolkitFrame1000)->Unit(benchmark::kMillisecond);

void BM_ToolkitFrame1000Tessellated(benchmark::State& state) {
  const ToolkitLabels labels;
  Context ctx(std::make_unique<ManualClock>());
  std::int64_t frame = 0;
  std::size_t vertices = 0;
  for (auto _ : state) {
    ctx.begin_frame(input_for(frame++));
    toolkit_buttons(ctx, labels);
    FullOutput out = ctx.end_frame();
    const auto prims = ctx.tessellate(out.shapes);
    vertices = 0;
    for (const auto& p : prims) vertices += p.mesh.vertices.size();
    benchmark::DoNotOptimize(prims);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_ToolkitFrame1000Tessellated)->Unit(benchmark::kMillisecond);

}  // namespace
