#include <bit>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "function_test_graphs.hpp"
#include "nodes/tests/support.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/function/arith.hpp"
#include "nodes/function/block.hpp"
#include "nodes/function/block_kernels.hpp"
#include "nodes/function/fold.hpp"
#include "nodes/function/interpreter.hpp"
#include "nodes/function/values.hpp"
#include "core/sanitizers.hpp"

namespace olv {
namespace function_program_test {

using namespace test;

std::expected<FunctionProgram, std::string> compile(const FunctionGraph& g,
                                                    std::uint64_t budget = 4096) {
  return compile_function_graph(g, 0, 0, budget);
}

struct Runner {
  ValueMap vars;
  FunctionContext ctx;
  FunctionMachine machine;
  std::uint64_t budget = function_step_budget;

  std::expected<Value, std::string> operator()(const FunctionGraph& g) {
    auto p = compile(g);
    if (!p) return std::unexpected("compile: " + p.error());
    ctx.variables = &vars;
    budget = function_step_budget;
    return run_function_program(*p, ctx, machine, budget);
  }
  std::uint64_t used() const { return function_step_budget - budget; }
};

TEST(FunctionTyping, ShapeErrors) {
  FunctionGraph empty;
  EXPECT_TRUE(function_graph::topological_order(empty)->empty());
  empty.output = 1;
  EXPECT_EQ(function_graph::topological_order(empty).error(),
            "function result references a missing node");

  FunctionGraph big = chain(4097);
  EXPECT_EQ(function_graph::topological_order(big).error(), "function exceeds the 4096-node limit");

  FunctionGraph dup;
  constant(dup, 5, 1);
  constant(dup, 5, 2);
  EXPECT_EQ(function_graph::topological_order(dup).error(), "duplicate function node ids");

  FunctionGraph extra;  // an unreachable add with three inputs
  constant(extra, 1, 1);
  add(extra, 2, "add", {1, 1, 1});
  extra.output = 1;
  EXPECT_EQ(function_graph::topological_order(extra).error(), "add has too many inputs");

  FunctionGraph cyc;
  add(cyc, 1, "neg", {2});
  add(cyc, 2, "neg", {1});
  EXPECT_EQ(function_graph::topological_order(cyc).error(), "function cycle at node 1");

  FunctionGraph unknown;
  add(unknown, 1, "Add", {});
  EXPECT_EQ(function_graph::topological_order(unknown).error(), "unknown function `Add`");

  FunctionGraph inst;
  add(inst, 1, "add", {}).instance = GraphInstance{};
  EXPECT_EQ(function_graph::topological_order(inst).error(),
            "graph references require the instance operation");

  FunctionGraph dangling;
  add(dangling, 1, "neg", {9});
  EXPECT_EQ(function_graph::topological_order(dangling).error(), "missing function node 9");
}

TEST(FunctionTyping, NodeTypes) {
  FunctionGraph g;
  add(g, 1, "add", {Slot{}, Slot{}});
  add(g, 2, "add", {Slot{}, Slot{}}, Value::of_int2({1, 2}));
  add(g, 3, "add", {Slot{}, Slot{}}, Value::of_int2({1, 2})).type_code = 256;
  add(g, 4, "const_float3").type_code = 16;
  add(g, 5, "neg", {2});
  add(g, 6, "ifelse", {Slot{}, 2, Slot{}});
  add(g, 7, "add", {}, Value::of_curve({}));
  add(g, 8, "neg", {7});
  auto types = function_graph::topological_order(g);
  ASSERT_TRUE(types) << types.error();
  const std::map<std::uint32_t, std::uint32_t> want = {
      {1, 256}, {2, 32}, {3, 256}, {4, 16}, {5, 32}, {6, 32}, {7, 0}, {8, 0}};
  EXPECT_EQ(*types, want);
}

TEST(FunctionTyping, SparseIdsTypeAsDenseOnes) {
  // Ids far apart are found without a table by id; the types are the same.
  for (std::uint32_t base : {0u, 4000000000u}) {
    FunctionGraph g;
    constant(g, base + 3, 1);
    add(g, base + 9, "neg", {base + 3});
    add(g, base + 1, "neg", {base + 9});
    g.output = base + 1;
    auto types = function_graph::topological_order(g);
    ASSERT_TRUE(types) << types.error();
    EXPECT_EQ(*types, (std::map<std::uint32_t, std::uint32_t>{{base + 1, 256}, {base + 3, 256}, {base + 9, 256}}));
    add(g, base + 2, "neg", {base + 2000000});
    EXPECT_EQ(function_graph::topological_order(g).error(), "missing function node " + std::to_string(base + 2000000));
  }
}

TEST(FunctionTyping, LabelsOutputAndIssues) {
  FunctionNode inst;
  inst.op = "instance";
  inst.instance = GraphInstance{};
  inst.instance->graph = "lib/noise/perlin";
  EXPECT_EQ(function_node::label(inst), "perlin");
  inst.instance->cached_label = "Perlin";
  EXPECT_EQ(function_node::label(inst), "Perlin");
  FunctionNode plain;
  plain.op = "mulscalar";
  EXPECT_EQ(function_node::label(plain), "Scalar multiplication");
  EXPECT_EQ(function_node::input_names(plain), (std::vector<std::string>{"a", "scalar"}));
  plain.op = "weird";
  EXPECT_EQ(function_node::label(plain), "weird");

  FunctionGraph g;
  add(g, 1, "passthrough", {Slot{}});
  g.output = 1;
  EXPECT_EQ(function_graph::output_node(g), nullptr);
  EXPECT_EQ(function_graph::collect_issues(g), std::vector<std::string>{"No output node defined"});

  FunctionGraph sources;  // add fed by two muls without inputs
  add(sources, 1, "mul", {Slot{}, Slot{}});
  add(sources, 2, "mul", {Slot{}, Slot{}});
  add(sources, 3, "add", {1, 2});
  sources.output = 3;
  EXPECT_EQ(function_graph::collect_issues(sources),
            std::vector<std::string>{"Output node has no connected value source"});
  constant(sources, 4, 1.f);
  sources.nodes[0].inputs = {4, 4};
  EXPECT_TRUE(function_graph::collect_issues(sources).empty());
  sources.nodes[1].missing = std::vector<std::string>{"x"};
  EXPECT_EQ(function_graph::collect_issues(sources),
            std::vector<std::string>{"Missing function operation `mul`"});
}

TEST(FunctionCompile, LimitsAndErrors) {
  std::uint64_t budget = 4096;
  EXPECT_TRUE(compile_function_graph(chain(4096), 0, 0, budget));
  EXPECT_EQ(budget, 0u);
  EXPECT_EQ(compile(chain(4097)).error(), "function exceeds the 8-level or 4096-node execution limit");
  EXPECT_EQ(compile(chain(2), 1).error(), "function exceeds the 8-level or 4096-node execution limit");
  budget = 4096;
  EXPECT_EQ(compile_function_graph(chain(1), 0, 9, budget).error(),
            "function exceeds the 8-level or 4096-node execution limit");

  FunctionGraph g;
  constant(g, 1, 1);
  add(g, 3, "add", {1, Slot{}});
  g.output = 3;
  EXPECT_EQ(compile(g).error(), "Add (3) requires connected inputs: a, b");
  g.nodes[1].inputs = {1};
  EXPECT_EQ(compile(g).error(), "Add (3) requires connected inputs: a, b");

  FunctionGraph dot;
  constant(dot, 1, 1);
  add(dot, 2, "passthrough", {1});
  dot.output = 2;
  EXPECT_EQ(compile(dot).error(), "function has no result node");
  dot.output = 7;
  EXPECT_EQ(compile(dot).error(), "function has no result node");

  FunctionGraph dup;  // duplicates are found even off the result's path
  constant(dup, 1, 1);
  constant(dup, 5, 1);
  constant(dup, 5, 1);
  dup.output = 1;
  EXPECT_EQ(compile(dup).error(), "duplicate function node 5");

  FunctionGraph cyc;
  add(cyc, 1, "neg", {2});
  add(cyc, 2, "neg", {1});
  add(cyc, 3, "neg", {1});
  cyc.output = 3;
  EXPECT_EQ(compile(cyc).error(), "function cycle at node 1");

  FunctionGraph unknown;
  constant(unknown, 1, 1);
  add(unknown, 2, "frobnicate", {});  // unreachable: ignored
  unknown.output = 1;
  EXPECT_TRUE(compile(unknown));
  unknown.output = 2;
  unknown.nodes[1].op = "add";
  unknown.nodes[1].inputs = {1, 1};
  unknown.nodes[0].op = "frobnicate";
  EXPECT_EQ(compile(unknown).error(), "unknown function `frobnicate`");
  unknown.nodes[0].missing = std::vector<std::string>{};
  EXPECT_EQ(compile(unknown).error(), "Missing function operation `frobnicate`");
}

TEST(FunctionCompile, SharedNodesCompileOnceAndCacheability) {
  FunctionGraph g;
  constant(g, 1, 2);
  add(g, 2, "neg", {1});
  add(g, 3, "add", {2, 2});
  add(g, 4, "rand", {3});
  add(g, 5, "mul", {4, 2});
  g.output = 5;
  auto p = compile(g);
  ASSERT_TRUE(p) << p.error();
  ASSERT_EQ(p->instructions.size(), 5u);
  const auto& ins = p->instructions;
  EXPECT_EQ(ins[p->result].id, 5u);
  EXPECT_EQ(ins[2].operands, (std::vector<std::uint32_t>{1, 1}));
  EXPECT_EQ(ins[4].operands, (std::vector<std::uint32_t>{3, 1}));
  EXPECT_TRUE(ins[2].cacheable);
  EXPECT_FALSE(ins[3].cacheable);  // rand
  EXPECT_FALSE(ins[4].cacheable);  // depends on rand
  for (std::size_t i = 0; i < ins.size(); ++i)
    for (std::uint32_t o : ins[i].operands) EXPECT_LT(o, i);

  FunctionGraph one;
  constant(one, 9, 1);
  one.output = 9;
  auto single = compile(one);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->instructions.size(), 1u);
  EXPECT_EQ(single->result, 0u);
  FunctionGraph getter;
  add(getter, 1, "get_float1");
  getter.output = 1;
  auto gp = compile(getter);
  EXPECT_EQ(*gp->instructions[0].value->as_text(), "");
  // Nothing sets a variable during the run: the getter is read once.
  EXPECT_TRUE(gp->instructions[0].cacheable);
  // A graph with a set node reads its getters each time.
  add(getter, 2, "set");
  auto with_set = compile(getter);
  ASSERT_TRUE(with_set);
  EXPECT_FALSE(with_set->instructions[0].cacheable);
}

TEST(FunctionInterpreter, StepCostsAndBudget) {
  FunctionGraph one;
  constant(one, 1, 1.f);
  one.output = 1;
  Runner run;
  ASSERT_TRUE(run(one));
  EXPECT_EQ(run.used(), 2u);
  auto p = compile(one);
  std::uint64_t budget = 1;
  EXPECT_EQ(run_function_program(*p, run.ctx, run.machine, budget).error(),
            "function exceeded its execution budget; check loop termination");
  EXPECT_EQ(budget, 0u);

  FunctionGraph sum;
  constant(sum, 1, 1.f);
  constant(sum, 2, 2.f);
  add(sum, 3, "add", {1, 2});
  sum.output = 3;
  auto r = run(sum);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r->as_float(), 3.f);
  EXPECT_EQ(run.used(), 6u);

