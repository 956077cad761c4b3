// The node search popup per keystroke: the filtering of the node catalogue
// for a query that just changed (the built-in catalogue, whose search texts
// are built once; and one of 1000 definitions for scale, whose search texts
// are built on every call, as for any catalogue but the built-in one), and
// a whole popup frame in which the query changes (filtering, the field and
// the result rows).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gui/graph/node_search.hpp"
#include "gui/style/theme.hpp"
#include "nodes/catalogue.hpp"
#include "vrell-libs/toolkit/core/clock.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace {

namespace tk = vrell::tk;

// What a user types, one keystroke at a time, and then clears.
constexpr std::array<const char*, 12> kKeystrokes{"b", "bl", "blu", "blur", "blur ", "blur f",
                                                  "blur fi", "n", "no", "nor", "norm", ""};

const std::vector<olv::NodeDefinition>& large_catalogue() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (int i = 0; i < 1000; ++i) {
      t.push_back("node_" + std::to_string(i));
      t.push_back("Node Kind " + std::to_string(i) + (i % 3 == 0 ? " Blur" : " Noise"));
      t.push_back(i % 2 == 0 ? "Filters/Blurs" : "Generators");
    }
    return t;
  }();
  static const std::vector<olv::NodeDefinition> c = [] {
    std::vector<olv::NodeDefinition> out;
    for (std::size_t i = 0; i < 1000; ++i) {
      olv::NodeDefinition d;
      d.id = texts[3 * i];
      d.label = texts[3 * i + 1];
      d.category = texts[3 * i + 2];
      d.outputs.push_back({"out", "Out", olv::PortKind::Gray});
      out.push_back(std::move(d));
    }
    return out;
  }();
  return c;
}

void run_filter(benchmark::State& state, std::span<const olv::NodeDefinition> catalogue) {
  std::vector<std::size_t> results;
  std::size_t k = 0, found = 0;
  for (auto _ : state) {
    olv::gui::node_search_results(catalogue, kKeystrokes[k], false, results);
    found += results.size();
    benchmark::DoNotOptimize(results.data());
    k = (k + 1) % kKeystrokes.size();
  }
  benchmark::DoNotOptimize(found);
}

void BM_NodeSearchKeystroke(benchmark::State& state) { run_filter(state, olv::node_catalogue()); }
BENCHMARK(BM_NodeSearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_NodeSearchKeystroke1000Uncached(benchmark::State& state) { run_filter(state, large_catalogue()); }
BENCHMARK(BM_NodeSearchKeystroke1000Uncached)->Unit(benchmark::kMicrosecond);

// A popup frame in which the query changed, as after a key press.
void BM_NodeSearchPopupKeystrokeFrame(benchmark::State& state) {
  tk::Context ctx(std::make_unique<tk::ManualClock>());
  apply_theme(ctx, olv::gui::Brightness::MediumDark, olv::gui::Accent::Cyan);
  olv::gui::NodeSearchState search;
  tk::FullOutput out;
  tk::RawInput raw;
  std::size_t k = 0;
  const auto one = [&] {
    raw.screen_rect = tk::Rect::from_min_size({0.f, 0.f}, {1600.f, 960.f});
    search.query = kKeystrokes[k];
    k = (k + 1) % kKeystrokes.size();
    ctx.begin_frame(raw, std::move(out));
    tk::Ui popup(ctx, tk::LayerId::background(), tk::Id::of("node-search"), tk::Rect{{100.f, 100.f}, {380.f, 500.f}});
    olv::gui::node_search_popup(popup, search);
    out = ctx.end_frame();
    benchmark::DoNotOptimize(out);
  };
  for (int i = 0; i < 24; ++i) one();
  for (auto _ : state) one();
}
BENCHMARK(BM_NodeSearchPopupKeystrokeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
