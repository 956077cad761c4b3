// The pixel processor cook: results per pixel, output modes and sizes,
// failures that leave no image, sampling the inputs, thread independence
// and cancellation; the programs kept from cook to cook.
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "nodes/atomic/cooks.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/function/interpreter.hpp"
#include "nodes/function/program_memo.hpp"
#include "nodes/function/values.hpp"
#include "nodes/tests/support.hpp"

namespace olv {

// How many programs, and instructions, a memo keeps.
struct ProgramMemoProbe {
  static std::size_t size(const ProgramMemo& m) {
    std::lock_guard lock(m.mutex_);
    return m.entries_.size();
  }
  static std::size_t instruction_count(const ProgramMemo& m) {
    std::lock_guard lock(m.mutex_);
    return m.instructions_;
  }
};

namespace processor_test {

using namespace olv::test;

CookContext processor(FunctionGraph g, Value color_mode, std::uint32_t w, std::uint32_t h) {
  CookContext c;
  c.parameters["function"] = Value::of_function(std::move(g));
  c.parameters["color_mode"] = std::move(color_mode);
  c.width = w;
  c.height = h;
  return c;
}

FunctionGraph pos_graph() { return FunctionGraph::from_variable("$pos", TypeCode::Float2); }

TEST(PixelProcessor, ResultKindsAndOutputModes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    FunctionGraph graph;
    Value mode;
    std::uint32_t x, y;
    std::vector<float> want;
  };
  const Case cases[] = {
      {"float colour", FunctionGraph::from_constant(Value::of_float(0.25f)), Value::of_bool(true),
       1, 1, {0.25f, 0.25f, 0.25f, 1.f}},
      {"float grey", FunctionGraph::from_constant(Value::of_float(0.25f)), Value::of_bool(false),
       1, 0, {0.25f}},
      {"pos (0,0)", pos_graph(), Value::of_int(1), 0, 0, {0.25f, 0.25f, 0.f, 1.f}},
      {"pos (1,0)", pos_graph(), Value::of_int(1), 1, 0, {0.75f, 0.25f, 0.f, 1.f}},
      {"float2 grey keeps x", FunctionGraph::from_constant(Value::of_float2({0.3f, 0.9f})),
       Value::of_int(0), 0, 1, {0.3f}},
      {"float3", FunctionGraph::from_constant(Value::of_float3({0.1f, 0.2f, 0.3f})),
       Value::of_float(nan), 1, 1, {0.1f, 0.2f, 0.3f, 1.f}},
      {"float4 whole", FunctionGraph::from_constant(Value::of_float4({0.1f, 0.2f, 0.3f, 0.4f})),
       Value::of_bool(true), 0, 1, {0.1f, 0.2f, 0.3f, 0.4f}},
      {"text mode is grey", FunctionGraph::from_constant(Value::of_float4({0.5f, 0.f, 0.f, 0.f})),
       Value::of_text("yes"), 0, 0, {0.5f}},
  };
  for (const Case& c : cases) {
    CookResult r = cook_processor(processor(c.graph, c.mode, 2, 2));
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    ASSERT_EQ(r->size(), 1u);
    const Image& img = r->front();
    EXPECT_EQ(img.width(), 2u);
    ASSERT_EQ(img.channels(), c.want.size()) << c.name;
    const float* px = img.data() + (c.x + 2 * c.y) * img.channels();
    for (std::size_t k = 0; k < c.want.size(); ++k) EXPECT_EQ(px[k], c.want[k]) << c.name << k;
  }
}

TEST(PixelProcessor, OutputSizeIsClamped) {
  const FunctionGraph g = FunctionGraph::from_constant(Value::of_float(1.f));
  CookResult r = cook_processor(processor(g, Value::of_bool(false), 0, 0));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->front().width(), 1u);
  EXPECT_EQ(r->front().height(), 1u);
  r = cook_processor(processor(g, Value::of_bool(false), 10000, 16));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->front().width(), 8192u);
  EXPECT_EQ(r->front().height(), 16u);
}

