#pragma once
// Fixtures shared by the benchmarks: thread limits, the pixel-rate counter, a
// patterned test image and graph builders (those of the tests, and a typical
// per-pixel function).
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/function_graph.hpp"
#include "image/image.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace olv::bench {

using namespace olv::test;

// A limit of the worker threads to `threads`; none for 0 (all threads).
inline std::optional<tbb::global_control> thread_limit(std::int64_t threads) {
  if (threads == 0) return std::nullopt;
  return std::make_optional<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                 static_cast<std::size_t>(threads));
}

// The "MPix/s" counter of `pixels` per iteration.
inline void set_mpix(benchmark::State& state, double pixels) {
  state.counters["MPix/s"] =
      benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// A side × side image of a deterministic ramp pattern, opaque.
inline Image test_image(std::uint32_t side, bool color) {
  return Image::from_pixel_fn(side, side, color, [](std::uint32_t x, std::uint32_t y) {
    const float a = static_cast<float>((x * 7919u + y * 104729u) % 1024u) / 1023.f;
    return Rgba{a, 1.f - a, a * 0.5f, 1.f};
  });
}

// 20 nodes on "$pos": two getters and 18 arithmetic operations, as a pixel
// function would run.
inline FunctionGraph arithmetic20() {
  FunctionGraph g;
  add(g, 1, "get_float2", {}, Value::of_text("$pos"));
  add(g, 2, "swizzle1", {1}, Value::of_int(0));
  add(g, 3, "swizzle1", {1}, Value::of_int(1));
  constant(g, 4, 6.2831853f);
  add(g, 5, "mul", {2, 4});
  add(g, 6, "mul", {3, 4});
  add(g, 7, "sin", {5});
  add(g, 8, "cos", {6});
  add(g, 9, "mul", {7, 8});
  add(g, 10, "add", {9, 2});
  add(g, 11, "sub", {10, 3});
  add(g, 12, "abs", {11});
  constant(g, 13, 0.5f);
  add(g, 14, "mul", {12, 13});
  add(g, 15, "add", {14, 13});
  add(g, 16, "floor", {15});
  add(g, 17, "sub", {15, 16});
  add(g, 18, "max", {17, 9});
  add(g, 19, "min", {18, 13});
  add(g, 20, "lerp", {19, 15, 13});
  g.output = 20;
  return g;
}

}  // namespace olv::bench

namespace olv::bench {

// One row of the speed table: `ours` and `reference` run alternately in the
// same process, each iteration timing both; the counters give both means in
// milliseconds and their ratio (ours / reference, lower is better).
// `prepare`, when given, runs untimed before each iteration.
template <class Ours, class Reference, class Prepare = void (*)()>
void ratio_row(benchmark::State& state, Ours&& ours, Reference&& reference, Prepare&& prepare = [] {}) {
  using clock = std::chrono::steady_clock;
  double ours_s = 0.0, reference_s = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    const auto t0 = clock::now();
    ours();
    const auto t1 = clock::now();
    reference();
    const auto t2 = clock::now();
    ours_s += std::chrono::duration<double>(t1 - t0).count();
    reference_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * ours_s / n;
  state.counters["reference_ms"] = 1e3 * reference_s / n;
  state.counters["ratio"] = reference_s > 0.0 ? ours_s / reference_s : 0.0;
}

// Copies `bytes` from `from` to `to` in parallel, in 1 MiB chunks.
inline void parallel_copy(const char* from, char* to, std::size_t bytes) {
  constexpr std::size_t chunk = std::size_t{1} << 20;
  tbb::parallel_for(std::size_t{0}, (bytes + chunk - 1) / chunk, [&](std::size_t i) {
    const std::size_t at = i * chunk;
    std::memcpy(to + at, from + at, std::min(chunk, bytes - at));
  });
}

}  // namespace olv::bench
