// Whole-graph evaluation of a 50-node material graph (FX-maps and pixel
// processors feeding chains of blur, levels and blend, normals at the ends)
// at 1024² and 2048²: cold (empty cook cache) and warm (everything cached),
// next to one memory copy of all the bytes the graph's outputs hold, the
// floor below which no cold evaluation can go.
#include <benchmark/benchmark.h>

#include <cstring>
#include <set>
#include <vector>

#include "core/function_graph.hpp"
#include "core/package.hpp"
#include "core/pattern_graph.hpp"
#include "bench/support.hpp"
#include "eval/evaluator.hpp"

namespace olv {
namespace {

using namespace bench;

void wire(Graph& g, NodeId from, NodeId to, std::string_view port) {
  (void)g.connect(from, "output", to, port);
}

// A ring pattern from the position: fract(length($pos - 0.5) * k).
FunctionGraph rings(float k) {
  FunctionGraph f;
  const std::uint32_t pos = f.add_node("get_float2", {}, Value::of_text("$pos"));
  const std::uint32_t half = f.add_constant_node(Value::of_float2({0.5f, 0.5f}));
  const std::uint32_t d = f.add_node("sub", std::vector<std::uint32_t>{pos, half}, std::nullopt);
  const std::uint32_t d2 = f.add_node("dot", std::vector<std::uint32_t>{d, d}, std::nullopt);
  const std::uint32_t len = f.add_node("sqrt", std::vector<std::uint32_t>{d2}, std::nullopt);
  const std::uint32_t kk = f.add_constant_node(Value::of_float(k));
  const std::uint32_t m = f.add_node("mul", std::vector<std::uint32_t>{len, kk}, std::nullopt);
  const std::uint32_t fl = f.add_node("floor", std::vector<std::uint32_t>{m}, std::nullopt);
  f.output = f.add_node("sub", std::vector<std::uint32_t>{m, fl}, std::nullopt);
  return f;
}

// 4 sources, 4 branches of 3 × (blur, levels, blend with the next branch),
// a normal and an output per branch, a final blend and its output: 50 nodes.
PackageDocument material_package(std::int32_t log2) {
  PackageDocument p("bench");
  Graph g("material");
  g.size = {log2, log2};
  std::vector<NodeId> heads;
  for (int i = 0; i < 2; ++i) {
    PatternGraph pattern = PatternGraph::single(PatternNodeKind::Paramset);
    heads.push_back(add(g, "fx_map", {{"pattern", Value::of_pattern_graph(std::move(pattern))},
                                      {"opacity", Value::of_float(0.5f + 0.25f * i)}}));
  }
  for (int i = 0; i < 2; ++i)
    heads.push_back(add(g, "pixel_processor", {{"function", Value::of_function(rings(4.0f + 3.0f * i))},
                                               {"color_mode", Value::of_bool(false)}}));
  for (int step = 0; step < 3; ++step) {
    std::vector<NodeId> levelled;
    for (std::size_t b = 0; b < heads.size(); ++b) {
      const NodeId blur = add(g, "blur", {{"intensity", Value::of_float(1.0f + step)}});
      wire(g, heads[b], blur, "input");
      const NodeId levels = add(g, "levels", {{"in_high", Value::of_float4({0.8f, 0.8f, 0.8f, 1})}});
      wire(g, blur, levels, "input");
      levelled.push_back(levels);
    }
    for (std::size_t b = 0; b < heads.size(); ++b) {
      const NodeId blend = add(g, "blend", {{"opacity", Value::of_float(0.5f)},
                                            {"mode", Value::of_enum(static_cast<std::uint32_t>(b % 3))}});
      wire(g, levelled[b], blend, "foreground");
      wire(g, levelled[(b + 1) % heads.size()], blend, "background");
      heads[b] = blend;
    }
  }
  for (std::size_t b = 0; b < heads.size(); ++b) {
    const NodeId normal = add(g, "normal");
    wire(g, heads[b], normal, "input");
    const NodeId out = add(g, "output", {{"identifier", Value::of_text("n" + std::to_string(b))}});
    wire(g, normal, out, "input");
  }
  const NodeId last = add(g, "blend");
  wire(g, heads[0], last, "foreground");
  wire(g, heads[2], last, "background");
  wire(g, last, add(g, "output", {{"identifier", Value::of_text("height")}}), "input");
  p.graphs.push_back(std::move(g));
  return p;
}

// Bytes of all distinct output buffers of an evaluation.
std::size_t written_bytes(const GraphEvaluation& e) {
  std::set<const float*> seen;
  std::size_t bytes = 0;
  for (const auto& [id, r] : e.nodes)
    for (const NodeOutput& o : *r.outputs)
      if (const Image* image = std::get_if<Image>(&o))
        if (seen.insert(image->data()).second) bytes += image->float_count() * sizeof(float);
  return bytes;
}

void check(benchmark::State& state, const GraphEvaluation& e) {
  for (const auto& [id, r] : e.nodes)
    if (r.error) state.SkipWithError(r.error->c_str());
  if (e.nodes.size() != 50) state.SkipWithError("graph did not evaluate whole");
}

void BM_EvalGraphCold(benchmark::State& state) {
  const PackageDocument p = material_package(static_cast<std::int32_t>(state.range(0)));
  const EvalContext ctx;
  std::size_t bytes = 0;
  for (auto _ : state) {
    CookCache cache;
    GraphEvaluation e = evaluate_graph(p, 0, ctx, cache);
    check(state, e);
    bytes = written_bytes(e);
    benchmark::DoNotOptimize(e);
  }
  state.counters["MiB_written"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_EvalGraphCold)->Arg(10)->Arg(11)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EvalGraphWarm(benchmark::State& state) {
  const PackageDocument p = material_package(static_cast<std::int32_t>(state.range(0)));
  const EvalContext ctx;
  // The session's budget: the outputs fit it at 2048² too, as the cache
  // counts the buffers output nodes pass on once.
  CookCache cache;
  check(state, evaluate_graph(p, 0, ctx, cache));
  std::size_t cooked = 0;
  for (auto _ : state) {
    GraphEvaluation e = evaluate_graph(p, 0, ctx, cache);
    for (const auto& [id, r] : e.nodes) cooked += r.from_cache ? 0 : 1;
    benchmark::DoNotOptimize(e);
  }
  // A warm pass cooks nothing.
  if (cooked != 0) state.SkipWithError("a warm pass cooked nodes again");
  state.counters["MiB_cached"] = static_cast<double>(cache.total_size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_EvalGraphWarm)->Arg(10)->Arg(11)->Unit(benchmark::kMillisecond)->UseRealTime();

// One memcpy of as many bytes as a cold evaluation writes.
void BM_CopyAllWrittenBytes(benchmark::State& state) {
  const PackageDocument p = material_package(static_cast<std::int32_t>(state.range(0)));
  CookCache cache;
  const std::size_t bytes = written_bytes(evaluate_graph(p, 0, EvalContext{}, cache));
  std::vector<char> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CopyAllWrittenBytes)->Arg(10)->Arg(11)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace olv
