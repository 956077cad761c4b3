// One headless frame of the Properties panel showing a graph instance
// whose graph exposes 100 float inputs: the node's label row, its base
// parameters and 100 parameter rows with their binding controls, all drawn
// (the region is tall enough), with the pointer moving each frame. The
// figure is the time per frame (the budget is 0.5 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/property/properties_panel.hpp"
#include "gui/shell/app_shell.hpp"
#include "gui/style/theme.hpp"
#include "vrell-libs/toolkit/core/clock.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace {

namespace tk = vrell::tk;

constexpr int kParameters = 100;

olv::PackageDocument hundred_inputs(olv::NodeId& instance) {
  olv::PackageDocument doc("bench");
  olv::Graph main("main");
  olv::Graph inner("inner");
  for (int i = 0; i < kParameters; ++i) {
    olv::ExposedParameter p;
    p.id = "input" + std::to_string(i);
    p.label = "Input " + std::to_string(i);
    p.default_value = olv::Value::of_float(0.25f * static_cast<float>(i % 4));
    inner.exposed.push_back(std::move(p));
  }
  instance = *main.add_node("graph_instance", {0.f, 0.f});
  main.find_node(instance)->instance = olv::GraphInstance{};
  main.find_node(instance)->instance->graph = "inner";
  doc.graphs.push_back(std::move(main));
  doc.graphs.push_back(std::move(inner));
  return doc;
}

void BM_PropertiesPanel(benchmark::State& state) {
  olv::NodeId instance = 0;
  olv::Session session(hundred_inputs(instance), std::make_shared<olv::SbsLibrary>());
  session.package.selection = {instance};
  olv::gui::UiState ui_state;
  olv::gui::AppShell app(session, ui_state);
  tk::Context ctx(std::make_unique<tk::ManualClock>());
  olv::gui::apply_theme(ctx, olv::gui::Brightness::MediumDark, olv::gui::Accent::Cyan);
  std::int64_t frame = 0;
  tk::FullOutput out;
  tk::RawInput raw;
  const auto one = [&] {
    raw.screen_rect = tk::Rect::from_min_size({0.f, 0.f}, {1600.f, 8000.f});
    const float x = static_cast<float>((frame * 37) % 400), y = static_cast<float>((frame * 11) % 960);
    ++frame;
    raw.events.push_back(tk::ev::PointerMoved{{1200.f + x, y}});
    ctx.begin_frame(raw, std::move(out));
    tk::Ui panel(ctx, tk::LayerId::background(), tk::Id::of("properties"), tk::Rect{{1200.f, 0.f}, {1600.f, 8000.f}});
    olv::gui::properties_panel(app, panel, std::nullopt);
    out = ctx.end_frame();
    benchmark::DoNotOptimize(out);
  };
  for (int i = 0; i < 8; ++i) one();
  for (auto _ : state) one();
  state.counters["shapes"] = static_cast<double>(out.shapes.size());
  state.counters["rows"] = static_cast<double>(olv::gui::property_row_records(ctx).count);
}
BENCHMARK(BM_PropertiesPanel)->Unit(benchmark::kMicrosecond);

}  // namespace
