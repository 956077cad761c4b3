// The function editor's canvas on the headless harness (1600 x 960 points):
// one frame of `function_canvas` over a function graph of 500 "add" nodes
// in rows of 25 with 700 wires and 50 annotations (20 frames, 20 comments,
// 10 pins), the whole graph fitted and the pointer resting on the canvas.
// "allocs" counts the heap allocations of one steady frame (the replaced
// global allocation functions below; frees are not counted). The
// second benchmark times one merged Value edit sent from the canvas.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "gui/function/function_canvas.hpp"
#include "gui/shell/app.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

#include "bench/counting_allocator.hpp"

namespace {

namespace tk = vrell::tk;
using olv::gui::OlvenicApp;

// Node i + 1 takes node i into input 0; the first 201 nodes past the
// second also take node i - 1 into input 1: 499 + 201 = 700 wires.
olv::FunctionGraph bench_function(std::size_t n) {
  olv::FunctionGraph f;
  for (std::size_t i = 0; i < n; ++i) {
    olv::FunctionNode node;
    node.id = static_cast<std::uint32_t>(i + 1);
    node.op = "add";
    node.inputs.resize(2);
    if (i >= 1) node.inputs[0] = static_cast<std::uint32_t>(i);
    if (i >= 2 && i < 203) node.inputs[1] = static_cast<std::uint32_t>(i - 1);
    node.pos = {static_cast<float>(i % 25) * 140.f, static_cast<float>(i / 25) * 120.f};
    f.nodes.push_back(std::move(node));
  }
  f.output = static_cast<std::uint32_t>(n);
  for (std::uint64_t k = 0; k < 20; ++k) {
    olv::Frame fr;
    fr.id = k + 1;
    fr.title = "Frame";
    fr.rect = {static_cast<float>(k % 5) * 700.f, static_cast<float>(k / 5) * 600.f, 600.f, 500.f};
    fr.color = {0.2f, 0.3f, 0.4f, 0.5f};
    f.annotations.frames.push_back(std::move(fr));
    olv::Comment c;
    c.id = k + 100;
    c.text = "A comment on this part of the graph";
    c.pos = {static_cast<float>(k % 5) * 700.f + 20.f, static_cast<float>(k / 5) * 600.f + 400.f};
    f.annotations.comments.push_back(std::move(c));
  }
  for (std::uint64_t k = 0; k < 10; ++k) {
    olv::Pin p;
    p.id = k + 200;
    p.name = "Pin";
    p.pos = {static_cast<float>(k) * 300.f, -80.f};
    f.annotations.pins.push_back(std::move(p));
  }
  return f;
}

void BM_FunctionCanvas(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  tk::testing::Harness h{{1600.f, 960.f}};
  OlvenicApp app(olv::Session::new_untitled(), olv::gui::UiState{});
  app.session.package.document.graphs.at(0).function = bench_function(n);
  app.shell.function_editor_target = olv::FunctionGraphTarget{olv::FunctionGraphTarget::Graph{}};
  olv::gui::FunctionEditorState st;
  st.graph = 0;
  app.function_editor = std::move(st);
  const auto frame = [&] {
    h.step([&](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("graph-panel"), {{0, 0}, {1600, 960}});
      olv::gui::function_canvas(app, ui);
    });
  };
  h.move({800.f, 480.f});
  for (int i = 0; i < 3; ++i) frame();
  const std::uint64_t before = g_allocations.load();
  frame();
  const double allocs = static_cast<double>(g_allocations.load() - before);
  std::size_t shapes = 0;
  for (auto _ : state) {
    frame();
    shapes = h.output().shapes.size();
  }
  state.counters["allocs"] = allocs;
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["nodes"] = static_cast<double>(app.graph_canvas.node_rects.size());
  state.counters["wires"] = static_cast<double>(app.graph_canvas.wire_shapes.size());
  state.counters["zoom"] = app.function_editor ? app.function_editor->camera.zoom : 0.f;
}
BENCHMARK(BM_FunctionCanvas)->Arg(500)->Unit(benchmark::kMillisecond);

// One merged Value edit of a constant, as the canvas sends it while a value
// is dragged, with its undo step, in a package of 50 graphs (the first the
// 500-node function graph with a constant added, the others 20 nodes each).
void BM_MergedValueEdit(benchmark::State& state) {
  OlvenicApp app(olv::Session::new_untitled(), olv::gui::UiState{});
  olv::FunctionGraph f = bench_function(500);
  const std::uint32_t k = f.add_node("const_float1", {}, olv::Value::of_float(0.f));
  auto& graphs = app.session.package.document.graphs;
  graphs.at(0).function = std::move(f);
  for (int g = 1; g < 50; ++g) {
    olv::Graph other("g" + std::to_string(g));
    for (int i = 0; i < 20; ++i) (void)other.add_node("blend", {static_cast<float>(i) * 150.f, 0.f});
    graphs.push_back(std::move(other));
  }
  app.shell.function_editor_target = olv::FunctionGraphTarget{olv::FunctionGraphTarget::Graph{}};
  olv::gui::FunctionEditorState st;
  st.graph = 0;
  float v = 0.f;
  for (auto _ : state) {
    v += 1.f;
    olv::gui::run_function_edit(
        st, app.shell, olv::FunctionEdit{olv::FunctionEdit::SetValue{k, olv::Value::of_float(v)}}, true);
  }
  state.counters["undo steps"] = static_cast<double>(app.session.package.history.undo.size());
}
BENCHMARK(BM_MergedValueEdit)->Unit(benchmark::kMillisecond);

}  // namespace
