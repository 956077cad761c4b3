// One headless GUI frame of 1000 widgets: layout in rows, a response per
// widget, an accessibility description, a framed rectangle and a label
// each, recorded by the painter; then the same frame tessellated into
// meshes. Figures are frames per second (the "fps" counter) and heap
// allocations per steady frame (the "allocs" counter, counted by the
// replaced global allocation functions below after a warm-up).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/toolkit_scene.hpp"

#include "bench/counting_allocator.hpp"

namespace {

using namespace vrell::tk;

// Frames run before counting: caches fill, vectors reach their sizes.
constexpr int kWarmUp = 8;

using olv::bench::ToolkitLabels;
using olv::bench::toolkit_buttons;

// The input of a frame: the pointer moves somewhere else each frame. The
// events' memory comes back from the context (see `begin_frame`).
void input_for(RawInput& raw, std::int64_t frame) {
  raw.screen_rect = Rect::from_min_size({0.f, 0.f}, {1600.f, 960.f});
  const float x = static_cast<float>((frame * 37) % 1600), y = static_cast<float>((frame * 11) % 960);
  raw.events.push_back(ev::PointerMoved{{x, y}});
}

void BM_ToolkitFrame1000(benchmark::State& state) {
  const ToolkitLabels labels;
  Context ctx(std::make_unique<ManualClock>());
  std::int64_t frame = 0;
  std::size_t shapes = 0;
  FullOutput out;
  RawInput raw;
  const auto one = [&] {
    input_for(raw, frame++);
    ctx.begin_frame(raw, std::move(out));
    toolkit_buttons(ctx, labels);
    out = ctx.end_frame();
    shapes = out.shapes.size();
    benchmark::DoNotOptimize(out);
  };
  for (int i = 0; i < kWarmUp; ++i) one();
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) one();
  const double allocs = static_cast<double>(g_allocations.load() - before);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["allocs"] = allocs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ToolkitFrame1000)->Unit(benchmark::kMillisecond);

void BM_ToolkitFrame1000Tessellated(benchmark::State& state) {
  const ToolkitLabels labels;
  Context ctx(std::make_unique<ManualClock>());
  std::int64_t frame = 0;
  std::size_t vertices = 0;
  FullOutput out;
  std::vector<ClippedPrimitive> prims;
  TessellationScratch scratch;
  RawInput raw;
  const auto one = [&] {
    input_for(raw, frame++);
    ctx.begin_frame(raw, std::move(out));
    toolkit_buttons(ctx, labels);
    out = ctx.end_frame();
    tessellate_into(out.shapes, ctx.pixels_per_point(), prims, scratch);
    vertices = 0;
    for (const auto& p : prims) vertices += p.mesh.vertices.size();
    benchmark::DoNotOptimize(prims);
  };
  for (int i = 0; i < kWarmUp; ++i) one();
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) one();
  const double allocs = static_cast<double>(g_allocations.load() - before);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["allocs"] = allocs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ToolkitFrame1000Tessellated)->Unit(benchmark::kMillisecond);

}  // namespace
