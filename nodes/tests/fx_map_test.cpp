// The FX-map cook: the pattern graph walk (visit order, variables, seeds,
// budgets) and the drawing of pattern instances (shapes, image patterns,
// compositing, tiling, pixel budget).
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "nodes/atomic/cooks.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/fxmap/fx_map.hpp"
#include "nodes/tests/support.hpp"

namespace olv {
namespace fx_map_test {

using namespace olv::test;
using Slots = std::vector<std::optional<std::uint32_t>>;

// pattern_node resizes the child list to the number of slots of the kind, so a test lists children
// up to the last slot it fills, and std::nullopt stands for an empty slot before it.
PatternNode quadrant(std::uint32_t id, ValueMap parameters, Slots children = {}) {
  return pattern_node(id, PatternNodeKind::Paramset, std::move(children), std::move(parameters));
}
// Slot 0 is walked once, whatever n is, and slot 1 n times after it. With n = 3 and children {2,
// 4}, node 2 is visited once and node 4 three times.
PatternNode iterate(std::uint32_t id, std::int32_t n, Slots children) {
  return pattern_node(id, PatternNodeKind::Addnode, std::move(children),
                      {{"numberadded", Value::of_int(n)}});
}

// Holds what the walk and the cook need: the graph and an opacity of 1. Colour mode and background
// stay unset, so a test that depends on them adds them itself.
CookContext fx_context(std::vector<PatternNode> nodes, std::optional<std::uint32_t> root,
                       std::uint32_t w = 8, std::uint32_t h = 8) {
  PatternGraph g;
  g.nodes = std::move(nodes);
  g.root = root;
  CookContext c;
  c.parameters["pattern"] = Value::of_pattern_graph(std::move(g));
  c.parameters["opacity"] = Value::of_float(1.f);
  c.width = w;
  c.height = h;
  return c;
}

Value fn(FunctionGraph g) { return Value::of_function(std::move(g)); }
Value var_float(std::string_view name) {
  return fn(FunctionGraph::from_variable(name, TypeCode::Float));
}
// A function that reads the integer variable `name` as a float.
Value var_int_as_float(std::string_view name) {
  // The integer has to go through "tofloat" because the tests place it in float fields, such as
  // the rotation, to read it back from the instance.
  FunctionGraph g;
  add(g, 1, "get_integer1", {}, Value::of_text(std::string(name)));
  add(g, 2, "tofloat", {1});
  g.output = 2;
  return fn(std::move(g));
}

// The variation comes from "patternsuppl", which the walk tests use as a probe: each node writes a
// recognisable number there, so the returned list shows which nodes were visited and in what
// order.
std::vector<float> variations(const std::vector<PatternInstance>& list) {
  std::vector<float> out;
  for (const PatternInstance& p : list) out.push_back(p.variation);
  return out;
}

// --- walk ------------------------------------------------------------------

TEST(FxMapWalk, NoRootAndTheDefaultGraphPlaceNothing) {
  // The graph does hold a quadrant that would draw, but with no root the walk never reaches it.
  // The output is then the plain background.
  CookContext c = fx_context({quadrant(1, {{"patterntype", Value::of_int(2)}})}, std::nullopt, 4, 2);
  c.parameters["background"] = Value::of_color({0.5f, 0.25f, 1.f, 1.f});
  c.parameters["color_mode"] = Value::of_bool(true);
  CookResult r = cook_fx_map(c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(test::same_pixels(r->front(), new_filled_image(4, 2, true, {0.5f, 0.25f, 1.f, 1.f})));
  // Grey output takes the background colour's luma.
  c.parameters["color_mode"] = Value::of_bool(false);
  r = cook_fx_map(c);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->front().data()[0], luma(0.5f, 0.25f, 1.f));

  const NodeDefinition* def = node_definition("fx_map");
  ASSERT_NE(def, nullptr);
  CookContext d;
  // The catalogue's own default graph must walk without an error and give an empty list. That
  // differs from a context with no "pattern" parameter, which is an error.
  d.parameters["pattern"] = def->parameter("pattern")->default_value;
  auto walked = walk_pattern_graph(d);
  ASSERT_TRUE(walked) << walked.error();
  EXPECT_TRUE(walked->empty());
}

TEST(FxMapWalk, VisitOrderSwitchDotAndQuadrantPlacement) {
  // Iterate(slot 0: Quadrant A, slot 1: Switch -> Dot -> Quadrant B) x 3,
  // B numbering its iterations; A has a child in slot 3.
  const Value number = var_float("$number");
  // Node 4 has its switch set to true, which picks slot 1 (node 5, then 6) over slot 0 (node 7).
  // Should the switch pick wrongly, kind 9 would turn up in the list.
  std::vector<PatternNode> nodes = {
      iterate(1, 3, {2, 4}),
      quadrant(2, {{"patterntype", Value::of_int(3)},
                   {"patternsuppl", Value::of_float(-1.f)},
                   {"branchoffset", Value::of_float2({0.1f, 0.f})}},
               {std::nullopt, std::nullopt, std::nullopt, 3}),
      quadrant(3, {{"patterntype", Value::of_int(5)}, {"patternsuppl", var_float("$depth")},
                   {"frameoffset", Value::of_float2({0.f, 0.5f})}}),
      pattern_node(4, PatternNodeKind::Markov2, {7, 5}, {{"switch", Value::of_bool(true)}}),
      pattern_node(5, PatternNodeKind::Passthrough, {6}),
      quadrant(6, {{"patterntype", Value::of_int(4)}, {"patternsuppl", number}}),
      quadrant(7, {{"patterntype", Value::of_int(9)}}),
  };
  auto r = walk_pattern_graph(fx_context(nodes, 1));
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 5u);
  // A gives -1, then its child gives its depth, 1, before the iterations start. B follows with
  // $number 0, 1 and 2, so numbering starts at zero and the walk goes depth first.
  EXPECT_EQ(variations(*r), (std::vector<float>{-1.f, 1.f, 0.f, 1.f, 2.f}));
  EXPECT_EQ((*r)[0].kind, 3);
  EXPECT_EQ((*r)[1].kind, 5);
  EXPECT_EQ((*r)[2].kind, 4);
  // A moved by its branch offset; its slot-3 child a quarter cell down-right
  // of that, at half the scale, with its pattern offset scaled too.
  EXPECT_EQ((*r)[0].position, (Float2{0.6f, 0.5f}));
  // In x, 0.6 + 0.25 = 0.85. In y, A's 0.5 + 0.25 = 0.75, and the child's own frame offset of 0.5
  // counts half at this scale, adding 0.25.
  EXPECT_EQ((*r)[1].position, (Float2{0.85f, 0.75f + 0.25f}));
  EXPECT_EQ((*r)[1].size, (Float2{0.5f, 0.5f}));
  EXPECT_EQ((*r)[0].color, (Float4{1.f, 1.f, 1.f, 1.f}));
}

TEST(FxMapWalk, DepthScaleAndInheritedSeeds) {
  // Root -> slot 0 -> slot 1 chain; the middle node fixes its seed to 7.
  const Value depthpow2 = var_float("$depthpow2");
  // Each node reports two things: $depthpow2 through its variation and the seed it sees,
  // $randomseed, through its rotation.
  std::vector<PatternNode> nodes = {
      quadrant(1, {{"patterntype", Value::of_int(2)}, {"patternsuppl", depthpow2},
                   {"patternrotation", var_int_as_float("$randomseed")}},
               {2}),
      quadrant(2, {{"patterntype", Value::of_int(2)}, {"patternsuppl", depthpow2},
                   {"patternrotation", var_int_as_float("$randomseed")},
                   {"randominherited", Value::of_bool(false)}, {"randomseed", Value::of_int(7)}},
               {std::nullopt, 3}),
      quadrant(3, {{"patterntype", Value::of_int(2)}, {"patternsuppl", depthpow2},
                   {"patternrotation", var_int_as_float("$randomseed")}}),
  };
  CookContext c = fx_context(nodes, 1);
  // The seed that the root inherits. Node 1 must therefore report 42, while node 2 sets its own
  // seed.
  c.function_setting = 42;
  auto r = walk_pattern_graph(c);
  ASSERT_TRUE(r) << r.error();
  // $depthpow2 is 1 at the root and halves with each level down.
  EXPECT_EQ(variations(*r), (std::vector<float>{1.f, 0.5f, 0.25f}));
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].rotation, 42.f);
  EXPECT_EQ((*r)[1].rotation, 7.f);
  // Node 3 sets no seed and gets 7 from its parent, not the 42 of the context: a fixed seed
  // replaces the inherited one for the whole branch below.
  EXPECT_EQ((*r)[2].rotation, 7.f);
}

