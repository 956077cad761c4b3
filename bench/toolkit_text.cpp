// Labels laid out by the real text backend: cold (each label shaped, its
// glyphs already in the atlas) and from the layout cache, with the
// fixed-advance stand-in as the reference. Figures are labels per second
// (the "labels" counter); the cold/cached ratio is what the cache buys.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vrell-libs/toolkit/paint/text.hpp"
#include "vrell-libs/toolkit/text/font_text.hpp"

namespace {

using namespace vrell::tk;

// The salt goes into each string, so batches with different salts share no text: salt 1 gives
// "Parameter 0 v1", salt 2 "Parameter 0 v2". Within a batch the index keeps the strings distinct.
std::vector<std::string> labels(int n, int salt) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("Parameter " + std::to_string(i) + " v" + std::to_string(salt));
  return out;
}

// Call it after the timed loop, when `state.iterations()` is final. `kIsRate` divides the total by
// the elapsed time: 50 iterations of 1000 labels in 2 s show as 25,000 per second.
void count(benchmark::State& state, int per_iteration) {
  state.counters["labels"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * per_iteration, benchmark::Counter::kIsRate);
}

void BM_TextLayoutCold(benchmark::State& state) {
  text::FontText t;
  t.begin_frame(1.f);
  int salt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh salt each iteration keeps the layout cache from answering with an earlier batch's
    // result. Building the strings is left out of the timing.
    const auto batch = labels(1000, ++salt);
    t.begin_frame(1.f);
    state.ResumeTiming();
    for (const auto& l : batch) benchmark::DoNotOptimize(t.layout({l, {12.f}}));
  }
  count(state, 1000);
}
BENCHMARK(BM_TextLayoutCold)->Unit(benchmark::kMillisecond);

void BM_TextLayoutCachedGalleys(benchmark::State& state) {
  text::FontText t;
  t.begin_frame(1.f);
  const auto batch = labels(1000, 0);
  // This untimed pass lays out each label once, so that the loop below repeats known texts from
  // its first iteration on.
  for (const auto& l : batch) t.layout({l, {12.f}});
  for (auto _ : state)
    for (const auto& l : batch) benchmark::DoNotOptimize(t.layout({l, {12.f}}));
  count(state, 1000);
}
BENCHMARK(BM_TextLayoutCachedGalleys)->Unit(benchmark::kMillisecond);

void BM_TextLayoutArabicCold(benchmark::State& state) {
  text::FontText t;
  text::ArabicFontInstaller inst;
  inst.update(t, true, {});
  t.begin_frame(1.f);
  int salt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> batch;
    ++salt;
    // Since `i` stays below 1000, the numbers differ within a batch, and a number from an earlier
    // batch can return only when the two salts differ by a multiple of 7919.
    for (int i = 0; i < 1000; ++i) batch.push_back("\u062D\u0641\u0638 (Ctrl+S) " + std::to_string(i * 7919 + salt));
    t.begin_frame(1.f);
    state.ResumeTiming();
    for (const auto& l : batch) benchmark::DoNotOptimize(t.layout({l, {12.f}}));
  }
  count(state, 1000);
}
BENCHMARK(BM_TextLayoutArabicCold)->Unit(benchmark::kMillisecond);

void BM_TextLayoutFixedAdvanceReference(benchmark::State& state) {
  FixedAdvanceText t;
  // These are the same strings as in the cached benchmark, so the two rates compare directly.
  const auto batch = labels(1000, 0);
  for (auto _ : state)
    for (const auto& l : batch) benchmark::DoNotOptimize(t.layout({l, {12.f}}));
  count(state, 1000);
}
BENCHMARK(BM_TextLayoutFixedAdvanceReference)->Unit(benchmark::kMillisecond);

}  // namespace
