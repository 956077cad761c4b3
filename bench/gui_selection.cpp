// The canvases' rubber-band selection over 10,000 nodes laid out in a
// 100 x 100 grid: a marquee over a quarter of them into an empty
// selection, and the same with shift held while every other node is
// selected already (the membership test dominates there).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gui/widgets/selection.hpp"

namespace {

namespace tk = vrell::tk;
using olv::gui::MarqueeItem;

constexpr int kSide = 100;

std::vector<MarqueeItem<std::uint64_t>> grid_items() {
  std::vector<MarqueeItem<std::uint64_t>> items;
  items.reserve(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float fx = static_cast<float>(x) * 150.f, fy = static_cast<float>(y) * 90.f;
      items.push_back({static_cast<std::uint64_t>(y * kSide + x + 1), {fx, fy, fx + 120.f, fy + 60.f}});
    }
  return items;
}

void BM_MarqueeSelect(benchmark::State& state) {
  const std::vector<MarqueeItem<std::uint64_t>> items = grid_items();
  const bool add = state.range(0) != 0;
  std::vector<std::uint64_t> start;
  if (add)
    for (std::uint64_t id = 1; id <= kSide * kSide; id += 2) start.push_back(id);
  const tk::Modifiers mods = add ? tk::Modifiers::with_shift() : tk::Modifiers{};
  std::vector<std::uint64_t> selection;
  for (auto _ : state) {
    selection = start;
    olv::gui::marquee_select<std::uint64_t>(selection, items, mods, {-10.f, -10.f}, {7500.f, 4500.f});
    benchmark::DoNotOptimize(selection.data());
  }
  state.counters["selected"] = static_cast<double>(selection.size());
  state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_MarqueeSelect)->ArgName("shift_half_selected")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