TEST(FxMapWalk, VariablesFlowForwardAndDown) {
  // "opacity" sets v; "patterntype" (evaluated before it) tests whether v is
  // defined; "patternsuppl" (after it) reads it. The child inherits v.
  FunctionGraph type;
  // Gives 3 when v is defined and 2 when it isn't, so the kind of each instance tells whether v
  // was known at the time "patterntype" was evaluated.
  add(type, 1, "isdefined", {}, Value::of_text("v"));
  iconstant(type, 2, 3);
  iconstant(type, 3, 2);
  add(type, 4, "ifelse", {1, 2, 3});
  type.output = 4;
  FunctionGraph colour;
  add(colour, 1, "const_float4", {}, Value::of_float4({0.5f, 0.25f, 0.125f, 1.f}));
  // "set" also returns the value it stores, so this function both defines v and supplies the
  // instance's colour.
  add(colour, 2, "set", {1}, Value::of_text("v"));
  colour.output = 2;
  FunctionGraph read;
  add(read, 1, "get_float4", {}, Value::of_text("v"));
  // Picks the component at index 1, counted from zero: 0.25 of {0.5, 0.25, 0.125, 1}.
  add(read, 2, "swizzle1", {1}, Value::of_int(1));
  read.output = 2;
  const ValueMap params = {{"patterntype", fn(type)}, {"opacity", fn(colour)},
                           {"patternsuppl", fn(read)}};
  // Both nodes share the same parameters, so a difference between their results can come only from
  // the variables they see. The root finds v undefined and gets kind 2; the child already has v
  // from the root and gets kind 3.
  auto r = walk_pattern_graph(fx_context({quadrant(1, params, {2}), quadrant(2, params)}, 1));
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].kind, 2);
  EXPECT_EQ((*r)[1].kind, 3);
  EXPECT_EQ(variations(*r), (std::vector<float>{0.25f, 0.25f}));
  EXPECT_EQ((*r)[0].color, (Float4{0.5f, 0.25f, 0.125f, 1.f}));
}

