#pragma once
// What the benchmarks of the library folder share: the side they cook at,
// the pieces their straight C++ loops are built from (the graphs' hash,
// lattice and seed offsets), the runner of such a loop, and a graph package
// of the folder read and cooked. OLVENIC_SBS_SOURCE comes from the build.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "eval/evaluator.hpp"
#include "formats/sbs/package_reader.hpp"

namespace olv {
// Each benchmark is one source file: these are internal to it like its own
// code, so the compiler inlines them into its loops as it would that code.
namespace {

constexpr std::uint32_t kSide = 2048;

// ---- The loops' pieces, written the plainest way. ----
//
// Compiled for AVX2, as the function interpreter's lane kernels are chosen
// at run time on such a machine (floor and square root become single
// instructions; the IEEE results are the same). The loops built from them
// are compiled the same way and are not run without AVX2.
#pragma GCC push_options
#pragma GCC target("avx2")

struct V2 {
  float x, y;
};
inline float fract(float x) { return x - std::floor(x); }
inline float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
inline float wrap(float c, float p) { return c - std::floor(c / p) * p; }

inline float hash(V2 c, V2 period, V2 seed) {
  const float x = wrap(c.x, period.x) + seed.x, y = wrap(c.y, period.y) + seed.y;
  float a = fract(x * 0.1031f), b = fract(y * 0.1031f), d3 = fract(x * 0.1031f);
  const float d = a * (b + 33.33f) + b * (d3 + 33.33f) + d3 * (a + 33.33f);
  a += d;
  b += d;
  d3 += d;
  return fract((a + b) * d3);
}

inline V2 hash2(V2 c, V2 period, V2 seed) {
  const float x = wrap(c.x, period.x) + seed.x, y = wrap(c.y, period.y) + seed.y;
  float a = fract(x * 0.1031f), b = fract(y * 0.1030f), d3 = fract(x * 0.0973f);
  const float d = a * (b + 33.33f) + b * (d3 + 33.33f) + d3 * (a + 33.33f);
  a += d;
  b += d;
  d3 += d;
  return {fract((a + b) * d3), fract((a + d3) * b)};
}

inline float value_noise(V2 p, V2 period, V2 seed) {
  const float ix = std::floor(p.x), iy = std::floor(p.y), fx = p.x - ix, fy = p.y - iy;
  const float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
  const float a = hash({ix, iy}, period, seed), b = hash({ix + 1, iy}, period, seed);
  const float c = hash({ix, iy + 1}, period, seed), d = hash({ix + 1, iy + 1}, period, seed);
  const float top = a + (b - a) * ux, bottom = c + (d - c) * ux;
  return top + (bottom - top) * uy;
}

inline float gradient_noise(V2 p, V2 period, V2 seed) {
  const float ix = std::floor(p.x), iy = std::floor(p.y), fx = p.x - ix, fy = p.y - iy;
  const float ux = fx * fx * fx * (fx * (fx * 6 - 15) + 10), uy = fy * fy * fy * (fy * (fy * 6 - 15) + 10);
  auto corner = [&](float ox, float oy) {
    const float angle = hash({ix + ox, iy + oy}, period, seed) * 6.2831855f;
    return std::cos(angle) * (fx - ox) + std::sin(angle) * (fy - oy);
  };
  const float a = corner(0, 0), b = corner(1, 0), c = corner(0, 1), d = corner(1, 1);
  const float top = a + (b - a) * ux, bottom = c + (d - c) * ux;
  return top + (bottom - top) * uy;
}

// The graphs' default seed as the lattice offset of stream k (the value
// processor's two draws of the seed-0 stream do not matter to the cost).
constexpr V2 kSeed{421, 87};
inline V2 seed_k(int k) { return {kSeed.x + 157.0f * k, kSeed.y + 311.0f * k}; }

// `fn` of every pixel centre of a kSide² image, in [0, 1]², rows on all cores.
template <class F>
void BM_Loop(benchmark::State& state, F fn) {
  std::vector<float> out(std::size_t{kSide} * kSide);
  for (auto _ : state) {
    tbb::parallel_for(std::uint32_t{0}, kSide, [&](std::uint32_t y) {
      float* row = out.data() + std::size_t{y} * kSide;
      const float v = (float(y) + 0.5f) / kSide;
      for (std::uint32_t x = 0; x < kSide; ++x) row[x] = fn({(float(x) + 0.5f) / kSide, v});
    });
    benchmark::DoNotOptimize(out.data());
  }
}

#pragma GCC pop_options

// ---- The graphs. ----

// The package <library folder>/<folder>/<name>.sbs with its first graph set
// to kSide²; nothing when it cannot be read.
inline std::optional<PackageDocument> read_library_graph(std::string_view folder, const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(OLVENIC_SBS_SOURCE) / folder / (name + ".sbs");
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  auto read = read_sbs_package(s.str(), path.string(), {});
  if (!read) return std::nullopt;
  PackageDocument doc = std::move(read->document);
  const auto log2 = static_cast<std::int32_t>(std::bit_width(kSide) - 1);
  doc.graphs.front().size = {log2, log2};
  return doc;
}

// One cook of the document's first graph from a fresh cache; a node's error
// ends the benchmark with it.
inline void cook(benchmark::State& state, const PackageDocument& doc) {
  CookCache cache;
  const GraphEvaluation e = evaluate_graph(doc, 0, EvalContext{}, cache);
  for (const auto& [id, r] : e.nodes)
    if (r.error) state.SkipWithError(r.error->c_str());
  benchmark::DoNotOptimize(e);
}

// The graph of <folder>/<name>.sbs, a fresh cook cache each time. The
// package is read on the benchmark's first run: the reader's tables are not
// there yet while the benchmarks are registered.
inline void BM_Graph(benchmark::State& state, std::string_view folder, const std::string& name) {
  const std::optional<PackageDocument> doc = read_library_graph(folder, name);
  if (!doc) {
    state.SkipWithError(("cannot read " + name).c_str());
    return;
  }
  for (auto _ : state) cook(state, *doc);
}

}  // namespace
}  // namespace olv
