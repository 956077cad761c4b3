// One headless frame of the graph properties of the active graph: its
// attributes, base parameters, 200 exposed float inputs in 20 groups with
// the preset bar, and its outputs, all drawn (the region is tall enough),
// with the pointer moving each frame. Then the export dialog's outputs list
// of a graph with 500 outputs, in the dialog's 240-point scroll area and
// with every row in sight. The figures are the times per frame (the
// budgets are 1 ms and 0.5 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/export/export_outputs_list.hpp"
#include "gui/property/graph_properties.hpp"
#include "gui/shell/app.hpp"
#include "gui/style/theme.hpp"
#include "vrell-libs/toolkit/core/clock.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace {

namespace tk = vrell::tk;

constexpr int kInputs = 200;
constexpr int kGroups = 20;
constexpr int kOutputs = 500;

olv::PackageDocument grouped_inputs() {
  olv::PackageDocument doc("bench");
  olv::Graph g("main");
  for (int i = 0; i < kInputs; ++i) {
    olv::ExposedParameter p;
    p.id = "input" + std::to_string(i);
    p.label = "Input " + std::to_string(i);
    p.group = "Group " + std::to_string(i % kGroups);
    p.default_value = olv::Value::of_float(0.25f * static_cast<float>(i % 4));
    g.exposed.push_back(std::move(p));
  }
  for (int i = 0; i < 4; ++i) (void)g.add_node("output", {0.f, 100.f * static_cast<float>(i)});
  doc.graphs.push_back(std::move(g));
  return doc;
}

// Runs `draw` in a region at the right of a tall screen, once per frame.
template <class Draw>
void frames(benchmark::State& state, tk::Context& ctx, Draw&& draw) {
  std::int64_t frame = 0;
  tk::FullOutput out;
  tk::RawInput raw;
  const auto one = [&] {
    raw.screen_rect = tk::Rect::from_min_size({0.f, 0.f}, {1600.f, 16000.f});
    const float x = static_cast<float>((frame * 37) % 400), y = static_cast<float>((frame * 11) % 960);
    ++frame;
    raw.events.push_back(tk::ev::PointerMoved{{1200.f + x, y}});
    ctx.begin_frame(raw, std::move(out));
    tk::Ui panel(ctx, tk::LayerId::background(), tk::Id::of("panel"), tk::Rect{{1200.f, 0.f}, {1600.f, 16000.f}});
    draw(panel);
    out = ctx.end_frame();
    benchmark::DoNotOptimize(out);
  };
  for (int i = 0; i < 8; ++i) one();
  for (auto _ : state) one();
  state.counters["shapes"] = static_cast<double>(out.shapes.size());
}

void BM_GraphProperties(benchmark::State& state) {
  olv::Session session(grouped_inputs(), std::make_shared<olv::SbsLibrary>());
  olv::gui::OlvenicApp app(std::move(session), olv::gui::UiState{});
  tk::Context ctx(std::make_unique<tk::ManualClock>());
  olv::gui::apply_theme(ctx, olv::gui::Brightness::MediumDark, olv::gui::Accent::Cyan);
  const std::uint64_t document = app.session.package.document_id;
  frames(state, ctx, [&](tk::Ui& ui) { olv::gui::graph_properties(app, ui, document, 0); });
}
BENCHMARK(BM_GraphProperties)->Unit(benchmark::kMicrosecond);

// `scrolled`: inside a 240-point scroll area, as the export dialog shows
// the list; else every row in sight.
void export_rows(benchmark::State& state, bool scrolled) {
  std::vector<olv::gui::GraphOutputEntry> outputs;
  for (int i = 0; i < kOutputs; ++i)
    outputs.push_back({"output" + std::to_string(i), i % 3 == 0 ? "baseColor" : "roughness"});
  olv::gui::ExportSettings settings;
  for (int i = 0; i < kOutputs; i += 7) settings.skipped_outputs.insert("main/output" + std::to_string(i));
  tk::Context ctx(std::make_unique<tk::ManualClock>());
  olv::gui::apply_theme(ctx, olv::gui::Brightness::MediumDark, olv::gui::Accent::Cyan);
  frames(state, ctx, [&](tk::Ui& ui) {
    if (!scrolled) {
      olv::gui::export_outputs_section(ui, "main", outputs, settings);
      return;
    }
    tk::ScrollArea area;
    area.id_salt = "graph-outputs";
    area.max_height = 240.f;
    area.show(ui, [&](tk::Ui& content) { olv::gui::export_outputs_section(content, "main", outputs, settings); });
  });
}
void BM_ExportOutputRows(benchmark::State& state) { export_rows(state, true); }
void BM_ExportOutputRowsAllInSight(benchmark::State& state) { export_rows(state, false); }
BENCHMARK(BM_ExportOutputRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportOutputRowsAllInSight)->Unit(benchmark::kMicrosecond);

}  // namespace