TEST(FxMapWalk, BudgetsAndFailures) {
  const ValueMap nothing = {{"patterntype", Value::of_int(0)}};
  // Two nested iterations multiply: an outer count of 5000 gives 5000 x 10 = 50000 visits of node
  // 3, and 10000 gives 100000. Each count on its own is within the limit for a single node.
  auto nested = [&](std::int32_t outer) {
    return fx_context({iterate(1, outer, {std::nullopt, 2}), iterate(2, 10, {std::nullopt, 3}),
                       quadrant(3, nothing)},
                      1);
  };
  // A count of 10000 passes the check on a single iteration node, and it is the total over the
  // walk that fails. The case with 10001 below fails on the node's own count instead.
  EXPECT_EQ(walk_pattern_graph(nested(10000)).error(), "pattern graph exceeded its execution budget");
  EXPECT_TRUE(walk_pattern_graph(nested(5000)));

  // The output names node 9, which the function doesn't have. Placed in a node that the root can't
  // reach, it shows that functions are compiled for the whole graph before the walk.
  FunctionGraph headless = FunctionGraph::from_constant(Value::of_float(1.f));
  headless.output = 9;
  const std::int32_t no_type = 0;
  struct Case {
    const char* name;
    std::vector<PatternNode> nodes;
    const char* error;
  };
  const Case cases[] = {
      {"too many iterations", {iterate(1, 10001, {2, 2}), quadrant(2, nothing)},
       "pattern iteration count exceeds the execution budget"},
      {"negative iterations", {iterate(1, -1, {2, 2}), quadrant(2, nothing)},
       "iteration count cannot be negative"},
      {"text colour",
       {quadrant(1, {{"patterntype", Value::of_int(2)}, {"opacity", Value::of_text("red")}})},
       "pattern color must be a float or float4"},
      {"unreachable node does not compile",
       {quadrant(1, nothing), quadrant(2, {{"patternsuppl", fn(headless)}})},
       "function has no result node"},
      {"invalid graph", {quadrant(1, nothing, {5})}, "missing pattern node 5"},
      {"budget of a function",
       {quadrant(1, {{"patterntype", Value::of_int(no_type)},
                     {"patternsuppl", fn([] {
                        // The condition is a constant false, and "while" runs until its condition
                        // becomes true, so this loop can't end by itself. With a pass limit of -1
                        // it is the function's execution budget that stops it, even though the
                        // pattern type is 0.
                        FunctionGraph g;
                        constant(g, 1, 0.f);
                        boolean(g, 2, false);
                        add(g, 3, "while", {1, 2, 1}, Value::of_int(-1));
                        g.output = 3;
                        return g;
                      }())}})},
       "function exceeded its execution budget; check loop termination"},
  };
  for (const Case& c : cases) {
    auto r = walk_pattern_graph(fx_context(c.nodes, 1));
    // The assertion has to come first, as error() may be read only from a failed result.
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }

  // Zero iterations still visit slot 0 once.
  auto r = walk_pattern_graph(
      fx_context({iterate(1, 0, {2, 2}), quadrant(2, {{"patterntype", Value::of_int(2)}})}, 1));
  // Both slots hold node 2, so a wrongly run iteration would show up as a second instance.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 1u);

  CookContext missing;
  EXPECT_EQ(walk_pattern_graph(missing).error(), "missing pattern graph");

  // The flag is raised before the cook starts. The same graph walks successfully above, so the
  // error here can come only from the flag.
  std::atomic<bool> cancel{true};
  CookContext c = nested(5000);
  c.cancel = &cancel;
  EXPECT_EQ(cook_fx_map(c).error(), "cancelled");
}