// while (i >= 1e9 is false) { i = i + 1 } with a negative limit never ends.
FunctionGraph endless_loop() { return counting_loop(Value::of_int(-1), 1e9f); }

TEST(PixelProcessor, FailuresLeaveNoImage) {
  CookContext no_function;
  no_function.parameters["function"] = Value::of_float(1.f);
  EXPECT_EQ(cook_processor(no_function).error(), "missing pixel function");
  EXPECT_EQ(cook_processor(CookContext{}).error(), "missing pixel function");

  EXPECT_EQ(cook_processor(processor(FunctionGraph::from_constant(Value::of_int(3)),
                                     Value::of_bool(true), 4, 4))
                .error(),
            "expected float, got int");
  EXPECT_EQ(cook_processor(processor(endless_loop(), Value::of_bool(true), 4, 4)).error(),
            "function exceeded its execution budget; check loop termination");

  FunctionGraph headless = FunctionGraph::from_constant(Value::of_float(1.f));
  headless.output = 99;
  EXPECT_EQ(cook_processor(processor(headless, Value::of_bool(true), 4, 4)).error(),
            "function has no result node");
}

// Only the failing row's pixels fail: the error still ends the whole cook.
TEST(PixelProcessor, OneFailingPixelFailsTheCook) {
  // pos.y > 0.9 ? float4 : float, typed float after its first branch.
  FunctionGraph g;
  add(g, 1, "get_float2", {}, Value::of_text("$pos"));
  add(g, 2, "swizzle1", {1}, Value::of_int(1));
  constant(g, 3, 0.9f);
  add(g, 4, "gt", {2, 3});
  add(g, 5, "const_float4", {}, Value::of_float4({1, 1, 1, 1}));
  constant(g, 6, 1.f);
  add(g, 7, "ifelse", {4, 6, 5});
  g.output = 7;
  CookResult r = cook_processor(processor(g, Value::of_bool(true), 8, 64));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "function returned float4, expected native type 256");
}

TEST(PixelProcessor, SamplesTheInputsAtPixelCentres) {
  FunctionGraph g;
  add(g, 1, "get_float2", {}, Value::of_text("$pos"));
  add(g, 2, "samplecol", {1}, Value::of_int2({0, 1}));
  g.output = 2;

  const Image colour = test::noise(7, 5, true, 11);
  CookContext c = processor(g, Value::of_bool(true), 7, 5);
  c.inputs.push_back(colour);
  CookResult r = cook_processor(c);
  ASSERT_TRUE(r) << r.error();
  for (std::size_t i = 0; i < colour.float_count(); ++i)
    EXPECT_NEAR(r->front().data()[i], colour.data()[i], 1e-6f) << i;

  const Image grey = test::noise(7, 5, false, 12);
  c.inputs[0] = grey;
  r = cook_processor(c);
  ASSERT_TRUE(r) << r.error();
  for (std::size_t i = 0; i < grey.pixel_count(); ++i) {
    const float* px = r->front().data() + 4 * i;
    EXPECT_NEAR(px[0], grey.data()[i], 1e-6f);
    EXPECT_NEAR(px[2], grey.data()[i], 1e-6f);
    EXPECT_EQ(px[3], 1.f);
  }
}