  // A cacheable node used twice: the second use costs one step.
  FunctionGraph shared;
  constant(shared, 1, 1.f);
  add(shared, 2, "neg", {1});
  add(shared, 3, "add", {2, 2});
  shared.output = 3;
  r = run(shared);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r->as_float(), -2.f);
  EXPECT_EQ(run.used(), 2u + 2u + 2u + 1u);

  // The longest chain a program may hold runs on the explicit stacks.
  r = run(chain(4096));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r->as_float(), -1.f);
  EXPECT_EQ(run.used(), 2u * 4096u);
}

// What one run leaves behind, for comparing two ways of running a program.
std::string outcome(const FunctionProgram& p, const FunctionContext& ctx, FunctionMachine& machine,
                    std::uint64_t budget, bool with_variables = true) {
  machine.variables.clear();
  auto r = run_function_program(p, ctx, machine, budget);
  std::string s = r ? std::string(r->kind_name()) : "error " + r.error();
  if (r) {
    FloatLanes f;
    IntLanes i;
    if (try_float_lanes(*r, f))
      for (float x : f) s += ' ' + std::to_string(std::bit_cast<std::uint32_t>(x));
    else if (try_int_lanes(*r, i))
      for (std::int32_t x : i) s += ' ' + std::to_string(x);
  }
  s += " left " + std::to_string(budget) + " random " + std::to_string(machine.random_state);
  for (std::size_t k = 0; with_variables && k < machine.variables.size(); ++k)
    s += " " + std::string(machine.variables.name(k)) + "=" +
         std::string(machine.variables.value(k).kind_name());
  return s;
}

// Programs without control operations follow a plan laid out by the
// compiler; the plan must agree with the work-stack loop at every budget:
// same value, same error at the same step, same budget left, same random
// draws and variables.
TEST(FunctionInterpreter, StraightRunsMatchTheWorkStack) {
  std::vector<std::pair<const char*, FunctionGraph>> graphs;
  {  // shared nodes that depend on $pos are evaluated once per use
    FunctionGraph g;
    add(g, 1, "get_float2", {}, Value::of_text("$pos"));
    add(g, 2, "swizzle1", {1}, Value::of_int(0));
    add(g, 3, "swizzle1", {1}, Value::of_int(1));
    constant(g, 4, 0.5f);
    add(g, 5, "mul", {2, 4});
    add(g, 6, "add", {5, 3});
    add(g, 7, "max", {6, 4});
    add(g, 8, "lerp", {7, 6, 5});
    add(g, 9, "vector2", {8, 7});
    g.output = 9;
    graphs.emplace_back("pos", std::move(g));
  }
  {  // cached constants, random draws and a variable written then read
    FunctionGraph g;
    constant(g, 1, 2.f);
    add(g, 2, "neg", {1});
    add(g, 3, "rand", {1});
    add(g, 4, "set", {3}, Value::of_text("r"));
    add(g, 5, "get_float1", {}, Value::of_text("r"));
    add(g, 6, "add", {4, 2});
    add(g, 7, "add", {6, 5});
    add(g, 8, "mul", {7, 2});
    g.output = 8;
    graphs.emplace_back("rand", std::move(g));
  }
  {  // an operation that fails part way through
    FunctionGraph g;
    iconstant(g, 1, 2147483647);
    iconstant(g, 2, 1);
    add(g, 3, "sub", {1, 2});
    add(g, 4, "add", {3, 2});
    add(g, 5, "add", {4, 2});
    g.output = 5;
    graphs.emplace_back("overflow", std::move(g));
  }
  {  // a result of the wrong type
    FunctionGraph g;
    iconstant(g, 1, 3);
    add(g, 2, "neg", {1}).type_code = 256;
    g.output = 2;
    graphs.emplace_back("type", std::move(g));
  }
  ValueMap vars;
  FunctionContext ctx;
  ctx.variables = &vars;
  ctx.kind = FunctionEvalKind::pixel;
  ctx.position = {0.25f, 0.75f};
  for (const auto& [name, g] : graphs) {
    auto planned = compile(g);
    auto plain = compile(g);
    ASSERT_TRUE(planned && plain) << name;
    ASSERT_FALSE(planned->straight.empty()) << name;
    plain->straight.clear();
    FunctionMachine a, b;
    std::uint64_t full = function_step_budget;
    ASSERT_EQ(outcome(*planned, ctx, a, full), outcome(*plain, ctx, b, full)) << name;
    std::uint64_t left = full;
    (void)run_function_program(*plain, ctx, b, left);
    for (std::uint64_t budget = 0; budget <= full - left + 1; ++budget)
      EXPECT_EQ(outcome(*planned, ctx, a, budget), outcome(*plain, ctx, b, budget))
          << name << " with budget " << budget;
  }

  // Control operations and function instances keep the work stack.
  auto loop = compile(counting_loop(std::nullopt, 3.f));
  ASSERT_TRUE(loop);
  EXPECT_TRUE(loop->straight.empty());
}

