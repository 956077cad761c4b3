// The 2D view panel on the headless harness (1000 x 700 points) showing a
// cooked colour image with the pointer over it, so that the pixel readout
// runs every frame:
// - a steady frame, its texture already built: wanted within 0.1 ms, with
//   "uploads" 0 and the heap allocations per frame in "allocs";
// - the rebuild of the display pixels, the texture and the histogram of a
//   4096 x 4096 image whose result changed, made in the frame as when no
//   worker can be started: wanted within 60 ms on 2 threads (the argument
//   is the thread limit, 0 for all); beside it the conversion of the same
//   image to display bytes alone, the part of the rebuild no view can skip,
//   as the machine's yardstick;
// - the GUI frames of the same change as the view makes it, the rebuild on
//   its worker: the frame that starts it and the frame that takes its
//   result in (the wait between them is not counted). Read against the
//   rebuild in the frame: "of_rebuild" is the share of its time they take;
// - the same GUI frames drawn as a window draws them, off screen through
//   the GLES renderer (each frame's texture uploads applied, the frame
//   painted and finished): from the frame that starts the rebuild to the
//   one that shows the new picture, once the worker is done. "worst_ms"
//   is the longest of those frames, the one the user feels, against
//   "steady_ms", a frame that uploads nothing; "frames" counts them. The
//   first pictures of a size are apart: "second_worst_ms" is that of the
//   second one since the view showed a picture of this size;
// - the frame in which the histogram is switched on over a 4096 x 4096
//   image already shown ("on_ms"), and the worst of it and the frames until
//   the histogram is drawn, against the steady frame of the same view.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/support.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/shell/app.hpp"
#include "gui/view2d/view2d.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/render_gles/gles_renderer.hpp"
#include "vrell-libs/toolkit/render_gles/tests/offscreen.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

#include "bench/counting_allocator.hpp"

namespace {

namespace tk = vrell::tk;
using olv::gui::OlvenicApp;

// An output node (id 1) whose cooked result is `image`; histogram on.
olv::Session session_showing(const olv::Image& image) {
  olv::PackageDocument doc("p");
  olv::Graph g("g");
  (void)g.add_node("output", {0.f, 0.f});
  doc.graphs.push_back(std::move(g));
  olv::Session s(std::move(doc), std::make_shared<olv::SbsLibrary>());
  s.cook_pending = false;
  olv::NodeResult r;
  r.outputs = std::make_shared<const std::vector<olv::NodeOutput>>(std::vector<olv::NodeOutput>{image});
  r.key = 1;
  s.cook_result.nodes.insert_or_assign(olv::NodeId{1}, std::move(r));
  s.package.view_2d.histogram = true;
  return s;
}

struct View2dBench {
  tk::testing::Harness h{{1000.f, 700.f}};
  OlvenicApp app;
  explicit View2dBench(const olv::Image& image) : app(session_showing(image), olv::gui::UiState{}) {
    h.ctx().textures().set_max_texture_side(4096);
    h.move({500.f, 350.f});
  }
  std::size_t frame() {
    const tk::FullOutput& out = h.step([&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      olv::gui::view2d_panel(app, root);
    });
    return out.textures_delta.set.size();
  }
};

void BM_View2dSteadyFrame(benchmark::State& state) {
  View2dBench b(olv::bench::test_image(512, true));
  for (int i = 0; i < 3; ++i) b.frame();
  std::size_t uploads = 0;
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) uploads += b.frame();
  const double frames = static_cast<double>(state.iterations());
  state.counters["uploads"] = static_cast<double>(uploads);
  state.counters["allocs"] = static_cast<double>(g_allocations.load() - before) / frames;
}
BENCHMARK(BM_View2dSteadyFrame)->Unit(benchmark::kMicrosecond);

