// Pixel processor and FX-map cooks: a 20-node per-pixel function at 1024²
// with one thread and with all threads (ns per pixel), the same on one thread
// next to a pixel-by-pixel run of the function, a function of weighted terms
// nested inside one another next to the same terms side by side, a function
// choosing between two terms by position next to the same terms added, an
// FX-map of 10000 iterations of 32-pixel quads at 1024², and one quad
// covering a 4096² image.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "core/function_graph.hpp"
#include "core/pattern_graph.hpp"
#include "nodes/atomic/cooks.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/function/interpreter.hpp"
#include "nodes/fxmap/fx_map.hpp"
#include "bench/support.hpp"

namespace olv {
namespace {

using namespace bench;

// The two operations the library's materials and noises spend most of their
// pixel processors' time in, at 1024² on one thread and on all threads:
//   BM_PixelProcessorSamples   eight filtered samples of a 1024² input, of
//                              colour (argument 1) or grey (0), at offsets
//                              of the position, summed
//   BM_PixelProcessorCartesian eight Cartesian points of angles of the
//                              position, as a gradient noise turns its hashed
//                              angles into directions, summed
FunctionGraph samples8() {
  FunctionGraph g;
  add(g, 1, "get_float2", {}, Value::of_text("$pos"));
  std::uint32_t sum = 0;
  for (std::uint32_t k = 0; k < 8; ++k) {
    const std::uint32_t id = 10 + 4 * k;
    add(g, id, "const_float2", {}, Value::of_float2({0.003f * static_cast<float>(k), -0.002f * static_cast<float>(k)}));
    add(g, id + 1, "add", {1, id});
    add(g, id + 2, "samplecol", {id + 1}, Value::of_int2({0, 1}));
    if (sum != 0) add(g, id + 3, "add", {sum, id + 2});
    sum = sum != 0 ? id + 3 : id + 2;
  }
  g.output = sum;
  return g;
}

FunctionGraph cartesian8() {
  FunctionGraph g;
  add(g, 1, "get_float2", {}, Value::of_text("$pos"));
  add(g, 2, "swizzle1", {1}, Value::of_int(0));
  add(g, 3, "swizzle1", {1}, Value::of_int(1));
  std::uint32_t sum = 0;
  for (std::uint32_t k = 0; k < 8; ++k) {
    const std::uint32_t id = 10 + 4 * k;
    constant(g, id, 6.2831853f * static_cast<float>(k + 1));
    add(g, id + 1, "mul", {2, id});
    add(g, id + 2, "cartesian", {3, id + 1});
    if (sum != 0) add(g, id + 3, "add", {sum, id + 2});
    sum = sum != 0 ? id + 3 : id + 2;
  }
  g.output = sum;
  return g;
}

// Arguments: thread count (0 = all), and for the samples the input's kind.
void processor_row(benchmark::State& state, FunctionGraph graph, std::optional<Image> input, bool color = true) {
  const auto limit = thread_limit(state.range(0));
  CookContext c;
  c.inputs.push_back(std::move(input));
  c.parameters["function"] = Value::of_function(std::move(graph));
  c.parameters["color_mode"] = Value::of_bool(color);
  c.width = 1024;
  c.height = 1024;
  for (auto _ : state) {
    CookResult r = cook_processor(c);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  set_mpix(state, 1024.0 * 1024.0);
}
// A grey processor of twenty arithmetic steps at 1024². Argument: thread
// count (0 = all).
void BM_PixelProcessor1024(benchmark::State& state) {
  processor_row(state, arithmetic20(), std::nullopt, false);
  state.counters["s/pixel"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 1024.0 * 1024.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PixelProcessor1024)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PixelProcessorSamples(benchmark::State& state) {
  processor_row(state, samples8(), test_image(1024, state.range(1) != 0));
}
BENCHMARK(BM_PixelProcessorSamples)
    ->Args({1, 1})->Args({1, 0})->Args({0, 1})->Args({0, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PixelProcessorCartesian(benchmark::State& state) { processor_row(state, cartesian8(), std::nullopt); }
BENCHMARK(BM_PixelProcessorCartesian)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Row "pixel processor, the 20-node function, 1 thread": the cook against
// the same function run pixel by pixel by the interpreter (what the cook did
// before it ran blocks of pixels), both on one thread at 1024².
void BM_Row_PixelProcessor20OneThread(benchmark::State& state) {
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
  CookContext c;
  c.parameters["function"] = Value::of_function(arithmetic20());
  c.parameters["color_mode"] = Value::of_bool(false);
  c.width = 1024;
  c.height = 1024;
  std::uint64_t nodes = 4096;
  const FunctionProgram program = *compile_function_graph(arithmetic20(), 0, 0, nodes);
  std::vector<float> out(std::size_t{1024} * 1024);
  ratio_row(
      state,
      [&] {
        CookResult r = cook_processor(c);
        if (!r) state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
      },
      [&] {
        FunctionMachine machine;
        FunctionContext fctx;
        fctx.size = {1024.f, 1024.f};
        fctx.kind = FunctionEvalKind::pixel;
        for (std::uint32_t y = 0; y < 1024; ++y) {
          fctx.position[1] = (static_cast<float>(y) + 0.5f) / 1024.f;
          for (std::uint32_t x = 0; x < 1024; ++x) {
            machine.variables.clear();
            fctx.position[0] = (static_cast<float>(x) + 0.5f) / 1024.f;
            std::uint64_t budget = function_step_budget;
            auto r = run_function_program(program, fctx, machine, budget);
            out[std::size_t{y} * 1024 + x] = r ? *r->as_float() : 0.f;
          }
        }
        benchmark::DoNotOptimize(out.data());
      });
  state.counters["ns/pixel"] = state.counters["ours_ms"].value * 1e6 / (1024.0 * 1024.0);
}
BENCHMARK(BM_Row_PixelProcessor20OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// A user's pixel processor at 512², all threads, whose weights are inputs:
// two terms of the position, each picked with an if-else on its weight
// (if w == 0 then 0 else w * term), the second weighted term inside the
// first (nested: a * (term1 + b * term2)) against the two side by side
// (a * term1 + b * term2). Arguments: the weights a and b.
FunctionGraph weighted_terms(bool nested) {
  FunctionGraph g;
  add(g, 1, "get_float2", {}, Value::of_text("$pos"));
  add(g, 2, "swizzle1", {1}, Value::of_int(0));
  add(g, 3, "swizzle1", {1}, Value::of_int(1));
  add(g, 4, "get_float1", {}, Value::of_text("a"));
  add(g, 5, "get_float1", {}, Value::of_text("b"));
  constant(g, 6, 0.f);
  constant(g, 7, 37.f);
  add(g, 8, "mul", {2, 7});
  add(g, 9, "sin", {8});
  add(g, 10, "mul", {9, 3});  // term 1
  add(g, 11, "mul", {3, 7});
  add(g, 12, "cos", {11});
  add(g, 13, "mul", {12, 2});  // term 2
  auto weighted = [&](std::uint32_t id, std::uint32_t w, std::uint32_t term) {
    add(g, id, "eq", {w, 6});
    add(g, id + 1, "mul", {w, term});
    add(g, id + 2, "ifelse", {id, 6, id + 1});
    return id + 2;
  };
  const std::uint32_t second = weighted(20, 5, 13);
  if (nested) {
    add(g, 30, "add", {10, second});
    add(g, 31, "add", {weighted(40, 4, 30), 2});
  } else {
    add(g, 30, "add", {weighted(40, 4, 10), second});
    add(g, 31, "add", {30, 2});
  }
  g.output = 31;
  return g;
}
void BM_Row_PixelProcessorNestedVsFlatWeighted(benchmark::State& state) {
  auto context = [&](bool nested) {
    CookContext c;
    c.parameters["function"] = Value::of_function(weighted_terms(nested));
    c.parameters["color_mode"] = Value::of_bool(false);
    c.variables["a"] = Value::of_float(static_cast<float>(state.range(0)));
    c.variables["b"] = Value::of_float(static_cast<float>(state.range(1)));
    c.width = 512;
    c.height = 512;
    return c;
  };
  const CookContext nested = context(true), flat = context(false);
  auto cook = [&](const CookContext& c) {
    CookResult r = cook_processor(c);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  };
  ratio_row(state, [&] { cook(nested); }, [&] { cook(flat); });
}
BENCHMARK(BM_Row_PixelProcessorNestedVsFlatWeighted)
    ->ArgNames({"a", "b"})->Args({0, 1})->Args({1, 0})->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A user's pixel processor at 512², all threads, that draws one term of
// the position left of the middle and another right of it
// (if $pos.x > 0.5 then term1 else term2), against the same function
// without the choice (term1 + term2): the ratio is what choosing by
// position costs over plain arithmetic.
FunctionGraph split_terms(bool choose) {
  FunctionGraph g;
  add(g, 1, "get_float2", {}, Value::of_text("$pos"));
  add(g, 2, "swizzle1", {1}, Value::of_int(0));
  add(g, 3, "swizzle1", {1}, Value::of_int(1));
  constant(g, 4, 37.f);
  constant(g, 5, 0.5f);
  add(g, 6, "mul", {2, 4});
  add(g, 7, "sin", {6});
  add(g, 8, "mul", {7, 3});  // term 1
  add(g, 9, "mul", {3, 4});
  add(g, 10, "cos", {9});
  add(g, 11, "mul", {10, 2});  // term 2
  add(g, 12, "gt", {2, 5});
  if (choose) add(g, 13, "ifelse", {12, 8, 11});
  else add(g, 13, "add", {8, 11});
  g.output = 13;
  return g;
}
void BM_Row_PixelProcessorIfElseOnPosition(benchmark::State& state) {
  auto context = [&](bool choose) {
    CookContext c;
    c.parameters["function"] = Value::of_function(split_terms(choose));
    c.parameters["color_mode"] = Value::of_bool(false);
    c.width = 512;
    c.height = 512;
    return c;
  };
  const CookContext choosing = context(true), plain = context(false);
  auto cook = [&](const CookContext& c) {
    CookResult r = cook_processor(c);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  };
  ratio_row(state, [&] { cook(choosing); }, [&] { cook(plain); });
}
BENCHMARK(BM_Row_PixelProcessorIfElseOnPosition)->Unit(benchmark::kMillisecond)->UseRealTime();

// Iterate 10000 × a Quadrant of 32 px (at 1024²) placed by a random offset.
void BM_FxMapIteratedQuads(benchmark::State& state) {
  FunctionGraph offset;
  add(offset, 1, "const_float2", {}, Value::of_float2({1.0f, 1.0f}));
  add(offset, 2, "rand", {1});
  add(offset, 3, "const_float2", {}, Value::of_float2({0.5f, 0.5f}));
  add(offset, 4, "sub", {2, 3});
  offset.output = 4;
  PatternGraph g;
  g.nodes.push_back(pattern_node(1, PatternNodeKind::Addnode, {std::nullopt, 2},
                                 {{"numberadded", Value::of_int(10000)}}));
  g.nodes.push_back(pattern_node(
      2, PatternNodeKind::Paramset, {},
      {{"patterntype", Value::of_int(5)},
       {"patternsize", Value::of_float2({32.0f / 1024.0f, 32.0f / 1024.0f})},
       {"branchoffset", Value::of_function(offset)},
       {"opacity", Value::of_float(0.1f)}}));
  g.root = 1;
  CookContext c;
  c.parameters["pattern"] = Value::of_pattern_graph(std::move(g));
  c.parameters["opacity"] = Value::of_float(1.0f);
  c.width = 1024;
  c.height = 1024;
  for (auto _ : state) {
    CookResult r = cook_fx_map(c);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FxMapIteratedQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

// One Bell covering the whole 4096² image (argument: colour output).
void BM_FxMapFullImageQuad4096(benchmark::State& state) {
  CookContext c;
  c.parameters["pattern"] = Value::of_pattern_graph(PatternGraph::single(PatternNodeKind::Paramset));
  c.parameters["color_mode"] = Value::of_bool(state.range(0) != 0);
  c.parameters["opacity"] = Value::of_float(1.0f);
  c.width = 4096;
  c.height = 4096;
  PatternInstance quad;
  quad.kind = 5;
  for (auto _ : state) {
    auto r = draw_pattern_instances(c, {quad});
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["s/pixel"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 4096.0 * 4096.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FxMapFullImageQuad4096)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace olv