// 50000 visits, each running a function of about 65000 steps: minutes of
// work that a cancel raised while it runs ends within a visit.
TEST(FxMapWalk, CancelStopsARunningWalk) {
  // Counting up by 1 can't reach 1e9 in 5000 passes, so the pass limit decides how long each call
  // takes.
  const FunctionGraph slow = counting_loop(Value::of_int(5000), 1e9f);
  std::atomic<bool> cancel{false};
  CookContext c = fx_context({iterate(1, 5000, {std::nullopt, 2}), iterate(2, 10, {std::nullopt, 3}),
                              quadrant(3, {{"patternsuppl", fn(slow)}})},
                             1);
  c.cancel = &cancel;
  CookResult r;
  // The thread uses r, c and cancel by reference, so it must be joined before they go out of
  // scope, and r may be read only after the join. The flag may be raised before or during the
  // walk; both must end in "cancelled".
  std::thread cook([&] { r = cook_fx_map(c); });
  cancel = true;
  cook.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cancelled");
}

TEST(FxMapWalk, ImageIndexSelectsTheInput) {
  // The walk turns an image index into kind 255 + index, with 0 treated as 1: index 256 gives 511.
  // A failed walk gives -1, which matches no expected kind.
  auto kind_for = [](std::int32_t index) {
    auto r = walk_pattern_graph(fx_context(
        {quadrant(1, {{"patterntype", Value::of_int(1)}, {"imageindex", Value::of_int(index)}})}, 1));
    return r ? r->front().kind : -1;
  };
  EXPECT_EQ(kind_for(0), 256);
  EXPECT_EQ(kind_for(1), 256);
  EXPECT_EQ(kind_for(256), 511);
  // The walk lets 512 through; it is the drawing that rejects it, as RejectedInstances checks.
  EXPECT_EQ(kind_for(257), 512);
}

