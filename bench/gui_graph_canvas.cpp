// The node-graph canvas on the headless harness (1600 x 960 points): one
// frame of `draw_graph_canvas` over a graph of blend nodes in a grid, 1.5
// wires per node, the whole graph framed (every node on screen) and the
// pointer resting on a wire, so that the hover test runs every frame; and
// the wire hover test alone over 10,000 curves. The frame benchmark also
// counts the frames that had to lay the graph out again ("relaid": 0 when
// unchanged frames reuse the layout and wire ends). The Graph panel
// benchmark draws the whole panel (toolbar row, node palette row and the
// 1,000-node canvas, two nodes selected) and counts the heap allocations of
// a steady frame ("allocs", by the replaced global allocation functions
// below; frees are not counted).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "gui/graph/graph_canvas.hpp"
#include "gui/graph/graph_panel.hpp"
#include "gui/graph/wires.hpp"
#include "gui/shell/app.hpp"
#include "nodes/catalogue.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

#include "bench/counting_allocator.hpp"

namespace {

namespace tk = vrell::tk;
using olv::gui::OlvenicApp;

// `n` blend nodes in rows of 50; node i takes node i-1 into its first input
// and, for odd i, node i-2 into its second.
olv::Graph grid_graph(std::size_t n) {
  const olv::NodeDefinition* blend = olv::node_definition("blend");
  olv::Graph g("Bench");
  for (std::size_t i = 0; i < n; ++i) {
    olv::Node node;
    node.id = i + 1;
    node.def = "blend";
    node.pos = {static_cast<float>(i % 50) * 150.f, static_cast<float>(i / 50) * 180.f};
    g.nodes.push_back(std::move(node));
  }
  g.nextId = n + 1;
  const std::string out(blend->outputs.at(0).id);
  const std::string in0(blend->inputs.at(0).id), in1(blend->inputs.at(1).id);
  for (std::size_t i = 1; i < n; ++i) {
    g.connections.push_back({i, out, i + 1, in0});
    if (i % 2 == 1 && i >= 2) g.connections.push_back({i - 1, out, i + 1, in1});
  }
  return g;
}

void draw(tk::testing::Harness& h, OlvenicApp& app) {
  h.step([&](tk::Context& ctx) {
    tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("graph-panel"), {{0, 0}, {1600, 960}});
    olv::gui::draw_graph_canvas(app, ui);
  });
}

std::optional<tk::Vec2> point_on_wire(const olv::gui::GraphCanvasState& gc) {
  for (std::size_t i = gc.wire_shapes.size(); i-- > 0;) {
    const auto& w = gc.wire_shapes[i];
    for (const float t : {0.5f, 0.25f, 0.75f}) {
      const float u = 1.f - t;
      const tk::Vec2 p = w.points[0] * (u * u * u) + w.points[1] * (3 * u * u * t) + w.points[2] * (3 * u * t * t) +
                         w.points[3] * (t * t * t);
      const auto hit = olv::gui::pick_wire(gc.wire_shapes, gc.drag, p, gc.canvas_rect, gc.node_rects, gc.ports);
      if (hit && hit->node == w.to) return p;
    }
  }
  return std::nullopt;
}

