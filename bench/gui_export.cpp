// The export's GUI-side costs and the two once-per-run workers:
// - the "file.export" arguments of 200 graphs of six outputs each, with a
//   third of the outputs skipped and a colour space stored for some
//   (target: at most 1 ms);
// - one frame of the Export window on its Batch tab listing those 200
//   graphs, the whole frame on the headless harness (target: 0.5 ms);
// - the library thumbnail pass over the whole catalogue (target: 3 s on
//   two cores: run under `taskset -c 0,1`);
// - the three template previews in one pass, as the worker makes them
//   (target: 5 s).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/graph_templates.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/export/export_run.hpp"
#include "gui/testing/app_harness.hpp"
#include "gui/thumbs/thumbnails.hpp"
#include "gui/widgets/template_previews.hpp"
#include "gui/windows/dialog_windows.hpp"
#include "gui/windows/window_bodies.hpp"
#include "nodes/catalogue.hpp"

namespace {

namespace tk = vrell::tk;

olv::PackageDocument two_hundred_graphs() {
  olv::PackageDocument doc("bench");
  for (int i = 0; i < 200; ++i) doc.graphs.push_back(*olv::build_template_graph("pbr", "g" + std::to_string(i), 4));
  return doc;
}

olv::gui::ExportSettings settings_for(const olv::PackageDocument& doc) {
  olv::gui::ExportSettings s;
  for (std::size_t i = 0; i < doc.graphs.size(); i += 3) s.skipped_outputs.insert(doc.graphs[i].name + "/normal");
  for (std::size_t i = 0; i < doc.graphs.size(); i += 5)
    s.color_spaces[doc.graphs[i].name + "/basecolor"] = olv::gui::ColorSpace::Linear;
  return s;
}

void BM_ExportCommandArgs200Graphs(benchmark::State& state) {
  const olv::PackageDocument doc = two_hundred_graphs();
  const olv::gui::ExportSettings s = settings_for(doc);
  std::vector<std::size_t> indices(doc.graphs.size());
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  const olv::Json size(olv::JsonArray{olv::Json(512u), olv::Json(512u)});
  for (auto _ : state) {
    std::vector<olv::Json> args =
        olv::gui::export_command_arguments(doc.graphs, indices, s, "/out", olv::gui::export_depth_argument(16), size);
    benchmark::DoNotOptimize(args.data());
  }
}
BENCHMARK(BM_ExportCommandArgs200Graphs)->Unit(benchmark::kMicrosecond);

void BM_ExportWindowFrame200Graphs(benchmark::State& state) {
  olv::gui::testing::AppHarness h(olv::Session(two_hundred_graphs(), std::make_shared<olv::SbsLibrary>()),
                                  olv::gui::UiState{});
  olv::gui::UiState& ui = h.app().ui_state;
  ui.export_tab = olv::gui::ExportTab::Batch;
  ui.windows.export_window = true;
  ui.export_settings = settings_for(h.app().session.package.document);
  tk::testing::Harness& t = h.toolkit();
  const auto draw = [&](tk::Context& ctx) { olv::gui::draw_dialog_windows(h.app(), ctx); };
  for (int i = 0; i < 4; ++i) t.step(draw);
  if (t.access().find_by_label("g0") == nullptr) {
    state.SkipWithError("the batch list is missing");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(t.step(draw).shapes.size());
}
BENCHMARK(BM_ExportWindowFrame200Graphs)->Unit(benchmark::kMillisecond);

void BM_LibraryThumbnailPass(benchmark::State& state) {
  for (auto _ : state) {
    olv::gui::LibraryThumbnailBatch batch = olv::gui::render_library_thumbnails();
    benchmark::DoNotOptimize(batch.data());
    state.counters["entries"] = static_cast<double>(batch.size());
    state.counters["catalogue"] = static_cast<double>(olv::node_catalogue().size());
  }
}
BENCHMARK(BM_LibraryThumbnailPass)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ThreeTemplatePreviews(benchmark::State& state) {
  std::vector<std::string> ids;
  for (const olv::gui::GraphTemplate& t : olv::gui::GRAPH_TEMPLATES) ids.emplace_back(t.id);
  for (auto _ : state) {
    const olv::PreviewMesh mesh = olv::preview_mesh_for_shape("sphere");
    const auto lighting = olv::build_environment_lighting("studio");
    std::vector<olv::gui::TemplatePreview> previews;
    olv::gui::template_previews(ids, mesh, *lighting, olv::gui::template_preview_view(),
                                [&](olv::gui::TemplatePreview p) {
                                  previews.push_back(std::move(p));
                                  return true;
                                });
    benchmark::DoNotOptimize(previews.data());
    state.counters["previews"] = static_cast<double>(previews.size());
  }
}
BENCHMARK(BM_ThreeTemplatePreviews)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
