// The library panel's entry filter over a library of 3000 entries, walked
// over the lowered texts the panel keeps (made once per library and
// language, as the panel makes them, outside the timed loop): a
// search that matches few entries, one that matches none, a search under
// the Arabic interface (labels translated before lowering), and a category
// without a search.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gui/i18n/i18n.hpp"
#include "gui/widgets/list_filters.hpp"

namespace {

std::vector<olv::LibraryEntry> library_3000() {
  static const char* const kCategories[] = {"Filters", "Filters/Blurs", "Generators/Noises", "Math", "Graph items"};
  static const char* const kWords[] = {"Blur", "Noise", "\xC3\x89" "clat Warp", "Levels", "Gradient Map", "Tile"};
  std::vector<olv::LibraryEntry> out;
  for (int i = 0; i < 3000; ++i) {
    olv::LibraryEntry e;
    e.id = "node_" + std::to_string(i);
    e.label = std::string(kWords[i % 6]) + " " + std::to_string(i);
    e.category = kCategories[i % 5];
    e.canvas = i % 7 == 0 ? olv::LibraryCanvas::Function : olv::LibraryCanvas::Material;
    if (i % 11 == 0) e.note = "Not in Olvenic yet";
    out.push_back(std::move(e));
  }
  return out;
}

void run_walk(benchmark::State& state, const olv::gui::LibraryFilter& filter) {
  const std::vector<olv::LibraryEntry> entries = library_3000();
  std::vector<std::string> labels(entries.size()), ids(entries.size()), keywords(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) olv::gui::lower_library_entry(entries[k], labels[k], ids[k], keywords[k]);
  const olv::gui::LoweredLibraryTexts lowered{labels, ids, keywords};
  std::size_t shown = 0;
  for (auto _ : state) {
    std::size_t n = 0;
    for (const olv::LibraryEntry& e : olv::gui::library_entries_visible(entries, lowered, filter)) {
      benchmark::DoNotOptimize(&e);
      ++n;
    }
    shown = n;
  }
  state.counters["shown"] = static_cast<double>(shown);
}

void BM_LibraryVisibleSearch(benchmark::State& state) {
  run_walk(state, {.show_other = false, .query = "blur 1", .canvas = olv::LibraryCanvas::Material});
}
BENCHMARK(BM_LibraryVisibleSearch)->Unit(benchmark::kMicrosecond);

void BM_LibraryVisibleSearchNoMatch(benchmark::State& state) { run_walk(state, {.query = "\xC3\xA9zz"}); }
BENCHMARK(BM_LibraryVisibleSearchNoMatch)->Unit(benchmark::kMicrosecond);

void BM_LibraryVisibleSearchArabic(benchmark::State& state) {
  olv::gui::set_interface_language("ar");
  run_walk(state, {.query = "zzz"});
  olv::gui::set_interface_language("en");
}
BENCHMARK(BM_LibraryVisibleSearchArabic)->Unit(benchmark::kMicrosecond);

void BM_LibraryVisibleCategory(benchmark::State& state) { run_walk(state, {.category = "Filters"}); }
BENCHMARK(BM_LibraryVisibleCategory)->Unit(benchmark::kMicrosecond);

}  // namespace