// Straight functions, and those choosing by position, run a block of a
// row's pixels at a time: every pixel,
// also those of a row's last, partial block, must be what a run of its own
// gives, in each output mode; a pixel the block cannot take fails the cook
// as its own run fails.
TEST(PixelProcessor, BlocksGiveEveryPixelItsOwnRun) {
  auto graph = [](const char* last, Value value) {
    FunctionGraph g;
    add(g, 1, "get_float2", {}, Value::of_text("$pos"));
    add(g, 2, "swizzle1", {1}, Value::of_int(0));
    add(g, 3, "sin", {2});
    add(g, 4, "vector2", {3, 2});
    add(g, 5, "mul", {4, 1});
    add(g, 6, last, {5}, std::move(value));
    g.output = 6;
    return g;
  };
  // A float2 chosen by position: one term left of x = 0.4, another right.
  FunctionGraph choice = graph("swizzle2", Value::of_int2({1, 0}));
  constant(choice, 7, 0.4f);
  add(choice, 8, "gt", {2, 7});
  add(choice, 9, "ifelse", {8, 6, 1});
  choice.output = 9;
  const FunctionGraph graphs[] = {
      graph("swizzle1", Value::of_int(1)), graph("swizzle2", Value::of_int2({1, 0})),
      graph("swizzle3", Value::of_int3({1, 0, 1})), graph("swizzle4", Value::of_int4({1, 0, 1, 1})),
      FunctionGraph::from_constant(Value::of_float3({0.1f, 0.2f, 0.3f})), choice};
  for (const FunctionGraph& g : graphs) {
    std::uint64_t nodes = 4096;
    auto program = compile_function_graph(g, 0, 0, nodes);
    ASSERT_TRUE(program);
    for (const bool colour : {false, true}) {
      CookResult r = cook_processor(processor(g, Value::of_bool(colour), 70, 3));
      ASSERT_TRUE(r) << r.error();
      const Image& img = r->front();
      for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 70; ++x) {
          FunctionContext ctx;
          ctx.kind = FunctionEvalKind::pixel;
          ctx.size = {70.f, 3.f};
          ctx.position = {(static_cast<float>(x) + 0.5f) / 70.f, (static_cast<float>(y) + 0.5f) / 3.f};
          FunctionMachine m;
          std::uint64_t budget = function_step_budget;
          auto v = run_function_program(*program, ctx, m, budget);
          ASSERT_TRUE(v);
          FloatLanes f;
          ASSERT_TRUE(try_float_lanes(*v, f));
          const int n = value_component_count(*v);
          const float want[4] = {f[0], n > 1 ? f[1] : f[0], n > 2 ? f[2] : n == 1 ? f[0] : 0.f,
                                 n > 3 ? f[3] : 1.f};
          const float* px = img.data() + (std::size_t{y} * 70 + x) * img.channels();
          for (std::uint32_t k = 0; k < img.channels(); ++k)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(px[k]), std::bit_cast<std::uint32_t>(want[k]))
                << x << "," << y << " component " << k;
        }
    }
  }

  // 1 / (x - x of the pixel at 66, 1): infinite at that pixel only.
  FunctionGraph g;
  add(g, 1, "get_float2", {}, Value::of_text("$pos"));
  add(g, 2, "swizzle1", {1}, Value::of_int(0));
  constant(g, 3, 66.5f / 70.f);
  add(g, 4, "sub", {2, 3});
  constant(g, 5, 1.f);
  add(g, 6, "div", {5, 4});
  g.output = 6;
  EXPECT_EQ(cook_processor(processor(g, Value::of_bool(false), 70, 3)).error(),
            "Division (6): operation produced a non-finite number");
}

// A function that keeps variables and draws random numbers: a machine reused
// across pixels must start every pixel afresh, whatever the thread count.
FunctionGraph stateful_graph() {
  FunctionGraph g;
  add(g, 1, "get_float2", {}, Value::of_text("$pos"));
  add(g, 2, "isdefined", {}, Value::of_text("seen"));
  add(g, 3, "const_float2", {}, Value::of_float2({1, 1}));
  add(g, 4, "rand", {3});
  add(g, 5, "add", {1, 4});
  add(g, 6, "const_float2", {}, Value::of_float2({-5, -5}));
  add(g, 7, "ifelse", {2, 6, 5});
  add(g, 8, "set", {7}, Value::of_text("seen"));
  g.output = 8;
  return g;
}