// Straight programs also run a block of positions at a time, on columns. A
// block that answers must give every position the bits of its own run; a
// block that cannot (a failure or a non-finite number at some position, an
// operation the columns leave alone) says so, and the positions then run one
// by one.
TEST(FunctionInterpreter, BlockRunsMatchSingleRuns) {
  struct Case {
    const char* name;
    FunctionGraph graph;
    bool answered;  // false: the block leaves the positions to single runs
    bool fails = false;  // and some of those fail
  };
  std::vector<Case> cases;
  auto pos = [](FunctionGraph& g) { add(g, 1, "get_float2", {}, Value::of_text("$pos")); };
  {  // rings: vector arithmetic, dot, sqrt, floor, constants shared by lanes
    FunctionGraph g;
    pos(g);
    add(g, 2, "const_float2", {}, Value::of_float2({0.5f, 0.5f}));
    add(g, 3, "sub", {1, 2});
    add(g, 4, "dot", {3, 3});
    add(g, 5, "sqrt", {4});
    constant(g, 6, 7.f);
    add(g, 7, "mul", {5, 6});
    add(g, 8, "floor", {7});
    add(g, 9, "sub", {7, 8});
    g.output = 9;
    cases.push_back({"rings", std::move(g), true});
  }
  {  // floor and ceil of negative and positive values, and of -0.25
     // (whose ceiling is -0): eight lanes at a time in the wide kernels;
     // a division by the column is finite everywhere (no position is 0.5)
    FunctionGraph g;
    pos(g);
    add(g, 2, "const_float2", {}, Value::of_float2({0.5f, 0.5f}));
    add(g, 3, "sub", {1, 2});
    constant(g, 4, 16.f);
    add(g, 5, "mulscalar", {3, 4});
    add(g, 6, "floor", {5});
    add(g, 7, "ceil", {5});
    add(g, 8, "vector4", {6, 7});
    // A number the same at every position on the left of a column (read
    // by the kernels as a number), and a scalar column scaling a vector.
    add(g, 9, "swizzle1", {5}, Value::of_int(0));
    add(g, 10, "div", {4, 9});
    add(g, 11, "sub", {4, 9});
    add(g, 12, "add", {10, 11});
    add(g, 13, "mulscalar", {8, 12});
    g.output = 13;
    cases.push_back({"rounding", std::move(g), true});
  }
  {  // swizzles, vector building, mulscalar, lerp by a scalar, atan2,
     // cartesian, a context variable, a kept user variable, random draws
    FunctionGraph g;
    pos(g);
    add(g, 2, "swizzle1", {1}, Value::of_int(1));
    add(g, 3, "swizzle2", {1}, Value::of_int2({1, 0}));
    add(g, 4, "vector3", {3, 2});
    add(g, 5, "get_float1", {}, Value::of_text("k"));
    add(g, 6, "mulscalar", {4, 5});
    add(g, 7, "atan2", {3});
    add(g, 8, "cartesian", {2, 7});
    add(g, 9, "const_float2", {}, Value::of_float2({2.f, 3.f}));
    add(g, 10, "rand", {9});
    add(g, 11, "set", {10}, Value::of_text("r"));
    add(g, 12, "rand", {8});
    add(g, 13, "lerp", {12, 11, 2});
    add(g, 14, "get_float2", {}, Value::of_text("r"));
    add(g, 15, "sub", {13, 14});
    add(g, 16, "sin", {15});
    add(g, 17, "vector4", {16, 15});
    add(g, 18, "swizzle3", {6}, Value::of_int3({2, 0, 1}));
    add(g, 19, "dot", {17, 17});
    add(g, 20, "vector4", {18, 19});
    add(g, 21, "passthrough", {20});
    add(g, 22, "abs", {21});
    g.output = 22;
    cases.push_back({"vectors", std::move(g), true});
  }
  {  // samples of an image, bilinear and nearest
    FunctionGraph g;
    pos(g);
    add(g, 2, "samplecol", {1}, Value::of_int2({0, 1}));
    add(g, 3, "samplelum", {1}, Value::of_int2({0, 0}));
    add(g, 4, "mulscalar", {2, 3});
    add(g, 5, "samplelum", {1}, Value::of_int2({3, 0}));  // no such image: zero
    add(g, 6, "mulscalar", {4, 5});
    g.output = 6;
    cases.push_back({"samples", std::move(g), true});
  }
  {  // filtered samples of a grey image, one channel and four, at
     // positions from a pixel outside one edge to one outside the other
    FunctionGraph g;
    pos(g);
    constant(g, 2, 1.25f);
    add(g, 3, "mulscalar", {1, 2});
    add(g, 4, "const_float2", {}, Value::of_float2({0.1f, 0.3f}));
    add(g, 5, "sub", {3, 4});
    add(g, 6, "samplecol", {5}, Value::of_int2({2, 1}));
    add(g, 7, "samplelum", {5}, Value::of_int2({2, 1}));
    add(g, 8, "samplelum", {5}, Value::of_int2({0, 1}));  // red of a colour image
    add(g, 9, "mul", {7, 8});
    add(g, 10, "mulscalar", {6, 9});
    g.output = 10;
    cases.push_back({"grey samples and edges", std::move(g), true});
  }
  {  // Cartesian coordinates of small angles, of angles past the cheap
     // range reduction (thousands of radians) and of negative ones
    FunctionGraph g;
    pos(g);
    add(g, 2, "swizzle1", {1}, Value::of_int(0));
    add(g, 3, "swizzle1", {1}, Value::of_int(1));
    constant(g, 4, 0.5f);
    add(g, 5, "sub", {2, 4});
    constant(g, 6, 4000.f);
    add(g, 7, "mul", {5, 6});
    add(g, 8, "cartesian", {3, 7});
    constant(g, 9, 1e-4f);
    add(g, 10, "mul", {5, 9});
    add(g, 11, "cartesian", {2, 10});
    add(g, 12, "vector4", {8, 11});
    g.output = 12;
    cases.push_back({"cartesian angles", std::move(g), true});
  }
  {  // a swizzle of a sampled NaN
    FunctionGraph g;
    pos(g);
    add(g, 2, "samplecol", {1}, Value::of_int2({1, 0}));
    add(g, 3, "swizzle1", {2}, Value::of_int(2));
    g.output = 3;
    cases.push_back({"NaN sample", std::move(g), false, true});
  }
  {  // the floor of a sampled NaN: an operation that keeps numbers finite,
     // on an operand not known to be
    FunctionGraph g;
    pos(g);
    add(g, 2, "samplecol", {1}, Value::of_int2({1, 0}));
    add(g, 3, "floor", {2});
    g.output = 3;
    cases.push_back({"floor of a NaN sample", std::move(g), false, true});
  }
  {  // the same value at every position, as the result
    FunctionGraph g;
    constant(g, 1, 2.f);
    add(g, 2, "exp", {1});
    g.output = 2;
    cases.push_back({"uniform", std::move(g), true});
  }
  {  // 1 / (x - x of lane 5): infinite at one position
    FunctionGraph g;
    pos(g);
    add(g, 2, "swizzle1", {1}, Value::of_int(0));
    constant(g, 3, 5.5f / 64.f);
    add(g, 4, "sub", {2, 3});
    constant(g, 5, 1.f);
    add(g, 6, "div", {5, 4});
    g.output = 6;
    cases.push_back({"division by zero", std::move(g), false, true});
  }
  {  // log of negative numbers at half of the positions
    FunctionGraph g;
    pos(g);
    add(g, 2, "const_float2", {}, Value::of_float2({0.5f, 0.5f}));
    add(g, 3, "sub", {1, 2});
    add(g, 4, "log", {3});
    g.output = 4;
    cases.push_back({"log", std::move(g), false, true});
  }
  {  // a comparison as the result: a boolean, which a block does not give
    FunctionGraph g;
    pos(g);
    add(g, 2, "swizzle1", {1}, Value::of_int(0));
    constant(g, 3, 0.5f);
    add(g, 4, "gt", {2, 3});
    g.output = 4;
    cases.push_back({"comparison", std::move(g), false});
  }
  {  // a failure shared by every position
    FunctionGraph g;
    pos(g);
    add(g, 2, "swizzle1", {1}, Value::of_int(0));
    iconstant(g, 3, 2147483647);
    add(g, 4, "add", {3, 3});
    add(g, 5, "tofloat", {4});
    add(g, 6, "add", {2, 5});
    g.output = 6;
    cases.push_back({"shared failure", std::move(g), false, true});
  }
  {  // a result of the wrong type, from columns
    FunctionGraph g;
    pos(g);
    add(g, 2, "neg", {1}).type_code = TypeCode::Float;
    g.output = 2;
    cases.push_back({"result type", std::move(g), false, true});
  }
  {  // a swizzle index outside its input
    FunctionGraph g;
    pos(g);
    add(g, 2, "swizzle1", {1}, Value::of_int(2));
    g.output = 2;
    cases.push_back({"swizzle range", std::move(g), false, true});
  }

  {  // a number filled in for an operand after the columns of a value
     // read for the last time are free again; the next block of the same
     // machine must find the number there too
    FunctionGraph g;
    pos(g);
    add(g, 2, "add", {1, 1});
    add(g, 3, "dot", {2, 2});
    add(g, 4, "swizzle1", {1}, Value::of_int(0));
    constant(g, 5, 0.25f);
    add(g, 6, "lerp", {3, 4, 5});
    g.output = 6;
    cases.push_back({"number after freed columns", std::move(g), true});
  }
  {  // a chain longer than a block's columns: each value's columns are
     // free again once it is read
    FunctionGraph g;
    pos(g);
    for (std::uint32_t id = 2; id <= 1100; ++id) add(g, id, "neg", {id - 1});
    g.output = 1100;
    cases.push_back({"long chain", std::move(g), true});
  }
  const std::vector<std::optional<Image>> images{
      test::noise(5, 4, true, 3),
      Image::from_pixel_fn(4, 1, true, [](std::uint32_t x, std::uint32_t) {
        return Rgba{0.f, 0.f, x == 2 ? std::numeric_limits<float>::quiet_NaN() : 1.f, 1.f};
      }),
      test::noise(3, 5, false, 9)};
  ValueMap vars{{"k", Value::of_float(1.5f)}, {"$randomseed", Value::of_int(77)}};
  FunctionContext ctx;
  ctx.images = images;
  ctx.variables = &vars;
  ctx.kind = FunctionEvalKind::pixel;
  ctx.size = {64.f, 64.f};
  float xs[function_block_lanes], ys[function_block_lanes];
  for (std::size_t i = 0; i < function_block_lanes; ++i) {
    xs[i] = (static_cast<float>(i) + 0.5f) / 64.f;
    ys[i] = 0.3f + static_cast<float>(i % 7) * 0.1f;
  }
  // The same positions in the other order, for a second block of the same
  // machine, which makes the first block's passes again.
  float rxs[function_block_lanes], rys[function_block_lanes];
  for (std::size_t i = 0; i < function_block_lanes; ++i) {
    rxs[i] = xs[function_block_lanes - 1 - i];
    rys[i] = ys[function_block_lanes - 1 - i];
  }
  // Both widths of the column kernels.
  test::for_each_lane_width([&] {
  for (const Case& c : cases) {
    auto p = compile(c.graph);
    ASSERT_TRUE(p) << c.name << ": " << p.error();
    ASSERT_FALSE(p->straight.empty()) << c.name;
    FunctionBlockMachine block;
    for (const auto& [bx, by] : {std::pair{xs, ys}, std::pair{rxs, rys}}) {
      const bool second = bx == rxs;
      FunctionBlockResult r;
      const bool answered = run_function_block(*p, ctx, bx, by, function_step_budget, block, r);
      ASSERT_EQ(answered, c.answered) << c.name << (second ? " again" : "");
      // Every position on its own.
      bool any_failed = false;
      for (std::size_t i = 0; i < function_block_lanes; ++i) {
        FunctionContext one = ctx;
        one.position = {bx[i], by[i]};
        FunctionMachine m;
        std::uint64_t budget = function_step_budget;
        auto v = run_function_program(*p, one, m, budget);
        any_failed = any_failed || !v;
        if (!answered) continue;
        ASSERT_TRUE(v) << c.name << " lane " << i << ": " << v.error();
        FloatLanes f;
        ASSERT_TRUE(try_float_lanes(*v, f)) << c.name;
        ASSERT_EQ(r.components, value_component_count(*v)) << c.name;
        for (int k = 0; k < r.components; ++k)
          EXPECT_EQ(std::bit_cast<std::uint32_t>(r.lanes[k][i]), std::bit_cast<std::uint32_t>(f[k]))
              << c.name << (second ? " again" : "") << " lane " << i << " component " << k;
      }
      EXPECT_EQ(any_failed, c.fails) << c.name;
    }
  }
  });

  // A machine's next block under other variables and another random seed
  // computes with those, not with what the last block read.
  {
    auto p = compile(cases[2].graph);
    ASSERT_TRUE(p);
    FunctionBlockMachine block;
    FunctionBlockResult r;
    ASSERT_TRUE(run_function_block(*p, ctx, xs, ys, function_step_budget, block, r));
    ValueMap other{{"k", Value::of_float(-2.25f)}, {"$randomseed", Value::of_int(5)}};
    FunctionContext changed = ctx;
    changed.variables = &other;
    ASSERT_TRUE(run_function_block(*p, changed, xs, ys, function_step_budget, block, r));
    for (std::size_t i = 0; i < function_block_lanes; ++i) {
      changed.position = {xs[i], ys[i]};
      FunctionMachine m;
      std::uint64_t budget = function_step_budget;
      auto v = run_function_program(*p, changed, m, budget);
      FloatLanes f;
      ASSERT_TRUE(v && try_float_lanes(*v, f));
      for (int k = 0; k < r.components; ++k)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r.lanes[k][i]), std::bit_cast<std::uint32_t>(f[k])) << i;
    }
  }
  // More columns alive at once than a block holds (1030 float4 values,
  // each read again by a sum at the end): left to single runs.
  {
    FunctionGraph g;
    pos(g);
    add(g, 2, "vector4", {1, 1});
    constexpr std::uint32_t n = 1030;
    auto v = [](std::uint32_t k) { return 2 + k; };                     // k = 1 .. n
    auto w = [&](std::uint32_t k) { return k == 1 ? v(1) : 1 + n + k; };  // v(1) + .. + v(k)
    for (std::uint32_t k = 1; k <= n; ++k) add(g, v(k), "add", {k == 1 ? 2 : v(k - 1), 2});
    for (std::uint32_t k = 2; k <= n; ++k) add(g, w(k), "add", {w(k - 1), v(k)});
    add(g, 2 + 2 * n, "add", {v(n), w(n)});
    g.output = 2 + 2 * n;
    auto many = compile(g);
    ASSERT_TRUE(many) << many.error();
    FunctionBlockMachine block;
    FunctionBlockResult r;
    EXPECT_FALSE(run_function_block(*many, ctx, xs, ys, function_step_budget, block, r));
    FunctionMachine m;
    std::uint64_t budget = function_step_budget;
    EXPECT_TRUE(run_function_program(*many, ctx, m, budget));
  }

  // A block runs only within the budget of each run; past it, single runs
  // fail it where they would.
  auto p = compile(cases[0].graph);
  FunctionBlockMachine block;
  FunctionBlockResult r;
  const std::uint64_t cost = p->straight.back().spent;
  EXPECT_FALSE(run_function_block(*p, ctx, xs, ys, cost - 1, block, r));
  EXPECT_TRUE(run_function_block(*p, ctx, xs, ys, cost, block, r));
  // Non-finite positions are left to single runs, which report them.
  xs[9] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(run_function_block(*p, ctx, xs, ys, cost, block, r));
}

