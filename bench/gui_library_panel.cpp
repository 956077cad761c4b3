// The Library panel drawn on the headless harness (recording its paint),
// 600 × 700 points, over a library of 5,000 entries: a frame with a query
// typed, a frame listing everything as icon tiles, and a frame whose query
// changes every time (the listing made again). The counters tell how often
// the category counts and the listing were made during the timed frames:
// 0 for the unchanged frames.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/library/library_panel.hpp"
#include "gui/shell/panels.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace {

namespace tk = vrell::tk;
using Kind = olv::LibraryEntryKind;

// Category and word both go by i % 6, so a word stays with one category: entries 0, 6, 12 and so
// on are all "Blur" under "Filters". The kind and the note follow 7 and 11 instead, so entry 77 is
// an operation that also has a note.
std::vector<olv::LibraryEntry> library_5000() {
  static const char* const kCategories[] = {"Filters", "Filters/Blurs", "Texture generators/Noises", "Function nodes",
                                            "Graph items", "PBR materials/Wood"};
  // The literal is split after \x89 because a hex escape takes every hex digit that follows, and
  // the "c" of "clat" would be read as part of it.
  static const char* const kWords[] = {"Blur", "Noise", "\xC3\x89" "clat Warp", "Levels", "Gradient Map", "Tile"};
  std::vector<olv::LibraryEntry> out;
  for (int i = 0; i < 5000; ++i) {
    Kind kind = i % 7 == 0 ? Kind{Kind::Operation{"add"}} : Kind{Kind::Node{"blur"}};
    std::optional<std::string> note;
    if (i % 11 == 0) note = "Not in Olvenic yet";
    out.push_back(olv::LibraryEntry::make("node_" + std::to_string(i), std::string(kWords[i % 6]) + " " + std::to_string(i),
                                          kCategories[i % 6], "", note, kind));
  }
  return out;
}

// Members are initialised in the order declared: app is built from session and state, and host
// from app, selected and selections, so host has to stay below them.
struct PanelRig {
  tk::testing::Harness h{{600.f, 700.f}};
  olv::Session session{olv::PackageDocument("p"), std::make_shared<olv::SbsLibrary>()};
  olv::gui::UiState state;
  olv::gui::AppShell app{session, state};
  std::optional<std::string> selected;
  olv::gui::EditorSelections selections;
  olv::gui::LibraryPanelHost host{.app = app, .selected_entry = selected, .selections = selections};
  // Null until the first frame() has run.
  olv::gui::LibraryPanelCache* cache = nullptr;

  PanelRig() {
    // This frame sets the cache pointer that the next line writes through. The second one draws
    // the 5,000 entries, so that work is done before a benchmark takes its starting counts.
    frame();
    cache->entries = library_5000();
    ++cache->generation;
    frame();
  }
  const tk::FullOutput& frame() {
    return h.step([this](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("lib"), tk::Rect::from_min_size({0.f, 0.f}, {600.f, 700.f}));
      olv::gui::library_panel(host, ui);
      cache = &olv::gui::library_panel_cache(ctx, session);
    });
  }
};

// Shapes and listed describe the last frame drawn. The other two are totals over the whole timed
// loop, not per frame: the run count now less the one passed in.
void report(benchmark::State& state, const PanelRig& rig, std::uint64_t counts0, std::uint64_t listings0) {
  state.counters["shapes"] = static_cast<double>(rig.h.output().shapes.size());
  state.counters["listed"] = static_cast<double>(rig.cache->listing.size());
  state.counters["counts_made"] = static_cast<double>(rig.cache->count_runs - counts0);
  state.counters["listings_made"] = static_cast<double>(rig.cache->listing_runs - listings0);
}

void BM_LibraryPanelQuery(benchmark::State& state) {
  PanelRig rig;
  rig.state.library_search = "blur";
  // Takes the new query's listing outside the timed loop, so the starting counts must be read
  // after it.
  rig.frame();
  const std::uint64_t counts0 = rig.cache->count_runs, listings0 = rig.cache->listing_runs;
  for (auto _ : state) benchmark::DoNotOptimize(rig.frame().shapes.size());
  report(state, rig, counts0, listings0);
}
BENCHMARK(BM_LibraryPanelQuery)->Unit(benchmark::kMillisecond);

void BM_LibraryPanelEverything(benchmark::State& state) {
  PanelRig rig;
  const std::uint64_t counts0 = rig.cache->count_runs, listings0 = rig.cache->listing_runs;
  for (auto _ : state) benchmark::DoNotOptimize(rig.frame().shapes.size());
  report(state, rig, counts0, listings0);
}
BENCHMARK(BM_LibraryPanelEverything)->Unit(benchmark::kMillisecond);

void BM_LibraryPanelQueryTyped(benchmark::State& state) {
  PanelRig rig;
  const std::uint64_t counts0 = rig.cache->count_runs, listings0 = rig.cache->listing_runs;
  bool flip = false;
  for (auto _ : state) {
    // The text alternates "blur 1", "blur", "blur 1", so no two timed frames in a row share a
    // query.
    rig.state.library_search = flip ? "blur" : "blur 1";
    flip = !flip;
    benchmark::DoNotOptimize(rig.frame().shapes.size());
  }
  report(state, rig, counts0, listings0);
}
BENCHMARK(BM_LibraryPanelQueryTyped)->Unit(benchmark::kMillisecond);

}  // namespace
