// The application's frame with a material of the library folder open on the
// default workspace (graph canvas, properties, 2D and 3D views and the
// library panel docked) at the window's start size, after its cook settled:
// the user idle, the pointer moving to and fro over each panel, the
// Properties of a node with many parameters, and the File menu open. The
// "allocs" counter is the heap allocations per frame, wanted 0 once steady.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "core/package.hpp"
#include "engine/session.hpp"
#include "gui/shell/app.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

#include "bench/counting_allocator.hpp"

namespace {

namespace tk = vrell::tk;
using olv::gui::testing::AppHarness;

// brick_wall of the library folder, opened, its first output node selected
// (so that the 2D view shows its image), cooked at 256² and drawn until
// nothing is left to do.
struct MaterialWindow {
  std::unique_ptr<AppHarness> h;
  bool ok = false;

  // `many_parameters`: a graph instance of an added graph exposing 40
  // float inputs is placed in the material and selected instead (the
  // Properties panel shows its 40 parameter rows).
  explicit MaterialWindow(bool many_parameters = false) {
    olv::Session session = olv::Session::new_untitled();
    const std::string path = (std::filesystem::path(OLVENIC_SBS_SOURCE) / "materials" / "brick_wall.sbs").string();
    olv::JsonObject args;
    args.insert_or_assign("path", olv::Json(path));
    if (!session.execute_command("file.open", olv::Json(std::move(args)))) return;
    session.preview_size = 256;
    for (const olv::Node& n : session.package.document.graphs.at(0).nodes)
      if (n.def == "output") {
        session.package.selection = {n.id};
        break;
      }
    if (many_parameters) {
      olv::Graph inner("inputs");
      for (int i = 0; i < 40; ++i) {
        olv::ExposedParameter p;
        p.id = "input" + std::to_string(i);
        p.label = "Input number " + std::to_string(i);
        p.default_value = olv::Value::of_float(0.25f * static_cast<float>(i % 4));
        inner.exposed.push_back(std::move(p));
      }
      olv::PackageDocument& doc = session.package.document;
      doc.graphs.push_back(std::move(inner));
      olv::Graph& g = doc.graphs.at(0);
      const olv::NodeId id = *g.add_node("graph_instance", {0.f, -200.f});
      g.find_node(id)->instance = olv::GraphInstance{};
      g.find_node(id)->instance->graph = "inputs";
      session.package.selection = {id};
    }
    olv::gui::UiState ui;
    ui.windows.home = false;
    h = std::make_unique<AppHarness>(std::move(session), std::move(ui));
    h->run(30);
    ok = true;
  }
};

// Steps `frames` frames; the pointer goes to `at(i)` before frame i.
template <class At>
void frames(benchmark::State& state, MaterialWindow& w, At at) {
  if (!w.ok) {
    state.SkipWithError("cannot open the material");
    return;
  }
  AppHarness& h = *w.h;
  // Twice over the path first, so that what the pointer shows is made once.
  for (int i = 0; i < 8; ++i) {
    h.toolkit().move(at(i));
    h.step();
  }
  std::uint64_t frames = 0, allocations = 0;
  std::size_t shapes = 0;
  int i = 0;
  for (auto _ : state) {
    h.toolkit().move(at(i++));
    const std::uint64_t before = g_allocations.load();
    shapes = h.step().shapes.size();
    allocations += g_allocations.load() - before;
    ++frames;
  }
  state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["shapes"] = static_cast<double>(shapes);
}

// Points four apart around `centre`, in turn.
tk::Vec2 around(tk::Vec2 centre, int i) {
  const float d = static_cast<float>(i % 4) * 4.f;
  return {centre.x + d, centre.y + d};
}

void BM_MaterialIdleFrame(benchmark::State& state) {
  MaterialWindow w;
  frames(state, w, [](int) { return tk::Vec2{800.f, 2.f}; });
}
BENCHMARK(BM_MaterialIdleFrame)->Unit(benchmark::kMicrosecond);

// Argument: the panel under the pointer, by where the default workspace
// docks it: 0 the graph canvas, 1 the 3D view, 2 the 2D view, 3 the
// properties, 4 the library, 5 the explorer.
void BM_MaterialPointerFrame(benchmark::State& state) {
  static constexpr tk::Vec2 spots[] = {{780.f, 320.f},  {510.f, 750.f}, {1050.f, 750.f},
                                       {1460.f, 400.f}, {120.f, 650.f}, {120.f, 200.f}};
  const tk::Vec2 spot = spots[state.range(0)];
  MaterialWindow w;
  frames(state, w, [&](int i) { return around(spot, i); });
}
BENCHMARK(BM_MaterialPointerFrame)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// The Properties panel of a node with 40 parameters, the pointer over it.
void BM_MaterialManyParametersFrame(benchmark::State& state) {
  MaterialWindow w(true);
  frames(state, w, [](int i) { return around({1460.f, 400.f}, i); });
}
BENCHMARK(BM_MaterialManyParametersFrame)->Unit(benchmark::kMicrosecond);

// The File menu open, the pointer resting on its title.
void BM_MaterialFileMenuFrame(benchmark::State& state) {
  MaterialWindow w;
  if (!w.ok) {
    state.SkipWithError("cannot open the material");
    return;
  }
  const std::optional<tk::Vec2> at = w.h->open_menu("File");
  if (!at) {
    state.SkipWithError("the File menu did not open");
    return;
  }
  frames(state, w, [&](int) { return *at; });
}
BENCHMARK(BM_MaterialFileMenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
