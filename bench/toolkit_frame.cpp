// One headless GUI frame of 1000 widgets: layout in rows, a response per
// widget, an accessibility description, a framed rectangle and a label
// each, recorded by the painter; then the same frame tessellated into
// meshes. Figures are frames per second (the "fps" counter).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vrell-libs/toolkit/core/context.hpp"

namespace {

using namespace vrell::tk;

struct Labels {
  std::vector<std::string> text;
  std::vector<Id> ids;
  Labels() {
    for (int i = 0; i < 1000; ++i) {
      text.push_back("Parameter " + std::to_string(i));
      ids.push_back(Id::of("row").with(static_cast<std::uint64_t>(i)));
    }
  }
};

// 1000 buttons laid out left to right in rows that wrap at the screen edge.
void frame_ui(Context& ctx, const Labels& labels) {
  const Style& style = ctx.style();
  const FontId font = style.font(TextStyle::button());
  const Vec2 pad = style.spacing.button_padding;
  const Vec2 gap = style.spacing.item_spacing;
  const float row_h = std::max(style.spacing.interact_size.y, ctx.fonts().row_height(font) + 2.f * pad.y);
  const Rect screen = ctx.screen_rect();
  Painter painter = ctx.layer_painter(LayerId::background());
  Vec2 cursor = screen.min + Vec2{8.f, 8.f};
  for (std::size_t i = 0; i < labels.text.size(); ++i) {
    const float w = ctx.fonts().text_width(labels.text[i], font) + 2.f * pad.x;
    if (cursor.x + w > screen.max.x - 8.f) cursor = {screen.min.x + 8.f, cursor.y + row_h + gap.y};
    const Rect r = Rect::from_min_size(cursor, {w, row_h});
    cursor.x += w + gap.x;
    const Response resp = ctx.interact(r, labels.ids[i], Sense::clicks(), LayerId::background());
    ctx.describe_widget(resp, AccessRole::Button, labels.text[i]);
    const WidgetVisuals& v = style.visuals.widget(resp.enabled, resp.hovered, resp.is_pointer_button_down_on, false);
    painter.rect(r, v.corner_radius, v.weak_bg_fill, v.bg_stroke);
    painter.text(r.center(), Align2::center_center(), labels.text[i], font, v.fg_stroke.color);
  }
}

RawInput input_for(std::int64_t frame) {
  RawInput raw;
  raw.screen_rect = Rect::from_min_size({0.f, 0.f}, {1600.f, 960.f});
  const float x = static_cast<float>((frame * 37) % 1600), y = static_cast<float>((frame * 11) % 960);
  raw.events.push_back(ev::PointerMoved{{x, y}});
  return raw;
}

void BM_ToolkitFrame1000(benchmark::State& state) {
  const Labels labels;
  Context ctx(std::make_unique<ManualClock>());
  std::int64_t frame = 0;
  std::size_t shapes = 0;
  for (auto _ : state) {
    ctx.begin_frame(input_for(frame++));
    frame_ui(ctx, labels);
    FullOutput out = ctx.end_frame();
    shapes = out.shapes.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["shapes"] = static_cast<double>(shapes);
}
BENCHMARK(BM_ToolkitFrame1000)->Unit(benchmark::kMillisecond);

void BM_ToolkitFrame1000Tessellated(benchmark::State& state) {
  const Labels labels;
  Context ctx(std::make_unique<ManualClock>());
  std::int64_t frame = 0;
  std::size_t vertices = 0;
  for (auto _ : state) {
    ctx.begin_frame(input_for(frame++));
    frame_ui(ctx, labels);
    FullOutput out = ctx.end_frame();
    const auto prims = ctx.tessellate(out.shapes);
    vertices = 0;
    for (const auto& p : prims) vertices += p.mesh.vertices.size();
    benchmark::DoNotOptimize(prims);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_ToolkitFrame1000Tessellated)->Unit(benchmark::kMillisecond);

}  // namespace