// --- drawing ---------------------------------------------------------------

PatternInstance square() { return PatternInstance{}; }

// For calls to draw_pattern_instances, which takes the instances directly and needs no pattern
// graph. The background is opaque black, so in colour output an added alpha lands on top of 1.
CookContext draw_context(std::uint32_t w, std::uint32_t h, bool color = false) {
  CookContext c;
  c.width = w;
  c.height = h;
  c.parameters["opacity"] = Value::of_float(1.f);
  c.parameters["color_mode"] = Value::of_bool(color);
  c.parameters["background"] = Value::of_color({0.f, 0.f, 0.f, 1.f});
  return c;
}

TEST(FxMapDraw, FullSquareCoversEveryPixel) {
  // The sides differ so that swapping width and height would be noticed.
  CookContext c = fx_context({quadrant(1, {{"patterntype", Value::of_int(2)}})}, 1, 16, 12);
  CookResult r = cook_fx_map(c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(test::same_pixels(r->front(), new_filled_image(16, 12, false, {1.f, 0, 0, 0})));
}

TEST(FxMapDraw, RotatedSquareWrapsOnlyWithTiling) {
  PatternInstance p = square();
  // Rotation is in turns, so 0.125 is 45 degrees. The square becomes a diamond reaching about
  // 0.707 from the centre, which overhangs each edge of the image by about 0.207 and leaves the
  // corners bare.
  p.rotation = 0.125f;
  CookContext c = draw_context(16, 16);
  auto plain = draw_pattern_instances(c, {p});
  ASSERT_TRUE(plain) << plain.error();
  c.tiling = true;
  auto tiled = draw_pattern_instances(c, {p});
  ASSERT_TRUE(tiled) << tiled.error();
  auto at = [](const Image& img, int x, int y) { return img.data()[x + 16 * y]; };
  EXPECT_EQ(at(*plain, 0, 8), 1.f);
  EXPECT_EQ(at(*tiled, 0, 8), 2.f);  // its own cover plus the overhang of the right edge
  EXPECT_EQ(at(*tiled, 8, 0), 2.f);
  EXPECT_EQ(at(*plain, 0, 0), 0.f);
  // The corner pixel stays outside the diamond, and so do the copies wrapped from the other sides,
  // so tiling adds nothing here.
  EXPECT_EQ(at(*tiled, 0, 0), 0.f);
  EXPECT_EQ(at(*tiled, 8, 8), 1.f);
}

TEST(FxMapDraw, CompositingModes) {
  struct Case {
    const char* name;
    float background;
    std::int32_t blending;
    float alpha;
    float value;  // of the second square over the first, both grey 0.75
    float want;
  };
  // Blending 1 computes value + old * (1 - alpha), without multiplying the value by alpha. With
  // alpha 0 that is 0.5 + 0.75 = 1.25; with alpha 1 the old 0.75 drops out and 0.5 remains.
  const Case cases[] = {
      {"add sums past one", 0.f, 0, 1.f, 0.75f, 1.5f},
      {"max keeps the larger", 0.f, 2, 1.f, 0.5f, 0.75f},
      {"blend alpha 0 adds", 0.f, 1, 0.f, 0.5f, 1.25f},
      {"blend alpha 1 replaces", 0.f, 1, 1.f, 0.5f, 0.5f},
  };
  for (const Case& k : cases) {
    PatternInstance first = square();
    first.color = {0.75f, 0.75f, 0.75f, 1.f};
    PatternInstance second = square();
    second.blending = k.blending;
    second.color = {k.value, k.value, k.value, k.alpha};
    auto r = draw_pattern_instances(draw_context(4, 4), {first, second});
    ASSERT_TRUE(r) << k.name << r.error();
    EXPECT_EQ(r->data()[5], k.want) << k.name;
  }
  // Grey output reads only the red multiplier; colour output all four.
  PatternInstance p = square();
  p.color = {0.25f, 0.5f, 0.75f, 0.5f};
  auto grey = draw_pattern_instances(draw_context(2, 2), {p});
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->data()[3], 0.25f);
  auto colour = draw_pattern_instances(draw_context(2, 2, true), {p});
  ASSERT_TRUE(colour);
  // The alpha is 1.5 because Add also sums alpha: 1 from the background plus 0.5 from the
  // instance.
  EXPECT_EQ(std::vector<float>(colour->data(), colour->data() + 4),
            (std::vector<float>{0.25f, 0.5f, 0.75f, 1.5f}));
  // The node's opacity scales every source and is not clamped above.
  CookContext c = draw_context(2, 2);
  c.parameters["opacity"] = Value::of_float(2.f);
  // The red multiplier 0.25 times the opacity 2 gives 0.5.
  EXPECT_EQ(draw_pattern_instances(c, {p})->data()[0], 0.5f);
}