// Filtered samples of a colour and a grey input, offset past their edges,
// turned into Cartesian points: a straight program, run in blocks.
FunctionGraph sampling_graph() {
  FunctionGraph g;
  add(g, 1, "get_float2", {}, Value::of_text("$pos"));
  add(g, 2, "const_float2", {}, Value::of_float2({0.3f, -0.2f}));
  add(g, 3, "add", {1, 2});
  add(g, 4, "samplecol", {3}, Value::of_int2({0, 1}));
  add(g, 5, "samplelum", {1}, Value::of_int2({1, 1}));
  add(g, 6, "swizzle1", {4}, Value::of_int(1));
  constant(g, 7, 40.f);
  add(g, 8, "mul", {6, 7});
  add(g, 9, "cartesian", {5, 8});
  add(g, 10, "swizzle2", {4}, Value::of_int2({0, 3}));
  add(g, 11, "vector4", {9, 10});
  g.output = 11;
  return g;
}

TEST(PixelProcessor, SameImageWithOneOrManyThreads) {
  CookContext stateful = processor(stateful_graph(), Value::of_bool(true), 37, 53);
  stateful.function_setting = 1234;
  CookContext sampling = processor(sampling_graph(), Value::of_bool(true), 67, 41);
  sampling.inputs = {test::noise(13, 9, true, 5), test::noise(11, 7, false, 6)};
  for (const CookContext* c : {&stateful, &sampling}) {
    CookResult one, many;
    {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
      one = cook_processor(*c);
    }
    {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
      many = cook_processor(*c);
    }
    ASSERT_TRUE(one) << one.error();
    ASSERT_TRUE(many) << many.error();
    EXPECT_TRUE(test::same_pixels(one->front(), many->front()));
    // No pixel saw the variable set by an earlier pixel.
    if (c == &stateful) {
      for (std::size_t i = 0; i < one->front().pixel_count(); ++i) ASSERT_GE(one->front().data()[4 * i], 0.f) << i;
    }
  }
}

TEST(PixelProcessor, RaisedCancelFlagEndsTheCook) {
  std::atomic<bool> cancel{true};
  CookContext c = processor(endless_loop(), Value::of_bool(true), 64, 64);
  c.cancel = &cancel;
  EXPECT_EQ(cook_processor(c).error(), "cancelled");
  cancel = false;
  c.parameters["function"] = Value::of_function(pos_graph());
  EXPECT_TRUE(cook_processor(c));
}

// Counts to 5000 in a loop: about 65000 interpreter steps, within budget.
FunctionGraph slow_graph() { return counting_loop(Value::of_int(5000), 1e9f); }

// Uncancelled this cook would run for minutes; raised while it runs, the
// flag ends it within a row.
TEST(PixelProcessor, CancelStopsARunningCook) {
  std::atomic<bool> cancel{false};
  CookContext c = processor(slow_graph(), Value::of_bool(false), 64, 4096);
  c.cancel = &cancel;
  // Each pixel succeeds on its own.
  CookResult one = cook_processor(processor(slow_graph(), Value::of_bool(false), 1, 1));
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(one->front().data()[0], 5000.f);
  CookResult r;
  std::thread cook([&] { r = cook_processor(c); });
  cancel = true;
  cook.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cancelled");
}

TEST(PixelProcessor, CatalogueEntryCooksIt) {
  const NodeDefinition* def = node_definition("pixel_processor");
  ASSERT_NE(def, nullptr);
  CookContext c = processor(pos_graph(), Value::of_bool(true), 2, 2);
  CookResult r = cook_node(*def, c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->front().data()[4], 0.75f);
}