// A block of `p` at the positions (xs[i], ys[i]), against each position's
// own run: where the block answers, every position has the bits of its own
// run; no run spends more than the plan says a run may.
struct BlockCheck {
  bool answered = false;
  bool any_failed = false;
};
BlockCheck check_block(const FunctionProgram& p, const FunctionContext& ctx, const float* xs,
                       const float* ys, FunctionBlockMachine& block, const std::string& name) {
  BlockCheck c;
  FunctionBlockResult r;
  c.answered = run_function_block(p, ctx, xs, ys, function_step_budget, block, r);
  const std::vector<FunctionStep>& plan = p.straight.empty() ? p.blended : p.straight;
  for (std::size_t i = 0; i < function_block_lanes; ++i) {
    FunctionContext one = ctx;
    one.position = {xs[i], ys[i]};
    FunctionMachine m;
    std::uint64_t budget = function_step_budget;
    auto v = run_function_program(p, one, m, budget);
    if (!plan.empty()) {
      EXPECT_LE(function_step_budget - budget, plan.back().spent) << name << " lane " << i;
    }
    c.any_failed = c.any_failed || !v;
    if (!c.answered) continue;
    EXPECT_TRUE(v) << name << " lane " << i << ": " << v.error();
    FloatLanes f;
    if (!v || !try_float_lanes(*v, f)) return c;
    EXPECT_EQ(r.components, value_component_count(*v)) << name;
    for (int k = 0; k < r.components; ++k)
      if (std::bit_cast<std::uint32_t>(r.lanes[k][i]) != std::bit_cast<std::uint32_t>(f[k])) {
        ADD_FAILURE() << name << " lane " << i << " component " << k << ": " << r.lanes[k][i] << " for " << f[k];
        return c;
      }
  }
  return c;
}

// The positions of the block tests: x in (0, 4) along the block, y in
// 0.3 .. 0.9 in steps of 0.1; and the same in the other order.
struct BlockPositions {
  float xs[function_block_lanes], ys[function_block_lanes];
  float rxs[function_block_lanes], rys[function_block_lanes];
  BlockPositions() {
    for (std::size_t i = 0; i < function_block_lanes; ++i) {
      xs[i] = (static_cast<float>(i) + 0.5f) / 64.f;
      ys[i] = 0.3f + static_cast<float>(i % 7) * 0.1f;
    }
    for (std::size_t i = 0; i < function_block_lanes; ++i) {
      rxs[i] = xs[function_block_lanes - 1 - i];
      rys[i] = ys[function_block_lanes - 1 - i];
    }
  }
};