TEST(FxMapDraw, ImagePatterns) {
  // A 2 x 2 colour input drawn over a 4 x 4 output with nearest filtering.
  const Image input = test::color_image(
      2, 2, {{1.f, 0.f, 0.f, 0.5f}, {0.f, 1.f, 0.f, 1.f}, {0.f, 0.f, 1.f, 1.f}, {1.f, 1.f, 1.f, 0.f}});
  PatternInstance p = square();
  p.kind = 256;
  p.filtering = 0;
  CookContext c = draw_context(4, 4, true);
  c.parameters["background"] = Value::of_color({0.f, 0.f, 0.f, 0.f});
  // Input 0 is the background and the pattern images follow it, so kind 256 reads input 1. Leaving
  // out the empty first entry would turn the image into the background.
  c.inputs = {std::nullopt, input};
  auto r = draw_pattern_instances(c, {p});
  ASSERT_TRUE(r) << r.error();
  const float* px = r->data();
  // Straight colours are weighted by their alpha.
  EXPECT_EQ(std::vector<float>(px, px + 4), (std::vector<float>{0.5f, 0.f, 0.f, 0.5f}));
  // The last output pixel falls in the input's white pixel with alpha 0, which the weighting turns
  // into zero. Marked as premultiplied, the same pixel keeps its white, as checked next.
  EXPECT_EQ(std::vector<float>(px + 4 * 15, px + 4 * 16), (std::vector<float>{0.f, 0.f, 0.f, 0.f}));
  p.premultiplied = true;
  r = draw_pattern_instances(c, {p});
  EXPECT_EQ(std::vector<float>(r->data() + 4 * 15, r->data() + 4 * 16),
            (std::vector<float>{1.f, 1.f, 1.f, 0.f}));

  // Bilinear filtering (the default) blends neighbouring input pixels; nearest
  // takes the one the position falls in.
  CookContext ramp = draw_context(4, 1);
  ramp.inputs = {std::nullopt, test::grey_image(2, 1, {0.f, 1.f})};
  PatternInstance q = square();
  q.kind = 256;
  auto bilinear = draw_pattern_instances(ramp, {q});
  ASSERT_TRUE(bilinear) << bilinear.error();
  // The output centres fall at -0.25, 0.25, 0.75 and 1.25 in input pixels. Positions past the
  // first or last pixel take that pixel's value, so the ends are exactly 0 and 1 and don't blend
  // with the opposite side.
  EXPECT_EQ(std::vector<float>(bilinear->data(), bilinear->data() + 4),
            (std::vector<float>{0.f, 0.25f, 0.75f, 1.f}));
  q.filtering = 0;
  auto nearest = draw_pattern_instances(ramp, {q});
  EXPECT_EQ(std::vector<float>(nearest->data(), nearest->data() + 4),
            (std::vector<float>{0.f, 0.f, 1.f, 1.f}));

  // An unconnected input draws transparent black: Add leaves the output, Max
  // lifts negative values to 0.
  CookContext g = draw_context(4, 4);
  g.parameters["background"] = Value::of_color({-0.5f, -0.5f, -0.5f, 1.f});
  // Kind 300 refers to input 45 (300 - 255), and this context has no inputs at all. A missing
  // image is no error.
  p.kind = 300;
  EXPECT_EQ(draw_pattern_instances(g, {p})->data()[0], -0.5f);
  p.blending = 2;
  EXPECT_EQ(draw_pattern_instances(g, {p})->data()[0], 0.f);
}

