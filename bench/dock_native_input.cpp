// Input across native dock windows and their placement: one input pass of
// a native window that takes 1000 events queued for it by a body drag; a
// main-window pass whose body drag forwards 1000 pointer moves to another
// window; the idle passes of a frame, with their allocations; and placing
// a stored window rectangle on three monitors whose remembered one was
// resized.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/counting_allocator.hpp"
#include "vrell-libs/ui/docking/render/native_input.hpp"
#include "vrell-libs/ui/docking/render/native_placement.hpp"

namespace {
using namespace vrell;

constexpr tk::ViewportId kWindow{77};

std::vector<tk::ViewportInfo> window_infos() {
  tk::ViewportInfo main, native;
  main.id = tk::ViewportId::root();
  main.inner_rect = tk::Rect::from_min_size({0, 0}, {1600, 1000});
  main.outer_rect = tk::Rect::from_min_size({0, -30}, {1600, 1030});
  native.id = kWindow;
  native.inner_rect = tk::Rect::from_min_size({1700, 100}, {420, 320});
  native.outer_rect = native.inner_rect;
  return {main, native};
}

void BM_NativeInputHookQueued1000(benchmark::State& state) {
  tk::Context ctx;
  const std::vector<tk::ViewportInfo> infos = window_infos();
  const NativeHookEnv env{infos, {}};
  NativeDockInputRef ref = native_dock_input_state(ctx);
  tk::RawInput raw;
  for (auto _ : state) {
    {
      std::lock_guard lock(ref->mutex);
      for (int i = 0; i < 1000; ++i)
        queue_forwarded_event(ref->state.forwarded, ref->state.frame_counter, 1, kWindow.value,
                              tk::ev::PointerMoved{{float(i % 400), float(i % 300)}});
    }
    raw.events.clear();
    const auto start = std::chrono::steady_clock::now();
    native_input_hook(ctx, kWindow, raw, env);
    benchmark::DoNotOptimize(raw.events.data());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (raw.events.size() != 1000) state.SkipWithError("the queued events were not delivered");
}
// Manual time: only the hook is timed, not the filling of the queue.
BENCHMARK(BM_NativeInputHookQueued1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_NativeInputHookForwards1000(benchmark::State& state) {
  tk::Context ctx;
  const std::vector<tk::ViewportInfo> infos = window_infos();
  const NativeHookEnv env{infos, {}};
  NativeDockInputRef ref = native_dock_input_state(ctx);
  NativeBodyDrag drag;
  drag.window_rects = {{5, {1700, 100, 2120, 420}}};
  drag.window_viewports = {{5, kWindow.value}};
  drag.main_rect = ScreenRect{0, 0, 1600, 1000};
  drag.dock_id = 1;
  tk::RawInput raw, taken;
  for (auto _ : state) {
    {
      std::lock_guard lock(ref->mutex);
      ref->state.body_drags.insert_or_assign(1, drag);
    }
    // The receiving window takes what the last pass sent it.
    taken.events.clear();
    native_input_hook(ctx, kWindow, taken, env);
    raw.events.clear();
    for (int i = 0; i < 1000; ++i) raw.events.emplace_back(tk::ev::PointerMoved{{1750.f + float(i % 300), 200.f}});
    const auto start = std::chrono::steady_clock::now();
    native_input_hook(ctx, tk::ViewportId::root(), raw, env);
    benchmark::DoNotOptimize(raw.events.data());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::lock_guard lock(ref->mutex);
  if (ref->state.forwarded.at(kWindow.value).events.size() != 1000) state.SkipWithError("the moves were not forwarded");
}
BENCHMARK(BM_NativeInputHookForwards1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The pass of every frame when nothing crosses windows: the main window and
// one native window, each with a pointer move of its own.
void BM_NativeInputHookIdlePasses(benchmark::State& state) {
  tk::Context ctx;
  const std::vector<tk::ViewportInfo> infos = window_infos();
  const NativeHookEnv env{infos, {}};
  tk::RawInput main, window;
  main.events.reserve(4);
  window.events.reserve(4);
  native_input_hook(ctx, tk::ViewportId::root(), main, env);
  native_input_hook(ctx, kWindow, window, env);
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) {
    main.events.assign(1, tk::ev::PointerMoved{{10, 10}});
    window.events.assign(1, tk::ev::PointerMoved{{20, 20}});
    native_input_hook(ctx, tk::ViewportId::root(), main, env);
    native_input_hook(ctx, kWindow, window, env);
    benchmark::DoNotOptimize(main.events.data());
  }
  state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before) /
                                                      static_cast<double>(state.iterations()));
}
BENCHMARK(BM_NativeInputHookIdlePasses)->Unit(benchmark::kMicrosecond);

void BM_PlaceNativeWindowRect(benchmark::State& state) {
  const std::vector<Monitor> monitors = {Monitor{"DP-1", {0, 0, 3840, 2160}, 1.5f},
                                         Monitor{"HDMI-1", {3840, 0, 1920, 1080}, 1.0f},
                                         Monitor{"eDP-1", {-1920, 0, 1920, 1200}, 1.0f}};
  const std::optional<Monitor> remembered = Monitor{"DP-1", {0, 0, 1920, 1080}, 1.0f};
  const std::optional<ScreenRect> main = ScreenRect{100, 100, 1700, 1100};
  const std::optional<std::array<float, 2>> size = std::array<float, 2>{3840, 2160};
  const Rect stored{960, 540, 420, 320};
  for (auto _ : state) {
    Rect r = stored;
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(place_native_window_rect(r, remembered, monitors, main, size));
  }
}
BENCHMARK(BM_PlaceNativeWindowRect)->Unit(benchmark::kNanosecond);

}  // namespace
