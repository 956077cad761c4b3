// One headless frame of the shell's shared widgets at the window's start
// size: 200 labelled numeric rows (label, value field and track) and 200
// glyph buttons in rows, with the pointer moving somewhere else each frame.
// The figure is the time per frame (the budget is 1 ms).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

#include "gui/style/theme.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/core/clock.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace {

namespace tk = vrell::tk;

constexpr int kRows = 200;
constexpr int kButtons = 200;

void BM_SharedWidgetsFrame(benchmark::State& state) {
  tk::Context ctx(std::make_unique<tk::ManualClock>());
  std::array<std::string, kRows> labels;
  std::array<std::string, kButtons> hovers;
  for (int i = 0; i < kRows; ++i) labels[i] = "Value " + std::to_string(i);
  for (int i = 0; i < kButtons; ++i) hovers[i] = "Tool " + std::to_string(i);
  std::array<float, kRows> values{};
  for (int i = 0; i < kRows; ++i) values[i] = static_cast<float>(i % 60);
  olv::ExposedParameter param;
  param.step = 0.5f;
  param.clamp = true;
  std::int64_t frame = 0;
  tk::FullOutput out;
  tk::RawInput raw;
  apply_theme(ctx, olv::gui::Brightness::MediumDark, olv::gui::Accent::Cyan);
  const auto one = [&] {
    raw.screen_rect = tk::Rect::from_min_size({0.f, 0.f}, {1600.f, 960.f});
    const float x = static_cast<float>((frame * 37) % 1600), y = static_cast<float>((frame * 11) % 960);
    ++frame;
    raw.events.push_back(tk::ev::PointerMoved{{x, y}});
    ctx.begin_frame(raw, std::move(out));
    // Rows in eight columns of 25, buttons in a block to their right.
    for (int col = 0; col < 8; ++col) {
      tk::Ui column(ctx, tk::LayerId::background(), tk::Id::of("rows").with(static_cast<std::uint64_t>(col)),
                    tk::Rect{{col * 160.f, 0.f}, {col * 160.f + 150.f, 960.f}});
      for (int i = col * 25; i < (col + 1) * 25; ++i)
        olv::gui::drag_value_row(column, labels[i], values[i], 2, 0.f, 60.f, (i % 2) ? &param : nullptr);
    }
    tk::Ui block(ctx, tk::LayerId::background(), tk::Id::of("buttons"), tk::Rect{{1290.f, 0.f}, {1600.f, 960.f}},
                 tk::Layout::left_to_right().with_main_wrap(true));
    for (int i = 0; i < kButtons; ++i) olv::gui::icon_button(block, "\xEE\x82\x8A", hovers[i], 22.f, i % 7 == 0);
    out = ctx.end_frame();
    benchmark::DoNotOptimize(out);
  };
  for (int i = 0; i < 8; ++i) one();
  for (auto _ : state) one();
  state.counters["shapes"] = static_cast<double>(out.shapes.size());
}
BENCHMARK(BM_SharedWidgetsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