// Programs choosing with if-else by position run as blocks too: every
// branch is evaluated at every position and each position takes its own.
// A block that answers gives every position the bits of its own run, also
// where a branch fails at positions that do not take it; a block that
// cannot (a failure or a non-finite number at a position that reaches it,
// a test of a NaN, branches of different kinds) leaves the positions to
// single runs, which give each its own result or failure.
TEST(FunctionInterpreter, BlendedBlockRunsMatchSingleRuns) {
  struct Case {
    const char* name;
    FunctionGraph graph;
    bool answered;
    bool fails = false;
  };
  std::vector<Case> cases;
  // $pos, x, y and constants 0.5, 1, 37.
  auto base = [] {
    FunctionGraph g;
    add(g, 1, "get_float2", {}, Value::of_text("$pos"));
    add(g, 2, "swizzle1", {1}, Value::of_int(0));
    add(g, 3, "swizzle1", {1}, Value::of_int(1));
    constant(g, 4, 0.5f);
    constant(g, 5, 1.f);
    constant(g, 6, 37.f);
    return g;
  };
  {  // one term left of x = 0.5, another right of it
    FunctionGraph g = base();
    add(g, 7, "mul", {2, 6});
    add(g, 8, "sin", {7});
    add(g, 9, "mul", {8, 3});
    add(g, 10, "mul", {3, 6});
    add(g, 11, "cos", {10});
    add(g, 12, "mul", {11, 2});
    add(g, 13, "gt", {2, 4});
    add(g, 14, "ifelse", {13, 9, 12});
    g.output = 14;
    cases.push_back({"choice by x", std::move(g), true});
  }
  {  // choices inside both branches of another
    FunctionGraph g = base();
    constant(g, 7, 0.6f);
    constant(g, 8, 2.5f);
    add(g, 9, "lr", {2, 5});
    add(g, 10, "gteq", {3, 7});
    add(g, 11, "lreq", {2, 8});
    add(g, 12, "mul", {2, 3});
    add(g, 13, "add", {2, 3});
    add(g, 14, "sub", {2, 3});
    add(g, 15, "ifelse", {10, 12, 13});
    add(g, 16, "ifelse", {11, 14, 3});
    add(g, 17, "ifelse", {9, 15, 16});
    g.output = 17;
    cases.push_back({"nested choices", std::move(g), true});
  }
  {  // every comparison, of a column and a number, of two columns, of
     // float2 values (equal at lanes 7 and 14) and of two tests, each
     // weighting a term
    FunctionGraph g = base();
    add(g, 7, "const_float2", {}, Value::of_float2({7.5f / 64.f, 0.3f}));
    constant(g, 8, 7.5f / 64.f);
    constant(g, 9, 0.f);
    std::uint32_t id = 20, sum = 9;
    auto weigh = [&](std::uint32_t test) {
      constant(g, id, static_cast<float>(id));
      add(g, id + 1, "ifelse", {test, id, 9});
      add(g, id + 2, "add", {sum, id + 1});
      sum = id + 2;
      id += 3;
    };
    for (const char* op : {"gt", "gteq", "lr", "lreq", "eq", "noteq"}) {
      for (const std::array<std::uint32_t, 2> operands : {std::array{2u, 8u}, std::array{8u, 2u}, std::array{2u, 3u}}) {
        add(g, id, op, {operands[0], operands[1]});
        ++id;
        weigh(id - 1);
      }
    }
    for (const char* op : {"eq", "noteq"}) {
      add(g, id++, op, {1, 7});
      weigh(id - 1);
      add(g, id, "gt", {2, 5});
      add(g, id + 1, "lr", {3, 4});
      add(g, id + 2, op, {id, id + 1});
      id += 3;
      weigh(id - 1);
    }
    g.output = sum;
    cases.push_back({"comparisons", std::move(g), true});
  }
  {  // and, or, not of tests and of booleans the same everywhere
    FunctionGraph g = base();
    constant(g, 7, 0.55f);
    boolean(g, 8, true);
    boolean(g, 9, false);
    add(g, 10, "gt", {2, 5});
    add(g, 11, "lr", {3, 7});
    add(g, 12, "not", {10});
    add(g, 13, "and", {10, 11});
    add(g, 14, "or", {12, 11});
    add(g, 15, "and", {13, 8});
    add(g, 16, "or", {9, 14});
    add(g, 17, "not", {15});
    add(g, 18, "and", {16, 17});
    add(g, 19, "and", {9, 10});
    add(g, 20, "or", {18, 19});
    add(g, 21, "ifelse", {20, 2, 3});
    add(g, 22, "ifelse", {15, 21, 4});
    g.output = 22;
    cases.push_back({"logic", std::move(g), true});
  }
  {  // choices of float2 and float4 values, of columns and of constants
    FunctionGraph g = base();
    add(g, 7, "const_float2", {}, Value::of_float2({-1.f, 0.25f}));
    add(g, 8, "const_float4", {}, Value::of_float4({1.f, -0.f, 3.f, 0.5f}));
    constant(g, 9, 3.f);
    add(g, 10, "gt", {2, 9});
    add(g, 11, "lr", {3, 4});
    add(g, 12, "ifelse", {10, 1, 7});
    add(g, 13, "mulscalar", {1, 9});
    add(g, 14, "ifelse", {11, 13, 12});
    add(g, 15, "vector4", {12, 14});
    add(g, 16, "ifelse", {11, 8, 15});
    add(g, 17, "ifelse", {10, 15, 16});
    g.output = 17;
    cases.push_back({"vectors", std::move(g), true});
  }
  {  // a test chosen by a test, as the condition of a choice
    FunctionGraph g = base();
    boolean(g, 7, true);
    add(g, 8, "gt", {2, 5});
    add(g, 9, "lr", {3, 4});
    add(g, 10, "ifelse", {8, 9, 7});
    add(g, 11, "ifelse", {10, 2, 3});
    g.output = 11;
    cases.push_back({"test as a branch", std::move(g), true});
  }
  {  // conditions the same everywhere, from a variable, choosing columns
     // and values
    FunctionGraph g = base();
    add(g, 7, "get_float1", {}, Value::of_text("k"));
    add(g, 8, "gt", {7, 5});
    add(g, 9, "lr", {7, 5});
    add(g, 10, "mul", {2, 3});
    add(g, 11, "sqrt", {2});
    add(g, 12, "ifelse", {8, 10, 11});
    add(g, 13, "ifelse", {9, 6, 4});
    add(g, 14, "ifelse", {8, 13, 2});
    add(g, 15, "mul", {12, 14});
    // A value kept and read again in a branch the variable may choose.
    add(g, 16, "sin", {2});
    add(g, 17, "mul", {16, 16});
    add(g, 18, "ifelse", {8, 17, 3});
    add(g, 19, "add", {15, 18});
    g.output = 19;
    cases.push_back({"uniform conditions", std::move(g), true});
  }
  {  // a mode chooses a branch inside a choice by position; the other
     // would fail at every position
    FunctionGraph g = base();
    add(g, 7, "get_float1", {}, Value::of_text("k"));
    add(g, 8, "gt", {7, 5});
    iconstant(g, 9, 2147483647);
    add(g, 10, "add", {9, 9});
    add(g, 11, "tofloat", {10});
    add(g, 12, "mul", {2, 3});
    add(g, 13, "ifelse", {8, 12, 11});
    add(g, 14, "gt", {2, 4});
    add(g, 15, "ifelse", {14, 13, 3});
    g.output = 15;
    cases.push_back({"mode inside a choice", std::move(g), true});
  }
  {  // a result kept in one branch and read in the other and after
    FunctionGraph g = base();
    add(g, 7, "mul", {2, 6});
    add(g, 8, "sin", {7});
    add(g, 9, "gt", {2, 5});
    add(g, 10, "add", {8, 3});
    add(g, 11, "ifelse", {9, 8, 10});
    add(g, 12, "add", {11, 8});
    g.output = 12;
    cases.push_back({"kept across branches", std::move(g), true});
  }
  {  // random draws in a condition and after the choice
    FunctionGraph g = base();
    add(g, 7, "rand", {6});
    add(g, 8, "gt", {2, 7});
    add(g, 9, "ifelse", {8, 2, 3});
    add(g, 10, "rand", {9});
    add(g, 11, "add", {9, 10});
    g.output = 11;
    cases.push_back({"draws outside branches", std::move(g), true});
  }
  {  // equality of samples holding a NaN: false there, as values compare
    FunctionGraph g = base();
    add(g, 7, "samplecol", {1}, Value::of_int2({0, 0}));
    add(g, 8, "const_float4", {}, Value::of_float4({0.f, 0.f, 1.f, 1.f}));
    add(g, 9, "eq", {7, 8});
    add(g, 10, "ifelse", {9, 2, 3});
    g.output = 10;
    cases.push_back({"equality of NaN samples", std::move(g), true});
  }
  {  // a logarithm of negative numbers in the branch those positions do
     // not take, and a test of another's NaN there
    FunctionGraph g = base();
    add(g, 7, "sub", {2, 4});
    add(g, 8, "log", {7});
    add(g, 9, "gt", {2, 4});
    add(g, 13, "log", {7});
    add(g, 10, "lr", {13, 5});
    add(g, 11, "ifelse", {10, 8, 2});
    add(g, 12, "ifelse", {9, 11, 3});
    g.output = 12;
    cases.push_back({"non-finite branch not taken", std::move(g), true});
  }
  {  // the same inside the other branch of a choice, and under a
     // condition the same everywhere that no position takes
    FunctionGraph g = base();
    constant(g, 7, 0.55f);
    add(g, 8, "sub", {3, 7});
    add(g, 9, "log", {8});
    add(g, 10, "lr", {3, 7});
    add(g, 11, "ifelse", {10, 2, 9});
    add(g, 12, "gt", {2, 5});
    add(g, 13, "ifelse", {12, 11, 3});
    add(g, 14, "get_float1", {}, Value::of_text("k"));
    add(g, 15, "lr", {14, 5});
    add(g, 16, "sub", {2, 6});
    add(g, 17, "sqrt", {16});
    add(g, 18, "ifelse", {15, 17, 13});
    g.output = 18;
    cases.push_back({"nested non-finite branches not taken", std::move(g), true});
  }
  {  // a logarithm only one branch needs, read again after the choice
     // (by a maximum, which would pass a NaN by): every position computes
     // it, and those left of x = 0.5 fail
    FunctionGraph g = base();
    add(g, 7, "sub", {2, 4});
    add(g, 8, "log", {7});
    add(g, 9, "gt", {2, 4});
    add(g, 10, "ifelse", {9, 8, 3});
    add(g, 11, "max", {8, 3});
    add(g, 12, "add", {10, 11});
    g.output = 12;
    cases.push_back({"non-finite value read again", std::move(g), false, true});
  }
  {  // a failure no position reaches, the same everywhere
    FunctionGraph g = base();
    iconstant(g, 7, 2147483647);
    add(g, 8, "add", {7, 7});
    add(g, 9, "tofloat", {8});
    constant(g, 10, 10.f);
    add(g, 11, "gt", {2, 10});
    add(g, 12, "ifelse", {11, 9, 2});
    g.output = 12;
    cases.push_back({"failure not reached", std::move(g), false});
  }
  {  // a division by zero at lane 40, which takes that branch
    FunctionGraph g = base();
    constant(g, 7, 40.5f / 64.f);
    add(g, 8, "sub", {2, 7});
    add(g, 9, "div", {5, 8});
    add(g, 10, "gt", {2, 4});
    add(g, 11, "ifelse", {10, 9, 2});
    g.output = 11;
    cases.push_back({"failure in a taken branch", std::move(g), false, true});
  }
  {  // a value read twice in its branch, and in both branches of a choice
     // inside it, NaN at the positions not taking the branch
    FunctionGraph g = base();
    add(g, 7, "sub", {2, 4});
    add(g, 8, "log", {7});
    add(g, 9, "mul", {8, 8});
    add(g, 10, "add", {9, 8});
    add(g, 11, "lr", {3, 4});
    add(g, 12, "sub", {8, 3});
    add(g, 13, "ifelse", {11, 8, 12});
    add(g, 14, "add", {10, 13});
    add(g, 15, "gt", {2, 4});
    add(g, 16, "ifelse", {15, 14, 3});
    g.output = 16;
    cases.push_back({"value read again in its branch", std::move(g), true});
  }
  {  // a choice read again outside the branch it is in: log(x - 2), which
     // the inner choice takes right of x = 0.5, is read left of x = 2 too
     // (through a maximum, which would pass a NaN by), and fails there
    FunctionGraph g = base();
    constant(g, 7, 2.f);
    add(g, 8, "sub", {2, 7});
    add(g, 9, "log", {8});
    add(g, 10, "gt", {2, 4});
    add(g, 11, "ifelse", {10, 9, 3});
    add(g, 12, "max", {11, 3});
    add(g, 13, "gt", {2, 7});
    add(g, 14, "ifelse", {13, 12, 3});
    add(g, 15, "add", {12, 5});
    add(g, 16, "add", {14, 15});
    g.output = 16;
    cases.push_back({"choice read again outside its branch", std::move(g), false, true});
  }
  {  // the same in an else branch, at lane 20
    FunctionGraph g = base();
    constant(g, 7, 20.5f / 64.f);
    add(g, 8, "sub", {2, 7});
    add(g, 9, "div", {5, 8});
    add(g, 10, "gt", {2, 4});
    add(g, 11, "ifelse", {10, 2, 9});
    g.output = 11;
    cases.push_back({"failure in a taken else branch", std::move(g), false, true});
  }
  {  // an order of NaN samples
    FunctionGraph g = base();
    add(g, 7, "samplelum", {1}, Value::of_int2({1, 0}));
    add(g, 8, "gt", {7, 4});
    add(g, 9, "ifelse", {8, 2, 3});
    g.output = 9;
    cases.push_back({"order of NaN samples", std::move(g), false, true});
  }
  {  // branches of different sizes: the float2 positions fail the type
    FunctionGraph g = base();
    add(g, 7, "gt", {2, 5});
    add(g, 8, "ifelse", {7, 2, 1});
    g.output = 8;
    cases.push_back({"branches of two sizes", std::move(g), false, true});
  }
  {  // an order of a float and an integer fails everywhere
    FunctionGraph g = base();
    iconstant(g, 7, 1);
    add(g, 8, "gt", {2, 7});
    add(g, 9, "ifelse", {8, 2, 3});
    g.output = 9;
    cases.push_back({"order of two kinds", std::move(g), false, true});
  }
  {  // "and" of a test and a number fails where the test is true
    FunctionGraph g = base();
    add(g, 7, "gt", {2, 5});
    add(g, 8, "and", {7, 2});
    add(g, 9, "ifelse", {8, 2, 3});
    g.output = 9;
    cases.push_back({"and of a number", std::move(g), false, true});
  }
  {  // a boolean result is not a block's
    FunctionGraph g = base();
    add(g, 7, "gt", {2, 5});
    add(g, 8, "ifelse", {7, 7, 7});
    g.output = 8;
    cases.push_back({"boolean result", std::move(g), false});
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::optional<Image>> images{
      Image::from_pixel_fn(4, 1, true, [&](std::uint32_t x, std::uint32_t) {
        return Rgba{0.f, 0.f, x == 2 ? nan : 1.f, 1.f};
      }),
      Image::from_pixel_fn(4, 1, true, [&](std::uint32_t x, std::uint32_t) {
        return Rgba{x == 1 ? nan : 0.75f, 0.f, 0.f, 1.f};
      })};
  ValueMap vars{{"k", Value::of_float(1.5f)}, {"$randomseed", Value::of_int(77)}};
  FunctionContext ctx;
  ctx.images = images;
  ctx.variables = &vars;
  ctx.kind = FunctionEvalKind::pixel;
  ctx.size = {64.f, 64.f};
  const BlockPositions at;
  test::for_each_lane_width([&] {
    for (const Case& c : cases) {
      auto p = compile(c.graph);
      ASSERT_TRUE(p) << c.name << ": " << p.error();
      ASSERT_TRUE(p->straight.empty()) << c.name;
      ASSERT_FALSE(p->blended.empty()) << c.name;
      FunctionBlockMachine block;
      for (const bool second : {false, true}) {
        const std::string name = std::string(c.name) + (second ? " again" : "");
        const BlockCheck r = check_block(*p, ctx, second ? at.rxs : at.xs, second ? at.rys : at.ys, block, name);
        EXPECT_EQ(r.answered, c.answered) << name;
        EXPECT_EQ(r.any_failed, c.fails) << name;
      }
    }
  });

  auto graph = [&](std::string_view name) {
    return std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return c.name == name; })->graph;
  };
  // Another value of the variable makes the other choices, on the same
  // machine.
  {
    auto p = compile(graph("uniform conditions"));
    ASSERT_TRUE(p);
    FunctionBlockMachine block;
    EXPECT_TRUE(check_block(*p, ctx, at.xs, at.ys, block, "k 1.5").answered);
    ValueMap other{{"k", Value::of_float(0.5f)}};
    FunctionContext changed = ctx;
    changed.variables = &other;
    EXPECT_TRUE(check_block(*p, changed, at.xs, at.ys, block, "k 0.5").answered);
    // The branch the mode takes now fails where positions take it.
    auto q = compile(graph("mode inside a choice"));
    ASSERT_TRUE(q);
    const BlockCheck r = check_block(*q, changed, at.xs, at.ys, block, "mode at k 0.5");
    EXPECT_TRUE(!r.answered && r.any_failed);
  }
  // A failure outside its branch in one block and inside it in the next:
  // the next block, which makes the first one's passes again, leaves its
  // positions to single runs.
  {
    FunctionGraph g = base();
    constant(g, 7, 40.5f / 64.f);
    constant(g, 8, 0.55f);
    add(g, 9, "sub", {2, 7});
    add(g, 10, "div", {5, 9});
    add(g, 11, "gt", {3, 8});
    add(g, 12, "ifelse", {11, 10, 2});
    g.output = 12;
    auto p = compile(g);
    ASSERT_TRUE(p);
    float low[function_block_lanes], high[function_block_lanes];
    for (std::size_t i = 0; i < function_block_lanes; ++i) {
      low[i] = i == 40 ? 0.3f : 0.7f;
      high[i] = i == 40 ? 0.7f : 0.3f;
    }
    FunctionBlockMachine block;
    const BlockCheck first = check_block(*p, ctx, at.xs, low, block, "outside");
    EXPECT_TRUE(first.answered && !first.any_failed);
    const BlockCheck next = check_block(*p, ctx, at.xs, high, block, "inside");
    EXPECT_TRUE(!next.answered && next.any_failed);
  }
  // A block answers only where no run could overspend.
  {
    auto p = compile(graph("nested choices"));
    ASSERT_TRUE(p);
    const std::uint64_t bound = p->blended.back().spent;
    FunctionBlockMachine block;
    FunctionBlockResult r;
    EXPECT_FALSE(run_function_block(*p, ctx, at.xs, at.ys, bound - 1, block, r));
    EXPECT_TRUE(run_function_block(*p, ctx, at.xs, at.ys, bound, block, r));
  }
  // A branch that draws a random number or sets a variable is evaluated
  // only where it is taken: such programs keep to single runs.
  for (const char* op : {"rand", "set"}) {
    FunctionGraph g = base();
    add(g, 7, "gt", {2, 4});
    add(g, 8, op, {3}, std::string(op) == "set" ? std::optional(Value::of_text("v")) : std::nullopt);
    add(g, 9, "neg", {8});
    add(g, 10, "ifelse", {7, 2, 9});
    g.output = 10;
    auto p = compile(g);
    ASSERT_TRUE(p) << op;
    EXPECT_TRUE(p->straight.empty() && p->blended.empty()) << op;
  }
}