// The same frame without the panel: what the harness itself costs.
void BM_View2dEmptyFrame(benchmark::State& state) {
  tk::testing::Harness h{{1000.f, 700.f}};
  h.move({500.f, 350.f});
  for (auto _ : state) h.step([](tk::Context& ctx) { (void)tk::central_ui(ctx); });
}
BENCHMARK(BM_View2dEmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_View2dRebuild4096(benchmark::State& state) {
  const auto limit = olv::bench::thread_limit(state.range(0));
  static const olv::Image image = olv::bench::test_image(4096, true);
  View2dBench b(image);
  b.app.view2d.start_thread = [](std::string_view, std::move_only_function<void()>&) { return EAGAIN; };
  b.frame();
  std::size_t uploads = 0;
  for (auto _ : state) {
    // A new cook result of the same image: a new texture key.
    ++b.app.session.cook_result.nodes.at(1).key;
    uploads += b.frame();
  }
  if (!b.app.view2d.histogram || b.app.view2d.histogram->key != b.app.view2d.texture_key)
    state.SkipWithError("the histogram was not rebuilt");
  state.counters["uploads"] = static_cast<double>(uploads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_View2dRebuild4096)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The rebuild in the frame, once, in milliseconds (for "of_rebuild").
double inline_rebuild_ms(const olv::Image& image) {
  View2dBench b(image);
  b.app.view2d.start_thread = [](std::string_view, std::move_only_function<void()>&) { return EAGAIN; };
  b.frame();
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    ++b.app.session.cook_result.nodes.at(1).key;
    const auto t0 = std::chrono::steady_clock::now();
    b.frame();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void BM_View2dNewResultFrames4096(benchmark::State& state) {
  const auto limit = olv::bench::thread_limit(state.range(0));
  static const olv::Image image = olv::bench::test_image(4096, true);
  const double rebuild_ms = inline_rebuild_ms(image);
  View2dBench b(image);
  b.frame();
  olv::gui::settle_view2d(b.app, b.h.ctx());
  b.frame();
  std::size_t uploads = 0;
  double frames_ms = 0;
  const auto timed_frame = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    uploads += b.frame();
    frames_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    ++b.app.session.cook_result.nodes.at(1).key;
    timed_frame();  // starts the worker
    state.PauseTiming();
    olv::gui::settle_view2d(b.app, b.h.ctx());  // waits for it and takes its result in
    state.ResumeTiming();
    timed_frame();
  }
  if (b.app.view2d.texture_key == 0 || !b.app.view2d.histogram ||
      b.app.view2d.histogram->key != b.app.view2d.texture_key)
    state.SkipWithError("the result was not taken in");
  const double n = static_cast<double>(state.iterations());
  state.counters["uploads"] = static_cast<double>(uploads) / n;
  state.counters["rebuild_ms"] = rebuild_ms;
  state.counters["of_rebuild"] = frames_ms / n / rebuild_ms;
}
BENCHMARK(BM_View2dNewResultFrames4096)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The frames of View2dBench drawn off screen as a window draws them.
struct GlView2dBench : View2dBench {
  std::unique_ptr<tk::OffscreenGl> gl;
  std::unique_ptr<tk::GlesRenderer> renderer;
  std::vector<tk::ClippedPrimitive> prims;
  tk::TessellationScratch scratch;
  // The rebuild's worker, joined by the bench while no frame is timed.
  std::thread worker;
  std::string error;
  explicit GlView2dBench(const olv::Image& image) : View2dBench(image) {
    auto g = tk::OffscreenGl::create(1000, 700);
    if (!g) {
      error = g.error();
      return;
    }
    gl = std::move(*g);
    auto r = tk::GlesRenderer::create();
    if (!r) {
      error = r.error();
      return;
    }
    renderer = std::move(*r);
    h.ctx().textures().set_max_texture_side(std::min<std::uint32_t>(4096, renderer->max_texture_side()));
    app.view2d.start_thread = [this](std::string_view, std::move_only_function<void()>& body) {
      worker = std::thread(std::move(body));
      return 0;
    };
  }
  ~GlView2dBench() {
    if (worker.joinable()) worker.join();
  }
  // One frame, drawn and finished; its time in milliseconds.
  double gl_frame() {
    const auto t0 = std::chrono::steady_clock::now();
    const tk::FullOutput& out = h.step([&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      olv::gui::view2d_panel(app, root);
    });
    renderer->update_textures(0, out.textures_delta);
    tk::tessellate_into(out.shapes, h.ctx().pixels_per_point(), prims, scratch);
    renderer->paint(0, prims, {1000, 700, 1.f}, {0.03f, 0.03f, 0.03f, 1.f});
    benchmark::DoNotOptimize(renderer->read_pixels(1, 1));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  void join() {
    if (worker.joinable()) worker.join();
  }
};

// The frames from a new result's arrival to the one that shows its
// picture: the worst one and how many, the worker's wait not counted.
struct ResultFrames {
  double worst_ms = 0.0;
  double frames = 0.0;
  bool shown = false;
};
ResultFrames new_result_frames(GlView2dBench& b) {
  ResultFrames r;
  ++b.app.session.cook_result.nodes.at(1).key;
  const std::uint64_t before = b.app.view2d.texture_key;
  r.worst_ms = b.gl_frame();  // starts the worker
  r.frames = 1;
  b.join();
  for (int i = 0; i < 64 && b.app.view2d.texture_key == before; ++i) {
    r.worst_ms = std::max(r.worst_ms, b.gl_frame());
    ++r.frames;
  }
  r.shown = b.app.view2d.texture_key != before;
  return r;
}

void BM_View2dNewResultGlFrames4096(benchmark::State& state) {
  static const olv::Image image = olv::bench::test_image(4096, true);
  GlView2dBench b(image);
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  for (int i = 0; i < 64 && b.app.view2d.texture_key == 0; ++i) {
    b.gl_frame();
    b.join();
  }
  for (int i = 0; i < 3; ++i) b.gl_frame();
  double steady = 1e300;
  for (int i = 0; i < 5; ++i) steady = std::min(steady, b.gl_frame());
  // The second picture of this size: the renderer may have to make room
  // for it beside the one shown.
  const ResultFrames second = new_result_frames(b);
  double worst = 0.0, frames = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    const ResultFrames r = new_result_frames(b);
    state.ResumeTiming();
    if (!r.shown) state.SkipWithError("the new picture was never shown");
    worst = std::max(worst, r.worst_ms);
    frames += r.frames;
  }
  state.counters["worst_ms"] = worst;
  state.counters["second_worst_ms"] = second.worst_ms;
  state.counters["steady_ms"] = steady;
  state.counters["frames"] = frames / static_cast<double>(state.iterations());
}
BENCHMARK(BM_View2dNewResultGlFrames4096)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_View2dHistogramOnFrame4096(benchmark::State& state) {
  const auto limit = olv::bench::thread_limit(state.range(0));
  static const olv::Image image = olv::bench::test_image(4096, true);
  View2dBench b(image);
  std::thread worker;
  b.app.view2d.start_thread = [&](std::string_view, std::move_only_function<void()>& body) {
    worker = std::thread(std::move(body));
    return 0;
  };
  const auto join = [&] {
    if (worker.joinable()) worker.join();
  };
  b.app.session.package.view_2d.histogram = false;
  double steady = 1e300;
  const auto timed = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    b.frame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  double on_ms = 0.0, worst = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new result lands while the histogram is off.
    ++b.app.session.cook_result.nodes.at(1).key;
    b.frame();
    join();
    olv::gui::settle_view2d(b.app, b.h.ctx());
    for (int i = 0; i < 4; ++i) b.frame();
    steady = std::min(steady, timed());
    state.ResumeTiming();
    b.app.session.package.view_2d.histogram = true;
    const double on = timed();
    on_ms += on;
    state.PauseTiming();
    join();
    worst = std::max(worst, on);
    for (int i = 0; i < 8 && (!b.app.view2d.histogram || b.app.view2d.histogram->key != b.app.view2d.texture_key);
         ++i)
      worst = std::max(worst, timed());
    if (!b.app.view2d.histogram || b.app.view2d.histogram->key != b.app.view2d.texture_key) {
      state.SkipWithError("no histogram of the picture shown");
      break;
    }
    b.app.session.package.view_2d.histogram = false;
    state.ResumeTiming();
  }
  join();
  state.counters["on_ms"] = on_ms / static_cast<double>(state.iterations());
  state.counters["worst_ms"] = worst;
  state.counters["steady_ms"] = steady;
}
BENCHMARK(BM_View2dHistogramOnFrame4096)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_DisplayBytes4096(benchmark::State& state) {
  const auto limit = olv::bench::thread_limit(state.range(0));
  static const olv::Image image = olv::bench::test_image(4096, true);
  for (auto _ : state) benchmark::DoNotOptimize(olv::image_to_rgba8(image));
}
BENCHMARK(BM_DisplayBytes4096)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