void BM_DrawGraphCanvas(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  tk::testing::Harness h{{1600.f, 960.f}};
  OlvenicApp app(olv::Session::new_untitled(), olv::gui::UiState{});
  app.session.package.document.graphs.at(0) = grid_graph(n);
  draw(h, app);
  // Rest the pointer on a wire at a point the hover test accepts (clear of
  // every node and port); when the framed view is too small for one, zoom
  // in to 0.6 (most of the graph is then off screen).
  std::optional<tk::Vec2> on_wire = point_on_wire(app.graph_canvas);
  if (!on_wire) {
    app.ui_state.graph_camera = {{0.f, 0.f}, 0.6f};
    draw(h, app);
    on_wire = point_on_wire(app.graph_canvas);
  }
  if (!on_wire) {
    state.SkipWithError("no wire clear of the nodes");
    return;
  }
  h.move(*on_wire);
  draw(h, app);
  if (!app.graph_canvas.frame.hovered_wire) state.SkipWithError("the pointer hovers no wire");
  const void* layouts = app.graph_canvas.base_layouts.data();
  std::size_t relaid = 0;
  std::size_t shapes = 0;
  for (auto _ : state) {
    draw(h, app);
    if (app.graph_canvas.base_layouts.data() != layouts) ++relaid, layouts = app.graph_canvas.base_layouts.data();
    shapes = h.output().shapes.size();
  }
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["wires"] = static_cast<double>(app.graph_canvas.wire_shapes.size());
  state.counters["relaid"] = static_cast<double>(relaid);
  state.counters["zoom"] = app.ui_state.graph_camera.zoom;
}
BENCHMARK(BM_DrawGraphCanvas)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The whole graph framed (zoom clamped at 0.1, so as many nodes on screen
// as fit), the pointer in the canvas's middle.
void BM_DrawGraphCanvasFramed(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  tk::testing::Harness h{{1600.f, 960.f}};
  OlvenicApp app(olv::Session::new_untitled(), olv::gui::UiState{});
  app.session.package.document.graphs.at(0) = grid_graph(n);
  h.move({800.f, 480.f});
  draw(h, app);
  std::size_t drawn = 0;
  for (const auto& r : app.graph_canvas.node_rects) drawn += r.rect.intersects(app.graph_canvas.canvas_rect);
  for (auto _ : state) draw(h, app);
  state.counters["nodes_on_screen"] = static_cast<double>(drawn);
  state.counters["zoom"] = app.ui_state.graph_camera.zoom;
}
BENCHMARK(BM_DrawGraphCanvasFramed)->Arg(5000)->Unit(benchmark::kMillisecond);

// The whole Graph panel over a 1,000-node graph, the pointer resting on
// the canvas.
void BM_GraphPanel(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  tk::testing::Harness h{{1600.f, 960.f}};
  OlvenicApp app(olv::Session::new_untitled(), olv::gui::UiState{});
  app.session.package.document.graphs.at(0) = grid_graph(n);
  if (n >= 2) app.session.package.selection = {1, 2};
  // Frames as the window shell runs them: the last output handed back, so
  // that its lists keep their memory.
  tk::RawInput raw;
  tk::FullOutput out;
  const auto frame = [&] {
    tk::Context& ctx = h.ctx();
    raw.screen_rect = tk::Rect::from_min_size({0.f, 0.f}, {1600.f, 960.f});
    ctx.begin_frame(raw, std::move(out));
    tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("graph-panel"), {{0, 0}, {1600, 960}});
    olv::gui::graph_panel(app, ui);
    out = ctx.end_frame();
  };
  h.move({800.f, 600.f});
  h.step({});
  for (int i = 0; i < 3; ++i) frame();
  const std::uint64_t before = g_allocations.load();
  frame();
  const double allocs = static_cast<double>(g_allocations.load() - before);
  for (auto _ : state) frame();
  state.counters["allocs"] = allocs;
  state.counters["nodes"] = static_cast<double>(app.graph_canvas.node_rects.size());
}
BENCHMARK(BM_GraphPanel)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_HitTestWires(benchmark::State& state) {
  std::vector<olv::gui::WireShape> shapes;
  shapes.reserve(10000);
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (std::size_t i = 0; i < 10000; ++i) {
    const tk::Vec2 a{next() * 1600.f, next() * 960.f};
    const tk::Vec2 b{a.x + 40.f + next() * 200.f, a.y + (next() - 0.5f) * 200.f};
    shapes.push_back(olv::gui::make_wire_shape(i, "input", olv::gui::wire_curve(a, b)));
  }
  std::size_t k = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    const tk::Vec2 q{static_cast<float>(k * 37 % 1600), static_cast<float>(k * 53 % 960)};
    ++k;
    const olv::gui::WireShape* hit = olv::gui::hit_test_wires(shapes, q);
    hits += hit != nullptr;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(std::max<std::size_t>(k, 1));
}
BENCHMARK(BM_HitTestWires)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
// The scan alone: a point far from every curve.
void BM_HitTestWiresMiss(benchmark::State& state) {
  std::vector<olv::gui::WireShape> shapes;
  for (std::size_t i = 0; i < 10000; ++i) {
    const float x = static_cast<float>(i % 100) * 16.f, y = static_cast<float>(i / 100) * 9.6f;
    shapes.push_back(olv::gui::make_wire_shape(i, "input", olv::gui::wire_curve({x, y}, {x + 100.f, y + 20.f})));
  }
  for (auto _ : state) benchmark::DoNotOptimize(olv::gui::hit_test_wires(shapes, {-500.f, -500.f}));
}
BENCHMARK(BM_HitTestWiresMiss)->Unit(benchmark::kMicrosecond);
}  // namespace