// Random small functions of the position choosing with tests, and, or and
// not: wherever a block answers, every position gets the bits of its own
// run, and no run spends more than the plan allows.
TEST(FunctionInterpreter, BlendedRandomFunctionsMatchSingleRuns) {
  std::uint32_t state = 4242;
  auto pick = [&](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  ValueMap vars{{"mode", Value::of_float(0.5f)}, {"$randomseed", Value::of_int(3)}};
  FunctionContext ctx;
  ctx.variables = &vars;
  ctx.kind = FunctionEvalKind::pixel;
  ctx.size = {64.f, 64.f};
  const BlockPositions at;
  float other_xs[function_block_lanes], other_ys[function_block_lanes];
  for (std::size_t i = 0; i < function_block_lanes; ++i) {
    other_xs[i] = 2.f - static_cast<float>(i) / 128.f;
    other_ys[i] = 0.25f + static_cast<float>(i % 5) * 0.5f;
  }
  int answered = 0, planned = 0;
  for (int round = 0; round < 300; ++round) {
    FunctionGraph g;
    add(g, 1, "get_float2", {}, Value::of_text("$pos"));
    add(g, 2, "get_float1", {}, Value::of_text("mode"));
    add(g, 3, "swizzle1", {1}, Value::of_int(0));
    std::vector<std::uint32_t> floats{2, 3}, float2s{1}, bools;
    // Mostly one of the last few values, so that not everything is read
    // again.
    auto from = [&](const std::vector<std::uint32_t>& v) {
      const auto n = static_cast<std::uint32_t>(v.size());
      return pick(4) != 0 && n > 3 ? v[n - 1 - pick(3)] : v[pick(n)];
    };
    const std::uint32_t last = 8 + pick(30);
    for (std::uint32_t id = 4; id <= last; ++id) {
      switch (pick(12)) {
        case 0: constant(g, id, std::array{0.f, 0.5f, 1.f, 2.f, -1.f, -0.f}[pick(6)]); break;
        case 1: add(g, id, "swizzle1", {1}, Value::of_int(static_cast<std::int32_t>(pick(2)))); break;
        case 2: add(g, id, std::array{"add", "sub", "mul", "div", "min", "max"}[pick(6)], {from(floats), from(floats)}); break;
        case 3: add(g, id, std::array{"sqrt", "log", "floor", "abs", "sin"}[pick(5)], {from(floats)}); break;
        case 4: case 5: {
          const char* op = std::array{"gt", "gteq", "lr", "lreq", "eq", "noteq"}[pick(6)];
          if (pick(4) == 0) add(g, id, op, {from(float2s), from(float2s)});
          else add(g, id, op, {from(floats), from(floats)});
          bools.push_back(id);
          continue;
        }
        case 6:
          if (bools.empty()) {
            boolean(g, id, pick(2) != 0);
          } else if (pick(3) == 0) {
            add(g, id, "not", {from(bools)});
          } else {
            add(g, id, pick(2) != 0 ? "and" : "or", {from(bools), from(bools)});
          }
          bools.push_back(id);
          continue;
        case 7:
          if (bools.size() > 1 && pick(3) == 0) {
            add(g, id, "ifelse", {from(bools), from(bools), from(bools)});
            bools.push_back(id);
            continue;
          }
          [[fallthrough]];
        case 8: case 9:
          if (bools.empty()) constant(g, id, 0.25f);
          else if (pick(4) == 0) {
            add(g, id, "ifelse", {from(bools), from(float2s), from(float2s)});
            float2s.push_back(id);
            continue;
          } else add(g, id, "ifelse", {from(bools), from(floats), from(floats)});
          break;
        case 10:
          if (pick(2) == 0) {
            add(g, id, "mulscalar", {from(float2s), from(floats)});
            float2s.push_back(id);
            continue;
          }
          {  // a computation guarded by a test of its operand, which
             // changes sign along the block
            add(g, id, "sub", {from(floats), 3});
            constant(g, id + 1, 0.f);
            add(g, id + 2, pick(2) != 0 ? "gt" : "gteq", {id, id + 1});
            switch (pick(3)) {
              case 0: add(g, id + 3, "log", {id}); break;
              case 1: add(g, id + 3, "sqrt", {id}); break;
              default: add(g, id + 3, "div", {from(floats), id}); break;
            }
            add(g, id + 4, "ifelse", {id + 2, id + 3, from(floats)});
            id += 4;
          }
          break;
        default:
          if (pick(3) == 0) add(g, id, "rand", {from(floats)});
          else constant(g, id, 0.75f);
          break;
      }
      floats.push_back(id);
    }
    // The result a choice between the last value and another.
    if (!bools.empty()) {
      add(g, 1000, "ifelse", {from(bools), floats.back(), from(floats)});
      floats.push_back(1000);
    }
    g.output = floats.back();
    auto p = compile(g);
    if (!p || p->blended.empty()) continue;
    ++planned;
    FunctionBlockMachine block;
    const std::string name = "round " + std::to_string(round);
    // The positions, in the other order, and others, each block on the
    // machine of the one before.
    for (const auto& [bx, by] : {std::pair{at.xs, at.ys}, std::pair{at.rxs, at.rys}, std::pair<const float*, const float*>{other_xs, other_ys}}) {
      const BlockCheck r = check_block(*p, ctx, bx, by, block, name);
      answered += r.answered ? 1 : 0;
      if (::testing::Test::HasFailure()) return;
    }
  }
  // The functions exercise blended plans and blocks that answer.
  EXPECT_GT(planned, 100);
  EXPECT_GT(answered, 100);
}

// A pixel function with what every position computes alike worked out
// once must give each position what the function gives it: the same bits,
// failure, budget left and random state, at any budget. Functions it cannot
// fold stay as they are.
TEST(FunctionInterpreter, FoldedRunsMatchUnfolded) {
  struct Case {
    const char* name;
    FunctionGraph graph;
    std::array<bool, 2> folds;  // at each mode
  };
  std::vector<Case> cases;
  auto pos = [](FunctionGraph& g) { add(g, 1, "get_float2", {}, Value::of_text("$pos")); };
  {  // a mode read from the inputs picks a branch; the other would fail
    FunctionGraph g;
    pos(g);
    add(g, 2, "get_float1", {}, Value::of_text("mode"));
    constant(g, 3, 0.5f);
    add(g, 4, "gt", {2, 3});
    add(g, 5, "swizzle1", {1}, Value::of_int(0));
    add(g, 6, "mul", {5, 2});
    iconstant(g, 7, 2147483647);
    add(g, 8, "add", {7, 7});
    add(g, 9, "tofloat", {8});
    add(g, 10, "ifelse", {4, 6, 9});
    add(g, 11, "add", {10, 3});
    g.output = 11;
    cases.push_back({"taken branch", std::move(g), {false, true}});
  }
  {  // shared parts without the position, random draws before and after them
    FunctionGraph g;
    pos(g);
    add(g, 2, "get_float1", {}, Value::of_text("mode"));
    add(g, 3, "rand", {2});
    add(g, 4, "sqrt", {2});
    add(g, 5, "vector2", {4, 3});
    add(g, 6, "add", {1, 5});
    add(g, 7, "dot", {6, 5});
    add(g, 8, "rand", {7});
    add(g, 9, "sub", {8, 4});
    add(g, 10, "lerp", {9, 4, 2});
    g.output = 10;
    cases.push_back({"draws", std::move(g), {true, true}});
  }
  {  // a part without the position that every run fails
    FunctionGraph g;
    pos(g);
    iconstant(g, 2, 2147483647);
    add(g, 3, "add", {2, 2});
    add(g, 4, "tofloat", {3});
    add(g, 5, "swizzle1", {1}, Value::of_int(1));
    add(g, 6, "add", {5, 4});
    g.output = 6;
    cases.push_back({"failure", std::move(g), {false, false}});
  }
  {  // a condition on the position
    FunctionGraph g;
    pos(g);
    add(g, 2, "swizzle1", {1}, Value::of_int(0));
    constant(g, 3, 0.5f);
    add(g, 4, "gt", {2, 3});
    add(g, 5, "ifelse", {4, 2, 3});
    g.output = 5;
    cases.push_back({"varying condition", std::move(g), {false, false}});
  }
  {  // a result of the wrong type
    FunctionGraph g;
    pos(g);
    add(g, 2, "swizzle1", {1}, Value::of_int(0)).type_code = 512;
    g.output = 2;
    cases.push_back({"type", std::move(g), {false, false}});
  }
  // Modes chosen with if-else inside the branches of others, which the
  // runs at one mode never reach.
  {  // a weighted term inside another: at mode 0.25 the inner one is never reached
    FunctionGraph g;
    pos(g);
    add(g, 2, "get_float1", {}, Value::of_text("mode"));
    add(g, 3, "swizzle1", {1}, Value::of_int(0));
    constant(g, 4, 0.f);
    constant(g, 5, 1.f);
    add(g, 6, "sub", {2, 5});
    add(g, 7, "eq", {6, 4});
    add(g, 8, "mul", {6, 3});
    add(g, 9, "ifelse", {7, 4, 8});
    constant(g, 10, 0.25f);
    add(g, 11, "sub", {2, 10});
    add(g, 12, "eq", {11, 4});
    add(g, 13, "mul", {11, 9});
    add(g, 14, "ifelse", {12, 4, 13});
    add(g, 15, "add", {14, 3});
    g.output = 15;
    cases.push_back({"nested weighted", std::move(g), {true, true}});
  }
  {  // a chain of tests, one term per mode, with draws; two terms would fail
    FunctionGraph g;
    pos(g);
    add(g, 2, "get_float1", {}, Value::of_text("mode"));
    add(g, 3, "swizzle1", {1}, Value::of_int(0));
    add(g, 4, "swizzle1", {1}, Value::of_int(1));
    constant(g, 5, 0.5f);
    constant(g, 6, 1.5f);
    constant(g, 7, 2.5f);
    add(g, 8, "lr", {2, 5});
    add(g, 9, "lr", {2, 6});
    add(g, 10, "lr", {2, 7});
    add(g, 11, "rand", {3});
    iconstant(g, 12, 2147483647);
    add(g, 13, "add", {12, 12});
    add(g, 14, "tofloat", {13});
    add(g, 15, "rand", {4});
    add(g, 16, "mul", {4, 7});
    add(g, 17, "add", {16, 15});
    add(g, 18, "ifelse", {10, 17, 14});
    add(g, 19, "ifelse", {9, 14, 18});
    add(g, 20, "ifelse", {8, 11, 19});
    add(g, 21, "add", {20, 3});
    g.output = 21;
    cases.push_back({"chain of tests", std::move(g), {true, true}});
  }
  {  // tests of values an if-else chose, the inner one reached at mode 2 only
    FunctionGraph g;
    pos(g);
    add(g, 2, "get_float1", {}, Value::of_text("mode"));
    add(g, 3, "swizzle1", {1}, Value::of_int(0));
    add(g, 4, "swizzle1", {1}, Value::of_int(1));
    constant(g, 5, 1.f);
    constant(g, 6, 3.f);
    constant(g, 7, 2.f);
    constant(g, 8, 5.f);
    add(g, 9, "gt", {2, 5});
    add(g, 10, "ifelse", {9, 6, 5});
    add(g, 11, "mul", {10, 2});
    add(g, 12, "gt", {11, 8});
    add(g, 13, "mul", {3, 11});
    add(g, 14, "ifelse", {12, 13, 4});
    add(g, 15, "lr", {10, 7});
    add(g, 16, "ifelse", {15, 4, 14});
    g.output = 16;
    cases.push_back({"folded conditions", std::move(g), {true, true}});
  }
  {  // variables set from the mode and from each other, read in a test and a term
    FunctionGraph g;
    pos(g);
    add(g, 2, "get_float1", {}, Value::of_text("mode"));
    add(g, 3, "swizzle1", {1}, Value::of_int(0));
    add(g, 4, "swizzle1", {1}, Value::of_int(1));
    constant(g, 5, 2.f);
    add(g, 6, "mul", {2, 5});
    add(g, 7, "set", {6}, Value::of_text("k"));
    add(g, 8, "get_float1", {}, Value::of_text("k"));
    add(g, 9, "add", {8, 5});
    add(g, 10, "set", {9}, Value::of_text("j"));
    add(g, 11, "get_float1", {}, Value::of_text("j"));
    add(g, 12, "gt", {8, 5});
    add(g, 13, "mul", {3, 11});
    add(g, 14, "add", {4, 8});
    add(g, 15, "ifelse", {12, 13, 14});
    add(g, 16, "sequence", {10, 15});
    add(g, 17, "sequence", {7, 16});
    g.output = 17;
    cases.push_back({"variables", std::move(g), {true, true}});
  }
  {  // a variable set from the position and tested
    FunctionGraph g;
    pos(g);
    add(g, 2, "swizzle1", {1}, Value::of_int(0));
    add(g, 3, "set", {2}, Value::of_text("k"));
    add(g, 4, "get_float1", {}, Value::of_text("k"));
    constant(g, 5, 0.5f);
    add(g, 6, "gt", {4, 5});
    add(g, 7, "ifelse", {6, 4, 5});
    add(g, 8, "sequence", {3, 7});
    g.output = 8;
    cases.push_back({"varying variable", std::move(g), {false, false}});
  }
  {  // a test of the position inside the branch that mode 2 takes
    FunctionGraph g;
    pos(g);
    add(g, 2, "get_float1", {}, Value::of_text("mode"));
    add(g, 3, "swizzle1", {1}, Value::of_int(0));
    add(g, 4, "swizzle1", {1}, Value::of_int(1));
    constant(g, 5, 0.5f);
    constant(g, 6, 1.f);
    add(g, 7, "gt", {3, 5});
    add(g, 8, "ifelse", {7, 3, 4});
    add(g, 9, "lr", {2, 6});
    add(g, 10, "ifelse", {9, 4, 8});
    g.output = 10;
    cases.push_back({"inner varying condition", std::move(g), {true, false}});
  }
  {  // a failure of the position after a long folded part: a run short of
     // budget fails it where the unfolded run would, not at the failure
    FunctionGraph g;
    pos(g);
    add(g, 2, "get_float1", {}, Value::of_text("mode"));
    add(g, 3, "swizzle1", {1}, Value::of_int(0));
    constant(g, 4, 0.f);
    constant(g, 5, 0.25f);
    add(g, 6, "sub", {2, 5});
    add(g, 7, "eq", {6, 4});
    add(g, 8, "mul", {6, 6});
    add(g, 9, "sqrt", {8});
    add(g, 10, "mul", {9, 6});
    add(g, 11, "ifelse", {7, 4, 10});
    constant(g, 12, 1.5e9f);
    add(g, 13, "mul", {3, 12});
    add(g, 14, "toint1", {13});
    add(g, 15, "add", {14, 14});
    add(g, 16, "tofloat", {15});
    add(g, 17, "add", {11, 16});
    g.output = 17;
    cases.push_back({"varying failure", std::move(g), {true, true}});
  }
  {  // a loop counting up to the mode, then the position
    FunctionGraph g = counting_loop(std::nullopt, 0.f);
    add(g, 20, "get_float2", {}, Value::of_text("$pos"));
    add(g, 21, "swizzle1", {20}, Value::of_int(0));
    add(g, 22, "get_float1", {}, Value::of_text("mode"));
    for (FunctionNode& n : g.nodes)
      if (n.op == "gteq") n.inputs[1] = 22;
    add(g, 23, "add", {g.output, 21});
    g.output = 23;
    cases.push_back({"loop", std::move(g), {true, true}});
  }
  {  // a loop whose test reads the position
    FunctionGraph g = counting_loop(std::nullopt, 0.f);
    add(g, 20, "get_float2", {}, Value::of_text("$pos"));
    add(g, 21, "swizzle1", {20}, Value::of_int(0));
    for (FunctionNode& n : g.nodes)
      if (n.op == "gteq") n.inputs[1] = 21;
    cases.push_back({"varying loop", std::move(g), {false, false}});
  }
  ValueMap vars;
  FunctionContext ctx;
  ctx.variables = &vars;
  ctx.kind = FunctionEvalKind::pixel;
  for (const int m : {0, 1}) {
    const float mode = m == 0 ? 0.25f : 2.f;
    vars["mode"] = Value::of_float(mode);
    for (Case& c : cases) {
      auto p = compile(c.graph);
      ASSERT_TRUE(p) << c.name;
      ctx.position = {0.125f, 0.375f};
      const std::optional<FunctionProgram> folded = fold_position_free(*p, ctx);
      ASSERT_EQ(folded.has_value(), c.folds[m]) << c.name << " at mode " << mode;
      if (!folded) continue;
      EXPECT_FALSE(folded->straight.empty()) << c.name;
      FunctionMachine a, b;
      std::uint64_t left = function_step_budget;
      (void)run_function_program(*p, ctx, b, left);
      const std::uint64_t cost = function_step_budget - left;
      // The fold keeps no variable a run leaves set; every budget up to the
      // cost of a run.
      std::vector<std::uint64_t> budgets{function_step_budget};
      for (std::uint64_t budget = 1; budget <= cost + 1; ++budget) budgets.push_back(budget);
      for (const std::array<float, 2> at : {std::array{0.125f, 0.375f}, std::array{0.75f, 0.5f}, std::array{-3.f, 1e30f}}) {
        ctx.position = at;
        for (const std::uint64_t budget : budgets)
          EXPECT_EQ(outcome(*folded, ctx, a, budget, false), outcome(*p, ctx, b, budget, false))
              << c.name << " at mode " << mode << ", x " << at[0] << ", budget " << budget;
      }
    }
  }
}

// Random small pixel functions of the position, a mode, tests, variables,
// sequences, loops and draws: wherever one folds, every position gets what the
// unfolded function gives it, at every budget up to a run's cost.
TEST(FunctionInterpreter, FoldedRandomFunctionsMatchUnfolded) {
  std::uint32_t state = 12345;
  auto pick = [&](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  int folded_runs = 0;
  for (int round = 0; round < 800; ++round) {
    FunctionGraph g;
    add(g, 1, "get_float2", {}, Value::of_text("$pos"));
    add(g, 2, "get_float1", {}, Value::of_text("mode"));
    std::vector<std::uint32_t> floats{2}, bools;
    auto number = [&] { return floats[pick(static_cast<std::uint32_t>(floats.size()))]; };
    const std::uint32_t last = 6 + pick(30);
    for (std::uint32_t id = 3; id <= last; ++id) {
      const char* name = pick(2) != 0 ? "k" : "j";
      switch (pick(13)) {
        case 0: constant(g, id, std::array{0.f, 0.5f, 1.f, 2.f, -1.f}[pick(5)]); break;
        case 1: add(g, id, "swizzle1", {1}, Value::of_int(static_cast<std::int32_t>(pick(2)))); break;
        case 2: add(g, id, std::array{"add", "sub", "mul", "div"}[pick(4)], {number(), number()}); break;
        case 3: add(g, id, "sqrt", {number()}); break;
        case 4: case 5:
          add(g, id, std::array{"gt", "lr", "eq"}[pick(3)], {number(), number()});
          bools.push_back(id);
          continue;
        case 6: case 7:
          if (bools.empty()) constant(g, id, 1.f);
          else add(g, id, "ifelse", {bools[pick(static_cast<std::uint32_t>(bools.size()))], number(), number()});
          break;
        case 8: add(g, id, "set", {number()}, Value::of_text(name)); break;
        case 9: add(g, id, "get_float1", {}, Value::of_text(name)); break;
        case 10: add(g, id, "sequence", {number(), number()}); break;
        case 11:
          if (bools.empty()) constant(g, id, 0.5f);
          else add(g, id, "while", {number(), bools[pick(static_cast<std::uint32_t>(bools.size()))], number()}, Value::of_int(3));
          break;
        default: add(g, id, "rand", {number()}); break;
      }
      floats.push_back(id);
    }
    g.output = floats.back();
    auto p = compile(g);
    if (!p) continue;
    ValueMap vars;
    FunctionContext ctx;
    ctx.variables = &vars;
    ctx.kind = FunctionEvalKind::pixel;
    for (const float mode : {0.f, 0.5f, 2.f}) {
      vars["mode"] = Value::of_float(mode);
      ctx.position = {0.125f, 0.375f};
      const std::optional<FunctionProgram> folded = fold_position_free(*p, ctx);
      if (!folded) continue;
      ++folded_runs;
      FunctionMachine a, b;
      std::uint64_t left = function_step_budget;
      (void)run_function_program(*p, ctx, b, left);
      const std::uint64_t cost = function_step_budget - left;
      for (const std::array<float, 2> at : {std::array{0.125f, 0.375f}, std::array{0.75f, 0.f}, std::array{-3.f, 1e30f}}) {
        ctx.position = at;
        for (std::uint64_t budget = 1; budget <= cost + 1; ++budget)
          ASSERT_EQ(outcome(*folded, ctx, a, budget, false), outcome(*p, ctx, b, budget, false))
              << "round " << round << ", mode " << mode << ", x " << at[0] << ", budget " << budget;
      }
    }
  }
  EXPECT_GT(folded_runs, 1000);  // the functions exercise the fold
}

TEST(FunctionInterpreter, WhileLoops) {
  Runner run;
  auto r = run(counting_loop(std::nullopt, 3.f));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r->as_float(), 3.f);

  r = run(counting_loop(std::nullopt, 1e9f));  // default limit: exactly 100 passes
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r->as_float(), 100.f);
  r = run(counting_loop(Value::of_int(7), 1e9f));
  EXPECT_EQ(*r->as_float(), 7.f);
  r = run(counting_loop(Value::of_float(2.5f), 1e9f));
  EXPECT_EQ(*r->as_float(), 3.f);
  r = run(counting_loop(Value::of_int(-1), 1e9f));
  EXPECT_EQ(r.error(), "function exceeded its execution budget; check loop termination");

  // cond true at the first check: init is the result, loop never runs.
  FunctionGraph g;
  constant(g, 1, 5.f);
  boolean(g, 2, true);
  constant(g, 3, 0.f);
  add(g, 4, "div", {3, 3});  // would fail if it ran
  add(g, 5, "while", {1, 2, 4});
  g.output = 5;
  r = run(g);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r->as_float(), 5.f);
  EXPECT_EQ(run.used(), 2u + 2u + 2u + 1u);  // while, init, cond, one check
}

