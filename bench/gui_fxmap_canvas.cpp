// The FX-map editor's canvas on the headless harness (1600 x 960 points):
// one frame of `fxmap_canvas` over a pattern of 4,096 nodes (the most a
// pattern holds), Quadrants and Switches in rows of 64, each node linked
// from the one before it, the pointer resting on the canvas. "zoomed:0" is
// the camera the editor's first frame chooses (the whole pattern framed at
// the smallest zoom, 3,072 nodes on screen); "zoomed:1" keeps the camera
// at zoom 1, so most nodes lie off screen. Frames run as the window shell
// runs them, the last output handed back. Also counted: the heap
// allocations of a steady frame ("allocs", by the replaced global
// allocation functions below; frees are not counted) and the nodes on
// screen.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/session.hpp"
#include "gui/pattern/fxmap_canvas.hpp"
#include "gui/property/edit_target.hpp"
#include "gui/shell/app.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

#include "bench/counting_allocator.hpp"

namespace {

namespace tk = vrell::tk;
using olv::gui::OlvenicApp;

// `n` pattern nodes in rows of 64, alternately Quadrant and Switch; node i
// is the first child of node i-1 (a chain), node 1 the root.
olv::PatternGraph chain_pattern(std::uint32_t n) {
  olv::PatternGraph g;
  g.nodes.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    olv::PatternNode p;
    p.id = i + 1;
    p.kind = i % 2 == 0 ? olv::PatternNodeKind::Paramset : olv::PatternNodeKind::Markov2;
    p.children.assign(olv::pattern_kind_slots(p.kind), std::nullopt);
    p.position = {static_cast<float>(i % 64) * 160.f, static_cast<float>(i / 64) * 200.f};
    g.nodes.push_back(std::move(p));
  }
  for (std::uint32_t i = 0; i + 1 < n; ++i) g.nodes[i].children[0] = i + 2;
  g.root = 1;
  return g;
}

struct Editor {
  tk::testing::Harness h{{1600.f, 960.f}};
  OlvenicApp app{olv::Session::new_untitled(), olv::gui::UiState{}};
  explicit Editor(std::uint32_t n) {
    olv::Graph& g = app.session.package.document.graphs.at(0);
    olv::Node fx;
    fx.id = 1;
    fx.def = "fx_map";
    fx.params.insert_or_assign("pattern", olv::Value::of_pattern_graph(chain_pattern(n)));
    g.nodes = {fx};
    g.nextId = 2;
    olv::gui::AppShell& shell = app.shell;
    shell.fx_map_editor_target = olv::gui::FxMapEditorTarget{app.session.package.document_id, 0, 1};
    olv::gui::refresh_edit_target(shell);
    shell.active_editor = olv::gui::ActiveEditor::Pattern;
    h.move({800.f, 500.f});
  }
  // The harness's frame, for the pointer move queued above.
  void step() {
    h.step([&](tk::Context& ctx) { draw(ctx); });
  }
  // A frame as the window shell runs it: the last output handed back, so
  // that its lists keep their memory.
  void frame() {
    tk::Context& ctx = h.ctx();
    raw.screen_rect = tk::Rect::from_min_size({0.f, 0.f}, {1600.f, 960.f});
    ctx.begin_frame(raw, std::move(out));
    draw(ctx);
    out = ctx.end_frame();
  }
  void draw(tk::Context& ctx) {
    tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("graph-panel"), {{0, 0}, {1600, 960}});
    olv::gui::fxmap_canvas(app, ui);
  }
  tk::RawInput raw;
  tk::FullOutput out;
};

void BM_FxMapCanvas(benchmark::State& state) {
  Editor e(4096);
  e.step();  // fits the camera
  if (!e.app.pattern_editor) {
    state.SkipWithError("the FX-map editor did not open");
    return;
  }
  if (state.range(0) == 1) {
    e.app.pattern_editor->pan = {0.f, 0.f};
    e.app.pattern_editor->zoom = 1.f;
  }
  e.app.pattern_editor->selection = {1, 2};
  for (int i = 0; i < 3; ++i) e.frame();
  const std::uint64_t before = g_allocations.load();
  e.frame();
  const double allocs = static_cast<double>(g_allocations.load() - before);
  std::size_t on_screen = 0;
  for (const auto& r : e.app.graph_canvas.node_rects) on_screen += r.rect.intersects(e.app.graph_canvas.canvas_rect);
  for (auto _ : state) e.frame();
  state.counters["allocs"] = allocs;
  state.counters["nodes"] = static_cast<double>(e.app.graph_canvas.node_rects.size());
  state.counters["on_screen"] = static_cast<double>(on_screen);
  state.counters["zoom"] = e.app.pattern_editor ? e.app.pattern_editor->zoom : 0.f;
}
BENCHMARK(BM_FxMapCanvas)->ArgName("zoomed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
