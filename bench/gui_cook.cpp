// The GUI's per-frame cook work: the 3D view's render key over the session
// (wanted within 2 µs) and one poll of a running background cook job that
// has not answered yet (wanted within 5 µs).
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "engine/session.hpp"
#include "gui/cook/background_cook.hpp"
#include "gui/messages/messages.hpp"
#include "gui/view3d/render_inputs.hpp"

namespace {

void BM_RenderKey(benchmark::State& state) {
  olv::Session session = olv::Session::new_untitled();
  olv::gui::View3dInputCaches caches;
  for (auto _ : state)
    benchmark::DoNotOptimize(olv::gui::compute_render_key(caches, session, 640.f, 480.f, std::nullopt));
}

void BM_CookPollWhileRunning(benchmark::State& state) {
  olv::Session session = olv::Session::new_untitled();
  olv::gui::MessageBoard board;
  olv::gui::BackgroundCook cook;
  // The job's thread is held, never run: every poll finds nothing.
  std::vector<std::move_only_function<void()>> held;
  cook.start_thread = [&](std::string_view, std::move_only_function<void()>& body) {
    held.push_back(std::move(body));
    return 0;
  };
  session.cook_pending = true;
  olv::gui::step_background_cook(cook, session, board, 0.0);
  for (auto _ : state) benchmark::DoNotOptimize(olv::gui::step_background_cook(cook, session, board, 1.0));
}

}  // namespace

BENCHMARK(BM_RenderKey);
BENCHMARK(BM_CookPollWhileRunning);