TEST(FunctionInterpreter, LazyControlAndErrors) {
  FunctionGraph g;
  boolean(g, 1, true);
  constant(g, 2, 1.f);
  iconstant(g, 3, 0);
  add(g, 4, "div", {3, 3});
  add(g, 5, "tofloat", {4});
  add(g, 6, "ifelse", {1, 2, 5});
  g.output = 6;
  Runner run;
  auto r = run(g);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r->as_float(), 1.f);
  g.nodes[0].value = Value::of_bool(false);
  EXPECT_EQ(run(g).error(), "Division (4): div: integer overflow or division by zero");
  g.nodes[0].value = Value::of_float(1.f);
  g.nodes[0].op = "const_float1";
  EXPECT_EQ(run(g).error(), "expected boolean, got float");

  FunctionGraph seq;
  constant(seq, 1, 1.f);
  add(seq, 2, "set", {1}, Value::of_text("x"));
  add(seq, 3, "get_float1", {}, Value::of_text("x"));
  add(seq, 4, "sequence", {2, 3});
  seq.output = 4;
  r = run(seq);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r->as_float(), 1.f);

  FunctionGraph typed;
  iconstant(typed, 1, 3).type_code = 0;
  add(typed, 2, "neg", {1}).type_code = 256;
  typed.output = 2;
  EXPECT_EQ(run(typed).error(), "function returned int, expected native type 256");

  FunctionGraph color;  // a colour satisfies Float4, an enum Integer
  add(color, 1, "get_float4", {}, Value::of_text("c"));
  color.output = 1;
  run.vars["c"] = Value::of_color({1, 0, 0, 1});
  EXPECT_TRUE(run(color));
}

