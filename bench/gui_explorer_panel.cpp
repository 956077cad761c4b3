// The Explorer panel over a large package: 4,096 resources in 200 folders
// of the resources tree and 64 graphs, drawn in a 320 x 900 point panel on
// the headless harness. A steady frame reuses the package's listing (the
// "listings" counter stays at 1) and lays out only the rows in view.
//   BM_ExplorerPanelFrame     one unchanged frame
//   BM_ExplorerPanelScrolled  one frame scrolled to the middle of the tree
//   BM_ExplorerPanelListing   building the listing alone (after an edit)
// And over brick_wall of the library folder (18 nodes holding thousands of
// function nodes, most in instanced functions), with a slider's parameter
// edit before each frame as while it is dragged:
//   BM_ExplorerMaterialFrame/0  the frame with no edit
//   BM_ExplorerMaterialFrame/1  the frame after one "graph.node.param" edit
//                               (the edit itself not timed); the
//                               "nodes_scanned" counter is the nodes whose
//                               functions were checked, in all
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/json.hpp"
#include "engine/function_warnings.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/explorer/explorer_panel.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace {

namespace tk = vrell::tk;
using olv::gui::testing::AppHarness;

olv::PackageDocument big_package() {
  olv::PackageDocument doc("big");
  for (int f = 0; f < 200; ++f) doc.folders.push_back("Resources/set" + std::to_string(f));
  for (int r = 0; r < 4096; ++r) {
    olv::Resource res;
    res.name = "tex" + std::to_string(r) + ".png";
    res.folder = "Resources/set" + std::to_string(r % 200);
    res.file_name = res.name;
    res.data = olv::ResourceData(std::vector<std::uint8_t>{1, 2, 3});
    doc.resources.push_back(std::move(res));
  }
  for (int g = 0; g < 64; ++g) {
    olv::Graph graph("graph" + std::to_string(g));
    graph.folder = "materials";
    doc.graphs.push_back(std::move(graph));
  }
  doc.folders.push_back("materials");
  return doc;
}

struct PanelBench {
  AppHarness app{olv::Session(big_package(), std::make_shared<olv::SbsLibrary>()), olv::gui::UiState{}};
  tk::testing::Harness h{{320.f, 900.f}};
  olv::gui::ExplorerPanelState state;
  const tk::FullOutput& frame() {
    return h.step([this](tk::Context& ctx) {
      tk::Ui ui = tk::central_ui(ctx);
      olv::gui::explorer_panel(app.app(), ui, state);
    });
  }
};

void BM_ExplorerPanelFrame(benchmark::State& state) {
  PanelBench b;
  for (int i = 0; i < 4; ++i) b.frame();
  std::size_t shapes = 0;
  for (auto _ : state) shapes = b.frame().shapes.size();
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["listings"] = static_cast<double>(b.state.listings_built);
}
BENCHMARK(BM_ExplorerPanelFrame)->Unit(benchmark::kMillisecond);

void BM_ExplorerPanelScrolled(benchmark::State& state) {
  PanelBench b;
  b.frame();
  // Wheel down to the middle of the tree.
  for (int i = 0; i < 60; ++i) {
    b.h.move({160.f, 500.f});
    b.h.push(tk::ev::MouseWheel{{0.f, -1000.f}});
    b.frame();
  }
  std::size_t shapes = 0;
  for (auto _ : state) shapes = b.frame().shapes.size();
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["listings"] = static_cast<double>(b.state.listings_built);
}
BENCHMARK(BM_ExplorerPanelScrolled)->Unit(benchmark::kMillisecond);

void BM_ExplorerPanelListing(benchmark::State& state) {
  const olv::PackageDocument doc = big_package();
  olv::gui::ExplorerPackageListing listing;
  for (auto _ : state) {
    olv::gui::build_package_listing(listing, doc);
    benchmark::DoNotOptimize(listing.folders.data());
  }
}
BENCHMARK(BM_ExplorerPanelListing)->Unit(benchmark::kMillisecond);

struct MaterialPanel {
  std::unique_ptr<AppHarness> app;
  tk::testing::Harness h{{320.f, 900.f}};
  olv::gui::ExplorerPanelState state;
  olv::NodeId node = 0;
  std::string param;
  float value = 0.f;

  MaterialPanel() {
    olv::Session session = olv::Session::new_untitled();
    const std::string path = (std::filesystem::path(OLVENIC_SBS_SOURCE) / "materials" / "brick_wall.sbs").string();
    olv::JsonObject args;
    args.insert_or_assign("path", olv::Json(path));
    if (!session.execute_command("file.open", olv::Json(std::move(args)))) return;
    // The first float parameter a node sets: what a slider drags.
    for (const olv::Node& n : session.package.document.graphs.at(0).nodes) {
      for (const auto& [name, v] : n.params)
        if (const float* f = v.as_float()) {
          node = n.id;
          param = name;
          value = *f;
          break;
        }
      if (!param.empty()) break;
    }
    app = std::make_unique<AppHarness>(std::move(session), olv::gui::UiState{});
  }
  void frame() {
    h.step([this](tk::Context& ctx) {
      tk::Ui ui = tk::central_ui(ctx);
      olv::gui::explorer_panel(app->app(), ui, state);
    });
  }
  bool edit(int i) {
    olv::JsonObject args;
    args.insert_or_assign("id", olv::Json(static_cast<std::uint64_t>(node)));
    args.insert_or_assign("param", olv::Json(param));
    args.insert_or_assign("value", olv::Json(static_cast<double>(value + 0.001f * static_cast<float>(i % 2 + 1))));
    args.insert_or_assign("merge", olv::Json(true));
    return app->app().session.execute_command("graph.node.param", olv::Json(std::move(args))).has_value();
  }
};

void BM_ExplorerMaterialFrame(benchmark::State& state) {
  MaterialPanel b;
  if (!b.app || b.param.empty()) {
    state.SkipWithError("cannot open the material");
    return;
  }
  const bool edits = state.range(0) != 0;
  for (int i = 0; i < 4; ++i) b.frame();
  const std::size_t before = b.state.listings_built;
  int i = 0;
  for (auto _ : state) {
    if (edits) {
      state.PauseTiming();
      if (!b.edit(i++)) {
        state.SkipWithError("the edit failed");
        break;
      }
      state.ResumeTiming();
    }
    b.frame();
  }
  state.counters["listings"] = static_cast<double>(b.state.listings_built - before);
  const olv::FunctionWarningMemo& memo = b.state.packages.at(b.app->app().session.package.document_id).function_warnings;
  state.counters["nodes_scanned"] = static_cast<double>(memo.nodes_scanned());
}
BENCHMARK(BM_ExplorerMaterialFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
