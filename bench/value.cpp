// Copying values (the function interpreter copies one per operand per pixel),
// evaluating tone curves and sampling gradients.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/curve.hpp"
#include "core/value.hpp"

namespace {

using olv::Value;

// Copy-assigns 1024 copies of `v` per iteration.
void copy_values(benchmark::State& state, const Value& v) {
  // From the second iteration on, `dst` already holds copies of `v`, so the figure is mostly for
  // assigning over an equal value, not for constructing one.
  std::vector<Value> src(1024, v);
  std::vector<Value> dst(src.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < src.size(); ++i) dst[i] = src[i];
    benchmark::DoNotOptimize(dst.data());
    // Together with the line above, this makes the compiler treat the copies as read, so it cannot
    // drop them.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(src.size()));
}

void BM_ValueCopyFloat4(benchmark::State& state) { copy_values(state, Value::of_float4({1, 2, 3, 4})); }
BENCHMARK(BM_ValueCopyFloat4);

void BM_ValueCopyText(benchmark::State& state) {
  copy_values(state, Value::of_text("a parameter text longer than the small buffer"));
}
BENCHMARK(BM_ValueCopyText);

void BM_CurveEvaluate(benchmark::State& state) {
  olv::Curve c;
  // Nine points on the square curve, evenly spaced from 0 to 1: `i` = 4 gives (0.5, 0.25).
  for (int i = 0; i <= 8; ++i) {
    const float x = static_cast<float>(i) / 8.0f;
    c.points.push_back({x, x * x, std::nullopt, std::nullopt});
  }
  float x = 0.0f, sum = 0.0f;
  for (auto _ : state) {
    sum += c.evaluate(x);
    // The step is a power of two, so the sums are exact: `x` reaches 1.0 after 4096 steps, is
    // evaluated there too, and then restarts at 0.
    x += 1.0f / 4096.0f;
    if (x > 1.0f) x = 0.0f;
  }
  // Using the sum keeps the calls in the loop from being optimized away.
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CurveEvaluate);

void BM_GradientSample(benchmark::State& state) {
  olv::Gradient g = olv::Gradient::default_black_white();
  // Relies on the default gradient having at least one key.
  g.keys[0].midpoint = 0.3f;
  float t = 0.0f, sum = 0.0f;
  for (auto _ : state) {
    sum += g.sample(t)[0];
    t += 1.0f / 4096.0f;
    if (t > 1.0f) t = 0.0f;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GradientSample);

}  // namespace