TEST(FunctionInterpreter, RandomSeed) {
  FunctionGraph g;
  constant(g, 1, 1.f);
  add(g, 2, "rand", {1});
  add(g, 3, "rand", {1});
  add(g, 4, "add", {2, 3});
  g.output = 4;
  Runner run;
  auto p = compile(g);
  struct Case {
    std::optional<Value> seed;
    std::uint32_t state;
  };
  const Case cases[] = {
      {std::nullopt, 0},
      {Value::of_float(2.5f), 3},
      {Value::of_float(-2.5f), static_cast<std::uint32_t>(-3)},
      {Value::of_float(3.0e9f), 2147483647},
      {Value::of_float(std::numeric_limits<float>::infinity()), 0},
      {Value::of_text("7"), 0},
      {Value::of_int2({7, 9}), 7},
      {Value::of_bool(true), 1},
  };
  for (const Case& c : cases) {
    run.vars.clear();
    if (c.seed) run.vars["$randomseed"] = *c.seed;
    run.ctx.variables = &run.vars;
    std::uint64_t budget = 1000;
    auto r = run_function_program(*p, run.ctx, run.machine, budget);
    ASSERT_TRUE(r);
    std::uint32_t s = c.state;
    const float u0 = fn::random_draw(s);
    const float u1 = fn::random_draw(s);
    EXPECT_EQ(*r->as_float(), u0 + u1);
    EXPECT_EQ(run.machine.random_state, s);
  }
}

}  // namespace function_program_test
}  // namespace olv

namespace olv {
namespace function_program_test {

TEST(FunctionOperations, DefaultParameters) {
  struct Case {
    const char* op;
    std::optional<Value> want;
  };
  const Case cases[] = {
      {"get_float2", Value::of_text("")},
      {"get_nonsense", Value::of_text("")},
      {"get_", Value::of_text("")},
      {"set", Value::of_text("")},
      {"isdefined", Value::of_text("")},
      {"while", Value::of_int(100)},
      {"iswizzle3", Value::of_int3({0, 1, 2})},
      {"samplecol", Value::of_int2({0, 1})},
      {"const_float1", Value::of_float(0.5f)},
      {"const_float4", Value::of_float4({0, 0, 0, 1})},
      {"const_int2", Value::of_int2({0, 0})},
      {"const_bool", Value::of_bool(false)},
      {"add", std::nullopt},
      {"get", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_function_operation(c.op), c.want) << c.op;
}

}  // namespace function_program_test
}  // namespace olv

namespace olv {
namespace function_program_test {

// The column kernels check their columns once a pass in the checked build,
// not at each lane: a column short of a block's lanes, or one freed, is
// still reported there.
TEST(FunctionBlockKernelsDeathTest, CheckedBuildsReportColumnsOutsideTheirMemory) {
  if (!OLV_ADDRESS_SANITIZER) GTEST_SKIP() << "memory is not checked in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const FunctionContext ctx;
  const block_kernels::Runner add = block_kernels::componentwise_kernel(FunctionOp::add, true);
  ASSERT_NE(add, nullptr);
  auto run = [&](const float* a, float* r) {
    FunctionBlockPass p{.run = add, .in = {a, a, a}, .out = {r}};
    return p.run(p, ctx);
  };
  std::vector<float> whole(function_block_lanes, 1.0f), result(function_block_lanes);
  EXPECT_TRUE(run(whole.data(), result.data()));
  EXPECT_EQ(result.back(), 2.0f);
  auto short_column = std::make_unique<float[]>(function_block_lanes - 1);
  EXPECT_DEATH(run(whole.data(), short_column.get()), "heap-buffer-overflow");
  EXPECT_DEATH(
      {
        auto freed = std::make_unique<float[]>(function_block_lanes);
        const float* gone = freed.get();
        freed.reset();
        run(gone, result.data());
      },
      "heap-use-after-free");
}

}  // namespace function_program_test
}  // namespace olv
