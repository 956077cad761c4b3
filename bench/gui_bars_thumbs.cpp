// The shell's per-frame small rows and thumbnail lookups:
// - one headless frame holding only the engine statistics line, and the
//   same frame without it (the line's cost is the difference; budget 5 µs);
// - 1,000 node thumbnail lookups that all hit (budget 20 µs);
// - the per-frame upkeep of a cache of 10,000 node pictures, none old
//   enough to go.
#include <benchmark/benchmark.h>

#include <memory>

#include "eval/cook_cache.hpp"
#include "gui/shell/bars.hpp"
#include "gui/style/theme.hpp"
#include "gui/thumbs/thumbnails.hpp"
#include "vrell-libs/toolkit/core/clock.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace {

namespace tk = vrell::tk;

// Both variants build the same frame and the same bar, and only the statistics line depends on the
// flag. That is what lets the difference of the two timings be read as the cost of the line.
void stats_frames(benchmark::State& state, bool with_line) {
  tk::Context ctx(std::make_unique<tk::ManualClock>());
  apply_theme(ctx, olv::gui::Brightness::MediumDark, olv::gui::Accent::Cyan);
  olv::CookCache cache;
  olv::gui::StatsLineState line;
  const olv::gui::EngineStats stats{1024, 12.4f, &cache};
  tk::FullOutput out;
  tk::RawInput raw;
  raw.screen_rect = tk::Rect::from_min_size({0.f, 0.f}, {1600.f, 960.f});
  const auto one = [&] {
    // The previous frame's output is moved in and replaced by the result of end_frame, so it must
    // not be read between the two calls.
    ctx.begin_frame(raw, std::move(out));
    tk::Ui bar(ctx, tk::LayerId::background(), tk::Id::of("status"), tk::Rect{{8.f, 938.f}, {1592.f, 960.f}},
               tk::Layout::right_to_left());
    if (with_line) olv::gui::engine_stats_line(bar, stats, line, tk::Color32{150, 150, 160, 255});
    out = ctx.end_frame();
    benchmark::DoNotOptimize(out);
  };
  // Eight untimed frames come first, so that work done only in the first frames stays out of the
  // timing. The context and the line's state carry over into the timed ones.
  for (int i = 0; i < 8; ++i) one();
  for (auto _ : state) one();
}

void BM_StatusBarFrameWithStatsLine(benchmark::State& state) { stats_frames(state, true); }
void BM_StatusBarFrameWithoutStatsLine(benchmark::State& state) { stats_frames(state, false); }

void BM_NodeThumbnailHits1000(benchmark::State& state) {
  tk::Context ctx(std::make_unique<tk::ManualClock>());
  olv::gui::ThumbnailCaches caches;
  // The keys {k, 0} must equal those looked up in the timed loop, or the lookups would miss.
  for (std::uint64_t k = 0; k < 1000; ++k) caches.node_thumbnails.emplace(olv::gui::NodeThumbnailKey{k, 0},
                                                                          olv::gui::NodeThumbnail{{k + 1}, 0});
  // An empty image is enough, as each key is already cached.
  const olv::Image image;
  for (auto _ : state) {
    for (std::uint64_t k = 0; k < 1000; ++k)
      benchmark::DoNotOptimize(olv::gui::node_thumbnail(caches, ctx, {k, 0}, image));
  }
}

void BM_ThumbnailUpkeep10000(benchmark::State& state) {
  tk::Context ctx(std::make_unique<tk::ManualClock>());
  olv::gui::ThumbnailCaches caches;
  for (std::uint64_t k = 0; k < 10000; ++k)
    caches.node_thumbnails.emplace(olv::gui::NodeThumbnailKey{k, 7}, olv::gui::NodeThumbnail{{k + 1}, 0});
  std::int64_t n = 0;
  for (auto _ : state) {
    // Marks all entries as just used on every 100th iteration, so at most 100 upkeep calls pass
    // between two refreshes and no entry gets old enough to be dropped. The refresh writes to
    // 10,000 entries, hence the paused timer.
    if (++n % 100 == 0) {
      state.PauseTiming();
      for (auto& [key, entry] : caches.node_thumbnails) entry.last_used = caches.frame_number;
      state.ResumeTiming();
    }
    olv::gui::update_thumbnail_caches(caches, ctx);
  }
  // Reads 10000 as long as the upkeep has dropped nothing. A lower number means the timing covered
  // evictions too.
  state.counters["entries"] = static_cast<double>(caches.node_thumbnails.size());
}

BENCHMARK(BM_StatusBarFrameWithStatsLine);
BENCHMARK(BM_StatusBarFrameWithoutStatsLine);
BENCHMARK(BM_NodeThumbnailHits1000);
BENCHMARK(BM_ThumbnailUpkeep10000);

}  // namespace
