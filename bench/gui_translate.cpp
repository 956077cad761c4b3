// `tr` over every text of the translation table, once each: in Arabic one
// hash lookup per text, in English the argument back at once. The map is
// built before timing (it is built once per process, on first use).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gui/i18n/i18n.hpp"
#include "gui/i18n/translation_table.hpp"

namespace {

// The texts as a caller holds them: its own copies, not the table's.
const std::vector<std::string>& table_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (const auto& row : olv::gui::kTranslationTable) t.emplace_back(row.english);
    return t;
  }();
  return texts;
}

void run_lookups(benchmark::State& state, bool arabic) {
  const auto& texts = table_texts();
  olv::gui::init_translations();
  olv::gui::set_arabic_active(arabic);
  for (auto _ : state) {
    for (const std::string& t : texts) {
      std::string_view shown = olv::gui::tr(t);
      benchmark::DoNotOptimize(shown);
    }
  }
  olv::gui::set_arabic_active(false);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void BM_TrArabic400(benchmark::State& state) { run_lookups(state, true); }
void BM_TrEnglish400(benchmark::State& state) { run_lookups(state, false); }

}  // namespace

BENCHMARK(BM_TrArabic400);
BENCHMARK(BM_TrEnglish400);
