// The 3D view panel in the application once its picture is shown:
// - an idle frame must render and upload nothing ("renders" and "uploads"
//   stay 0), with the heap allocations per frame in "allocs";
// - a frame of an orbit drag over the view (1600 x 960 window), which
//   renders its interactive picture here as the view's rules say: the
//   frame's time against "render_ms", the render inside it, so that
//   "other_ms" is what the frame costs besides the render (the picture's
//   conversion and upload, the keys, the material snapshot), with the heap
//   allocations per frame in "allocs" (against the idle frame's). The
//   argument 1 keeps the data-parallel pool busy meanwhile with another
//   thread's loop of 40 ms steps, as a cook does: the render then has
//   fewer threads, and the quality level steps down.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/parallel.hpp"
#include "engine/graph_templates.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/testing/app_harness.hpp"

#include "bench/counting_allocator.hpp"

namespace {

namespace tk = vrell::tk;
using olv::gui::testing::AppHarness;

olv::PackageDocument pbr_package() {
  olv::PackageDocument doc("p");
  if (auto graph = olv::build_template_graph("pbr", "Material", 8)) doc.graphs.push_back(std::move(*graph));
  return doc;
}

// Runs frames until the final picture is shown and nothing more is due.
bool settle(AppHarness& h) {
  for (int i = 0; i < 200 && !(h.app().view3d.shown_final.value_or(false) && !h.app().view3d.render_job &&
                               !h.app().view3d.relief_job && !h.app().cooking);
       ++i) {
    h.toolkit().clock().advance(0.05);
    h.step();
  }
  return h.app().view3d.shown_final.value_or(false);
}

void BM_View3dIdleFrame(benchmark::State& state) {
  AppHarness h{olv::Session{pbr_package(), std::make_shared<olv::SbsLibrary>()}, olv::gui::UiState{}};
  int renders = 0;
  h.app().view3d.start_thread = [&](std::string_view, std::move_only_function<void()>& body) {
    ++renders;
    body();
    return 0;
  };
  if (!settle(h)) state.SkipWithError("no final picture");
  h.run(3);
  renders = 0;
  std::size_t uploads = 0;
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) {
    const auto& out = h.step();
    uploads += out.textures_delta.set.size();
  }
  state.counters["allocs"] = static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["renders"] = renders;
  state.counters["uploads"] = static_cast<double>(uploads);
}
BENCHMARK(BM_View3dIdleFrame)->Unit(benchmark::kMillisecond);

// Another thread's data-parallel loop of long steps (a cook's rows), run
// again and again until stopped.
struct BusyPool {
  std::atomic<bool> stop{false};
  std::thread thread;
  explicit BusyPool(bool on) {
    if (!on) return;
    thread = std::thread([this] {
      while (!stop.load()) {
        olv::par::for_each_index(64, [&](std::size_t) {
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
          while (std::chrono::steady_clock::now() < until) {
          }
        });
      }
    });
  }
  ~BusyPool() {
    stop.store(true);
    if (thread.joinable()) thread.join();
  }
};

void BM_View3dOrbitDragFrame(benchmark::State& state) {
  AppHarness h{olv::Session{pbr_package(), std::make_shared<olv::SbsLibrary>()}, olv::gui::UiState{}};
  h.app().view3d.start_thread = [&](std::string_view, std::move_only_function<void()>& body) {
    body();
    return 0;
  };
  if (!settle(h)) {
    state.SkipWithError("no final picture");
    return;
  }
  const tk::AccessNode* view = nullptr;
  for (const tk::AccessNode& n : h.toolkit().access().nodes)
    if (n.label == "3D view" && n.role == tk::AccessRole::Image) view = &n;
  if (view == nullptr) {
    state.SkipWithError("no 3D view");
    return;
  }
  const tk::Vec2 from = view->rect.center();
  h.toolkit().move(from).press(from);
  h.step();
  float dx = 0.f;
  // The level settles over the first frames of the drag.
  for (int i = 0; i < 12; ++i) {
    dx += 3.f;
    h.toolkit().move(from + tk::Vec2{dx, 0.f});
    h.step();
  }
  BusyPool busy(state.range(0) != 0);
  double frame_ms = 0.0, render_ms = 0.0, worst_ms = 0.0;
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) {
    dx = dx > 200.f ? 0.f : dx + 3.f;
    h.toolkit().move(from + tk::Vec2{dx, 0.f});
    const auto t0 = std::chrono::steady_clock::now();
    h.step();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    frame_ms += ms;
    worst_ms = std::max(worst_ms, ms);
    render_ms += h.app().view3d.render_ms;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["allocs"] = static_cast<double>(g_allocations.load() - before) / n;
  state.counters["render_ms"] = render_ms / n;
  state.counters["other_ms"] = (frame_ms - render_ms) / n;
  state.counters["worst_ms"] = worst_ms;
  state.counters["level"] = h.app().view3d.interactive_level;
}
BENCHMARK(BM_View3dOrbitDragFrame)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
