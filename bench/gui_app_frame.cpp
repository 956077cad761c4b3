// Frames of the GUI's application object on the headless harness, at the
// window's start size of 1600 x 960 points: an idle frame (the frame update
// and drawing with nothing to do), and a frame that answers one "ping"
// control request (handed over as a connection thread hands it, answered
// through its reply channel).
#include <benchmark/benchmark.h>

#include "gui/shell/app.hpp"
#include "gui/testing/app_harness.hpp"
#include "nodes/catalogue.hpp"

namespace {

using olv::gui::testing::AppHarness;

void BM_AppIdleFrame(benchmark::State& state) {
  AppHarness h;
  h.run(4);
  std::size_t shapes = 0;
  for (auto _ : state) {
    const auto& out = h.step();
    shapes = out.shapes.size();
  }
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppIdleFrame)->Unit(benchmark::kMillisecond);

void BM_AppFramePing(benchmark::State& state) {
  AppHarness h;
  h.run(4);
  for (auto _ : state) {
    olv::Receiver<olv::Json> reply = h.send("ping");
    h.step();
    auto got = reply.try_recv();
    if (got.status != olv::RecvStatus::Value) state.SkipWithError("no answer in the frame");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_AppFramePing)->Unit(benchmark::kMicrosecond);

// The whole frame of the application over a graph of `n` blend nodes in
// rows of 50 (node i takes node i-1 into its first input), cooked once
// before the timing, the pointer resting on the canvas: the GUI's own frame
// build (update and drawing), without the renderer's tessellation and
// painting.
void BM_AppFrameLargeGraph(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const olv::NodeDefinition* blend = olv::node_definition("blend");
  olv::Session session = olv::Session::new_untitled();
  olv::Graph& g = session.package.document.graphs.at(0);
  for (std::size_t i = 0; i < n; ++i) {
    olv::Node node;
    node.id = i + 1;
    node.def = "blend";
    node.pos = {static_cast<float>(i % 50) * 150.f, static_cast<float>(i / 50) * 180.f};
    g.nodes.push_back(std::move(node));
  }
  g.nextId = n + 1;
  for (std::size_t i = 1; i < n; ++i)
    g.connections.push_back({i, std::string(blend->outputs.at(0).id), i + 1, std::string(blend->inputs.at(0).id)});
  session.preview_size = 16;
  session.cook_pending = true;
  olv::gui::UiState ui_state;
  ui_state.windows.home = false;
  AppHarness h(std::move(session), std::move(ui_state));
  h.toolkit().move({700.f, 300.f});
  h.run(8);
  std::size_t shapes = 0;
  for (auto _ : state) shapes = h.step().shapes.size();
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["nodes_drawn"] = static_cast<double>(h.app().graph_canvas.node_rects.size());
}
BENCHMARK(BM_AppFrameLargeGraph)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