TEST(FxMapDraw, BackgroundInputAndEmptyList) {
  const Image grey = test::noise(4, 4, false, 3);
  CookContext c = draw_context(4, 4, true);
  // A connected input 0 takes the place of the background colour, and a grey one is converted to
  // colour to suit the output.
  c.inputs = {grey};
  auto r = draw_pattern_instances(c, {});
  ASSERT_TRUE(r);
  EXPECT_TRUE(test::same_pixels(*r, grey.to_color()));
  // Drawing never writes into the input's buffer.
  PatternInstance p = square();
  r = draw_pattern_instances(c, {p});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data()[0], grey.data()[0] + 1.f);
  // Compares with newly generated noise, which relies on test::noise giving the same pixels for
  // the same arguments.
  EXPECT_TRUE(test::same_pixels(grey, test::noise(4, 4, false, 3)));
}

TEST(FxMapDraw, RejectedInstances) {
  const float inf = std::numeric_limits<float>::infinity();
  auto with = [](auto change) {
    PatternInstance p = square();
    change(p);
    return p;
  };
  struct Case {
    const char* name;
    PatternInstance instance;
    bool tiling;
    const char* error;
  };
  // Built-in shapes end at 18 and image kinds at 511, so 19 and 512 are the first values past each
  // range. The two oversized boxes need tiling: without it the box is clipped to the image, and
  // 3000 x 3000 draws normally.
  const Case cases[] = {
      {"infinite size", with([&](auto& p) { p.size = {inf, 1.f}; }), false,
       "pattern parameters must be finite"},
      {"NaN colour", with([](auto& p) { p.color[3] = std::nanf(""); }), false,
       "pattern parameters must be finite"},
      {"kind 19", with([](auto& p) { p.kind = 19; }), false, "unsupported pattern 19"},
      {"kind 512", with([](auto& p) { p.kind = 512; }), false, "unsupported pattern 512"},
      {"blending 3", with([](auto& p) { p.blending = 3; }), false,
       "unsupported pattern blending mode 3"},
      {"box beyond the budget", with([](auto& p) { p.size = {3000.f, 3000.f}; }), true,
       "pattern rendering exceeded its pixel budget"},
      {"box beyond 64 bits", with([](auto& p) { p.size = {1e30f, 1e30f}; }), true,
       "pattern bounds exceed the pixel budget"},
      {"overflowing sum", with([](auto& p) { p.color = {3e38f, 3e38f, 3e38f, 1.f}; }), false,
       "pattern accumulation overflowed"},
  };
  for (const Case& k : cases) {
    CookContext c = draw_context(8, 8);
    c.tiling = k.tiling;
    // The instance is passed twice for the sake of the overflow case: 3e38 still fits in a float,
    // but the sum of two doesn't.
    auto r = draw_pattern_instances(c, {k.instance, k.instance});
    ASSERT_FALSE(r) << k.name;
    EXPECT_EQ(r.error(), k.error) << k.name;
  }
  // A box that the clipping keeps small draws fine without tiling.
  EXPECT_TRUE(draw_pattern_instances(draw_context(8, 8),
                                     {with([](auto& p) { p.size = {3000.f, 3000.f}; })}));
  // A zero size is skipped before its kind is checked.
  auto r = draw_pattern_instances(draw_context(8, 8),
                                  {with([](auto& p) { p.size = {0.f, 0.f}; p.kind = 19; })});
  // Kind 19 is an error in the table above, so success here shows that the size is tested first.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data()[0], 0.f);
}