// Each cook after the first runs a kept program: every change to what the
// program was made from must show in the next cook's pixels.
TEST(PixelProcessor, KeptProgramsFollowWhatMadeThem) {
  const Value grey = Value::of_bool(false);
  auto pixel = [](const CookContext& c) {
    CookResult r = cook_processor(c);
    EXPECT_TRUE(r) << r.error();
    return r ? r->front().data()[0] : -1.0f;
  };

  // The graph, changed in place through its value: a copy made before the
  // change keeps (and cooks) the graph as it was.
  CookContext c = processor(FunctionGraph::from_constant(Value::of_float(0.25f)), grey, 2, 2);
  EXPECT_EQ(pixel(c), 0.25f);
  const Value before = c.parameters["function"];
  c.parameters["function"].as_function()->nodes[0].value = Value::of_float(0.5f);
  EXPECT_EQ(pixel(c), 0.5f);
  CookContext old = c;
  old.parameters["function"] = before;
  EXPECT_EQ(pixel(old), 0.25f);

  // The size and a variable, both folded into the program.
  CookContext size = processor(FunctionGraph::from_variable("$size", TypeCode::Float2), grey, 2, 2);
  EXPECT_EQ(pixel(size), 2.0f);
  size.width = 4;
  EXPECT_EQ(pixel(size), 4.0f);
  CookContext var = processor(FunctionGraph::from_variable("v", TypeCode::Float), grey, 2, 2);
  var.variables["v"] = Value::of_float(0.25f);
  EXPECT_EQ(pixel(var), 0.25f);
  var.variables["v"] = Value::of_float(0.75f);
  EXPECT_EQ(pixel(var), 0.75f);

  // The seed, through a random draw.
  FunctionGraph draw;
  const std::uint32_t one = draw.add_constant_node(Value::of_float(1.0f));
  const std::uint32_t one_ids[] = {one};
  draw.output = draw.add_node("rand", one_ids, std::nullopt);
  CookContext seeded = processor(draw, grey, 2, 2);
  seeded.function_setting = 1;
  const float first = pixel(seeded);
  seeded.function_setting = 2;
  EXPECT_NE(pixel(seeded), first);
  seeded.function_setting = 1;
  EXPECT_EQ(pixel(seeded), first);

  // However many graphs are cooked, the memo stays within its limits.
  for (int i = 0; i < 2 * static_cast<int>(ProgramMemo::kEntryLimit); ++i)
    EXPECT_EQ(pixel(processor(FunctionGraph::from_constant(Value::of_float(i / 256.0f)), grey, 1, 1)), i / 256.0f);
  EXPECT_LE(ProgramMemoProbe::size(pixel_program_memo()), ProgramMemo::kEntryLimit);
}

TEST(ProgramMemo, KeepsWithinItsLimitsDroppingTheLeastRecentlyUsed) {
  auto program = [](std::size_t n) {
    auto p = std::make_shared<FunctionProgram>();
    p->instructions.resize(n);
    return p;
  };
  ProgramMemo memo(2, 10);
  memo.keep(1, program(4));
  memo.keep(2, program(4));
  ASSERT_NE(memo.find(1), nullptr);  // now used after 2
  memo.keep(3, program(4));          // a third entry: 2 goes
  EXPECT_EQ(memo.find(2), nullptr);
  EXPECT_NE(memo.find(1), nullptr);
  EXPECT_NE(memo.find(3), nullptr);
  EXPECT_EQ(ProgramMemoProbe::instruction_count(memo), 8u);
  memo.keep(4, program(8));  // two entries at most, and 8 + 8 instructions are too many: both go
  EXPECT_EQ(ProgramMemoProbe::size(memo), 1u);
  EXPECT_EQ(ProgramMemoProbe::instruction_count(memo), 8u);
  memo.keep(5, program(11));  // larger than the whole limit: not kept, the others stay
  EXPECT_EQ(memo.find(5), nullptr);
  EXPECT_NE(memo.find(4), nullptr);
  memo.keep(4, program(2));  // the same key: replaced
  EXPECT_EQ(ProgramMemoProbe::size(memo), 1u);
  EXPECT_EQ(ProgramMemoProbe::instruction_count(memo), 2u);
  EXPECT_EQ(memo.find(4)->instructions.size(), 2u);

  // Called programs count with their callers.
  auto caller = program(1);
  caller->instructions[0].sub = std::make_unique<FunctionProgram>();
  caller->instructions[0].sub->instructions.resize(9);
  EXPECT_EQ(program_instruction_count(*caller), 10u);
  memo.keep(6, caller);  // 2 + 10 instructions are too many: 4 goes
  EXPECT_NE(memo.find(6), nullptr);
  EXPECT_EQ(memo.find(4), nullptr);
  EXPECT_EQ(ProgramMemoProbe::instruction_count(memo), 10u);
}

}  // namespace processor_test
}  // namespace olv