// Large boxes are drawn with rows in parallel; a tiled box several times the
// image's size must still give each pixel its writes in order.
TEST(FxMapDraw, LargeTiledBoxMatchesSmallTiles) {
  PatternInstance big = square();
  // Three times the image in each direction, so with tiling every pixel is written nine times.
  // Blending 1 depends on the order of those writes, which makes a wrong order visible.
  big.size = {3.f, 3.f};
  big.kind = 11;
  big.color = {0.3f, 0.3f, 0.3f, 0.7f};
  big.blending = 1;
  CookContext c = draw_context(256, 256);
  c.tiling = true;
  // The plain square goes first and sets every pixel to 1, the value that the expected buffer
  // starts from.
  auto r = draw_pattern_instances(c, {square(), big});
  ASSERT_TRUE(r) << r.error();
  // The same result pixel by pixel, computed here in plain order.
  std::vector<float> want(256 * 256, 1.f);
  // The box is centred on the image and three images wide, so it covers -256 to 511 on both axes.
  // Rows run from top to bottom and pixels from left to right, and this order is part of the
  // expected result.
  for (std::int64_t y = -256; y < 512; ++y)
    for (std::int64_t x = -256; x < 512; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / 256.f - 0.5f;
      const float dy = (static_cast<float>(y) + 0.5f) / 256.f - 0.5f;
      // The factors 1 and 0 are the cosine and sine of a zero rotation. Dividing by the size 3
      // brings u and v to -1..1 across the box.
      const float u = 2.f * (1.f * dx + 0.f * dy) / 3.f;
      const float v = 2.f * (1.f * dy - 0.f * dx) / 3.f;
      if (std::fabs(u) > 1.f || std::fabs(v) > 1.f) continue;
      const float s = std::cos(u * 3.1415927f) * 0.5f + 0.5f;
      // Adding 256 before the remainder keeps the index from going negative: x = -1 lands on
      // column 255.
      float& d = want[((x + 256) % 256) + 256 * ((y + 256) % 256)];
      // Same formula as in CompositingModes, with the shape's value s scaling both the colour and
      // the alpha. Where s is 1, the first write turns 1 into 0.3 + 1 * (1 - 0.7) = 0.6.
      d = s * 0.3f * 1.f + d * (1.f - std::clamp(s * 0.7f * 1.f, 0.f, 1.f));
    }
  // The comparison is exact, so regrouping the float arithmetic, here or in the drawing code, can
  // make it fail.
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(r->data()[i], want[i]) << i;
}

// Reviewed 64 x 64 renderings of the built-in shapes 2..18, quantized to bytes.
TEST(FxMapDraw, ShapesMatchTheirGoldenImages) {
  constexpr int side = 64;
  std::vector<std::uint8_t> got;
  for (std::int32_t kind = 2; kind <= 18; ++kind) {
    PatternInstance p;
    p.kind = kind;
    // Unequal sides and a rotation of a sixteenth of a turn (22.5 degrees) keep a swapped axis or
    // a reversed rotation from going unnoticed in symmetric shapes.
    p.size = {0.875f, 0.625f};
    p.rotation = 0.0625f;
    p.variation = 0.3f;
    auto r = draw_pattern_instances(draw_context(side, side), {p});
    ASSERT_TRUE(r) << kind << r.error();
    // One byte per pixel, shape after shape: 17 shapes of 4096 pixels make 69632 bytes. The golden
    // file has the same layout, so changing the side or the range of kinds means writing it again.
    for (float v : r->pixels()) got.push_back(quantize_byte(v));
  }
  const std::string path = std::string(OLVENIC_TEST_DATA) + "/fx_map_shapes.u8";
  // Setting this variable replaces the golden file with the current rendering. Such a run then
  // compares the result with itself, so the new images have to be checked by eye. The temporary
  // stream closes at the end of the statement, before the file is read back.
  if (std::getenv("OLVENIC_WRITE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(got.data()),
                                                static_cast<std::streamsize>(got.size()));
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> want{std::istreambuf_iterator<char>(in), {}};
  // Guards the indexing below, and also catches a missing file, which reads as empty.
  ASSERT_EQ(want.size(), got.size());
  // Allows a difference of one byte step for rounding. The message turns the index back into a
  // position: i = 4100 is pixel 4 of shape 3.
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_LE(std::abs(int{got[i]} - int{want[i]}), 1)
        << "shape " << 2 + i / (side * side) << " pixel " << i % (side * side);
}

}  // namespace fx_map_test
}  // namespace olv
