// The graph evaluator: order of the walk, graph-level settings, node kinds,
// error results, caching and cancellation.
#include <gtest/gtest.h>

#include <atomic>

#include "eval/evaluator.hpp"
#include "eval/node_inputs.hpp"
#include "eval/tests/eval_fixtures.hpp"
#include "image/buffer_pool.hpp"

namespace olv {
namespace evaluator_test {

using namespace eval_test;

struct Evaluator : ::testing::Test {
  // Shared by the runs of one test, which is what lets a second run hit. gtest builds a new
  // fixture for each test, so each starts with a cold cache.
  CookCache cache;
  PackageDocument package{"pkg"};

  GraphEvaluation run(const EvalContext& context = {}, std::size_t graph = 0) {
    return evaluate_graph(package, graph, context, cache);
  }
  // Made on first use, so that a test can also call run() while the package still has no graph.
  // The reference dies when package.graphs is cleared.
  Graph& graph() {
    if (package.graphs.empty()) package.graphs.push_back(small_graph("main"));
    return package.graphs[0];
  }
};

// Ids in the iteration order of e.nodes, which says nothing about the order in which the nodes
// ran.
std::vector<NodeId> keys(const GraphEvaluation& e) {
  std::vector<NodeId> out;
  for (const auto& [id, r] : e.nodes) out.push_back(id);
  return out;
}

TEST_F(Evaluator, OrderRequestsAndCancellation) {
  {
    SCOPED_TRACE("index equal to the graph count");
    // graph() has not been called yet, so the package is empty and index 0 is already one past the
    // end. The result is an empty evaluation, not a failure.
    const GraphEvaluation e = run({}, 0);
    EXPECT_TRUE(e.nodes.empty());
    EXPECT_EQ(e.total_time_ms, 0.0f);
    EXPECT_FALSE(e.cancelled);
  }
  Graph& g = graph();
  const NodeId a = add(g, "uniform");
  const NodeId b = add(g, "uniform");
  const NodeId c = add(g, "uniform");
  {
    // Unwired nodes run in the order 3, 2, 1: seen through the cache, where
    // the first of three identical nodes is the one that cooks.
    const GraphEvaluation e = run();
    // The result lists the nodes by ascending id although c ran first; only the from_cache flags
    // below show the order of the walk.
    ASSERT_EQ(keys(e), (std::vector<NodeId>{a, b, c}));
    EXPECT_FALSE(node_result(e, c).from_cache);
    EXPECT_TRUE(node_result(e, b).from_cache);
    EXPECT_TRUE(node_result(e, a).from_cache);
  }
  const NodeId blur = add(g, "blur");  // 4
  const NodeId five = add(g, "levels");  // 5
  add(g, "uniform");                      // 6
  const NodeId seven = add(g, "uniform");
  wire(g, b, "output", five, "input");
  {
    EvalContext ctx;
    // Asking for one node brings in what it is wired to: five needs b, and the other unwired nodes
    // are not evaluated at all.
    ctx.requested_nodes = std::vector<NodeId>{five};
    EXPECT_EQ(keys(run(ctx)), (std::vector<NodeId>{b, five}));
  }
  {
    SCOPED_TRACE("a loop is left out, the rest evaluates");
    g.connections.push_back({blur, "output", blur + 100, "input"});  // dangling wire is harmless
    g.connections.push_back({seven, "output", blur, "input"});
    const GraphEvaluation e = run();
    // Three uniforms, blur, levels and two more uniforms make 7; the dangling wire to node 104
    // adds no entry.
    EXPECT_EQ(e.nodes.size(), 7u);
    // Closes the loop seven -> blur -> seven. It is pushed straight into the list, without
    // connect, and counts as a loop whatever its port is called.
    g.connections.push_back({blur, "output", seven, "nothing"});
    const GraphEvaluation looped = run();
    EXPECT_FALSE(looped.nodes.contains(blur));
    EXPECT_FALSE(looped.nodes.contains(seven));
    EXPECT_TRUE(looped.nodes.contains(five));
  }
  {
    // The flag is set before the run starts, so not even the first node is cooked and the result
    // is empty but marked as cancelled.
    auto flag = std::make_shared<std::atomic<bool>>(true);
    EvalContext ctx;
    ctx.cancel = flag;
    const GraphEvaluation e = run(ctx);
    EXPECT_TRUE(e.nodes.empty());
    EXPECT_TRUE(e.cancelled);
  }
}

TEST_F(Evaluator, GraphSizeSeedAndInheritedSettings) {
  struct Case {
    std::int32_t stored;
    std::uint32_t pixels;
  };
  // The stored width is an exponent held to 4..13: 3 would be 8 pixels but gives 16, 10 gives
  // 1024, and 20 gives 8192. A negative value lands at the upper end, not the lower, so -1 gives
  // 8192 too.
  for (const Case c : {Case{3, 16}, Case{10, 1024}, Case{20, 8192}, Case{-1, 8192}}) {
    SCOPED_TRACE(c.stored);
    package.graphs.clear();
    // Clearing the list made the previous pass's reference invalid, so each pass has to fetch the
    // graph again.
    Graph& g = graph();
    g.size = {c.stored, 4};
    g.seed = 1;
    // A preview cap keeps the cook itself small.
    const NodeId u = add(g, "uniform");
    EvalContext ctx;
    ctx.preview_cap = 16;
    const GraphEvaluation e = run(ctx);
    const NodeResult& r = node_result(e, u);
    // The settings keep the full size even though the cap of 16 shrinks the cooked image.
    EXPECT_EQ(r.settings.width, c.pixels);
    EXPECT_EQ(r.settings.height, 16u);
    // The graph's seed of 1 does not reach the node unchanged; the settings hold a different
    // value.
    EXPECT_EQ(r.settings.seed, 0x9E3779B9u);
  }
}

TEST_F(Evaluator, PreviewCapScalesTheCookSize) {
  struct Case {
    std::uint32_t w, h, cap, cw, ch;
  };
  // The longer side is brought down to the cap and the other follows in proportion: 1024 x 512 at
  // 256 is scaled by 1/4 to 256 x 128. A size within the cap is left alone. For 75 x 100 at 50 the
  // width is 37.5 and rounds up to 38. A cap of 0 still gives one pixel per side.
  for (const Case c : {Case{1024, 512, 256, 256, 128}, Case{200, 100, 256, 200, 100},
                       Case{1, 1, 0, 1, 1}, Case{16, 32, 0, 1, 1}, Case{75, 100, 50, 38, 50}}) {
    const auto [w, h] = capped_cook_size(c.w, c.h, c.cap);
    EXPECT_EQ(w, c.cw) << c.w << "x" << c.h << " cap " << c.cap;
    EXPECT_EQ(h, c.ch) << c.w << "x" << c.h << " cap " << c.cap;
  }
  Graph& g = graph();
  g.size = {10, 9};
  const NodeId u = add(g, "uniform");
  EvalContext ctx;
  ctx.preview_cap = 256;
  const GraphEvaluation e = run(ctx);
  // The cap changes only the pixels that are cooked: the node still reports 1024, while its image
  // is 256 x 128.
  EXPECT_EQ(node_result(e, u).settings.width, 1024u);
  EXPECT_EQ(output_image(e, u).width(), 256u);
  EXPECT_EQ(output_image(e, u).height(), 128u);
}

TEST_F(Evaluator, FailingNodesGetMagentaAndAreCookedAgain) {
  Graph& g = graph();
  const NodeId foo = add(g, "foo");
  const NodeId missing = add(g, "missing_node");
  g.find_node(missing)->label = "Old thing";
  const NodeId unlabelled = add(g, "missing_node");
  const NodeId blur = add(g, "blur");
  wire(g, foo, "output", blur, "input");  // no port: counts as unconnected

  const GraphEvaluation e = run();
  EXPECT_EQ(error_of(e, foo), "unknown node `foo`");
  EXPECT_EQ(error_of(e, missing), "unsupported node `Old thing`");
  // A missing node without a label is named `this node` in the message.
  EXPECT_EQ(error_of(e, unlabelled), "unsupported node `this node`");
  const NodeResult& r = node_result(e, foo);
  // A failed node still has outputs: one colour image in magenta at the graph's 32 x 32, with no
  // parameter values.
  ASSERT_EQ(r.outputs->size(), 1u);
  const Image& img = output_image(e, foo);
  EXPECT_TRUE(img.color());
  EXPECT_EQ(img.width(), 32u);
  EXPECT_EQ(img.pixel_rgba(0), (Rgba{1.0f, 0.0f, 1.0f, 1.0f}));
  EXPECT_TRUE(r.parameter_values.empty());
  // The failure upstream does not spread: blur sees an unconnected input and cooks normally.
  EXPECT_FALSE(node_result(e, blur).error);

  const GraphEvaluation again = run();
  EXPECT_EQ(error_of(again, foo), "unknown node `foo`");
  // Failed results are not taken from the cache, so foo is tried again on each run, while blur,
  // which succeeded, is reused.
  EXPECT_FALSE(node_result(again, foo).from_cache);
  EXPECT_TRUE(node_result(again, blur).from_cache);

  // The arguments are the name, the images made and the outputs expected. Two for three is an
  // error; an expected count of 0 accepts any number made, as the 2 here shows.
  EXPECT_EQ(output_count_error("x", 2, 3), "`x` made 2 images for 3 outputs");
  EXPECT_FALSE(output_count_error("x", 2, 0));
  EXPECT_FALSE(output_count_error("x", 3, 3));
}

TEST_F(Evaluator, DownstreamOfAFailureReadsItsMagenta) {
  Graph& g = graph();
  // The function parameter holds a plain float where a function graph is needed, which makes this
  // node fail. Unlike an unknown node it has a real output port, so the wire below does carry its
  // image.
  const NodeId bad = add(g, "pixel_processor", {{"function", Value::of_float(1.0f)}});
  const NodeId levels = add(g, "levels");
  wire(g, bad, "output", levels, "input");
  const GraphEvaluation e = run();
  EXPECT_TRUE(node_result(e, bad).error);
  EXPECT_FALSE(node_result(e, levels).error);
  // Levels at its default parameters leaves colours as they are, so the magenta of the failed node
  // arrives unchanged.
  EXPECT_EQ(output_image(e, levels).pixel_rgba(5), (Rgba{1.0f, 0.0f, 1.0f, 1.0f}));
}

TEST_F(Evaluator, DisabledNodesPassTheirPrimaryInput) {
  Graph& g = graph();
  const NodeId fg = add(g, "uniform", {{"color", Value::of_color({1, 0, 0, 1})}});
  const NodeId bg = add(g, "uniform", {{"color", Value::of_color({0, 0, 1, 1})}});
  g.find_node(bg)->base.sizeMode = SizeMode::Absolute;
  g.find_node(bg)->base.size = {4, 5};  // 16 x 32
  const NodeId blend = add(g, "blend");
  wire(g, fg, "output", blend, "foreground");
  wire(g, bg, "output", blend, "background");
  g.find_node(blend)->disabled = true;
  const NodeId lone = add(g, "blur");
  g.find_node(lone)->disabled = true;

  const GraphEvaluation e = run();
  // Blend passes on its background, not its foreground, even though the foreground was wired
  // first. The image is handed on without a copy, so both nodes hold the same buffer.
  EXPECT_TRUE(output_image(e, blend).shares_buffer_with(output_image(e, bg)));
  EXPECT_EQ(node_result(e, blend).settings.height, 32u);
  // With nothing wired there is no image to pass on, so the disabled blur gives a black grey image
  // at the graph's size.
  const Image& black = output_image(e, lone);
  EXPECT_FALSE(black.color());
  EXPECT_EQ(black.width(), 32u);
  EXPECT_EQ(black.pixel_rgba(3)[0], 0.0f);
}

TEST_F(Evaluator, BlendTakesRelativeSizeFromItsBackground) {
  Graph& g = graph();
  const NodeId fg = add(g, "uniform");
  const NodeId bg = add(g, "uniform");
  g.find_node(bg)->base.sizeMode = SizeMode::Absolute;
  g.find_node(bg)->base.size = {4, 4};
  // The two blurs have no size of their own and take that of their input: 32 from the foreground
  // side, 16 from the background side. Blend then has two different sizes to choose from.
  const NodeId fg_blur = add(g, "blur");
  const NodeId bg_blur = add(g, "blur");
  wire(g, fg, "output", fg_blur, "input");
  wire(g, bg, "output", bg_blur, "input");
  const NodeId blend = add(g, "blend");
  wire(g, fg_blur, "output", blend, "foreground");
  wire(g, bg_blur, "output", blend, "background");
  const GraphEvaluation e = run();
  EXPECT_EQ(node_result(e, fg_blur).settings.width, 32u);
  EXPECT_EQ(node_result(e, blend).settings.width, 16u);
}

TEST_F(Evaluator, GraphInputImagesAndCallerImages) {
  auto source = std::make_shared<MapImageSource>();
  // The source is asked with a marked key: an identifier listed in inputImagesLinear gets \x01L
  // before its path, and a path that itself starts with \x01 gets \x01S. A hex escape runs on over
  // hex digits, so the character after \x01 must not be one; L, S and o are not.
  source->images["\x01Lgrain.png"] = new_filled_image(8, 8, true, {0.5f, 0.25f, 0, 1});
  source->images["\x01S\x01odd"] = new_filled_image(8, 8, true, {0, 1, 0, 1});
  Graph& g = graph();
  g.inputImages["grain"] = "grain.png";
  g.inputImagesLinear.insert("grain");
  g.inputImages["odd"] = "\x01odd";
  g.inputImages["gone"] = "nothing.png";
  const NodeId grain = add(g, "input_grayscale", {{"identifier", Value::of_text("grain")}});
  const NodeId odd = add(g, "input_color", {{"identifier", Value::of_text("odd")}});
  const NodeId gone = add(g, "input_color", {{"identifier", Value::of_text("gone")}});
  EvalContext ctx;
  ctx.image_source = source;
  {
    const GraphEvaluation e = run(ctx);
    // The 8 x 8 colour image comes out as grey at the graph's 32 x 32, each pixel being the luma
    // of the original.
    const Image& grey = output_image(e, grain);
    EXPECT_FALSE(grey.color());
    EXPECT_EQ(grey.width(), 32u);
    EXPECT_FLOAT_EQ(grey.pixel_rgba(0)[0], luma(0.5f, 0.25f, 0.0f));
    EXPECT_EQ(output_image(e, odd).pixel_rgba(0)[1], 1.0f);
    // Not loadable: cooked by its definition from its default colour.
    EXPECT_EQ(output_image(e, gone).pixel_rgba(0)[0], 0.5f);
  }
  // An image given by the caller under the identifier wins over the graph's own: odd turns from
  // green to blue. Only odd is cooked again, since nothing that grain depends on has changed.
  ctx.input_images["odd"] = new_filled_image(4, 4, true, {0, 0, 1, 1});
  const GraphEvaluation e = run(ctx);
  EXPECT_EQ(output_image(e, odd).pixel_rgba(0)[2], 1.0f);
  EXPECT_FALSE(node_result(e, odd).from_cache);
  EXPECT_TRUE(node_result(e, grain).from_cache);
}

TEST_F(Evaluator, ValuesFlowThroughInputValueDotAndValueProcessor) {
  Graph& g = graph();
  ExposedParameter exposed;
  exposed.id = "gain";
  exposed.default_value = Value::of_float(0.25f);
  g.exposed.push_back(exposed);
  const NodeId given = add(g, "input_value", {{"identifier", Value::of_text("gain")}});
  // No parameter or caller value is called `other`, so the node falls back on its own default and
  // keeps its int type. The next one has no default either and gives float 0.
  const NodeId defaulted = add(g, "input_value", {{"identifier", Value::of_text("other")},
                                                  {"default", Value::of_int(7)}});
  const NodeId bare = add(g, "input_value", {{"identifier", Value::of_text("none")}});
  const NodeId dot = add(g, "dot");
  wire(g, given, "output", dot, "input");
  FunctionGraph twice;
  // Reads gain once and adds it to itself: 0.25 gives 0.5, and 2 gives 4.
  const std::uint32_t x = twice.add_node("get_float1", {}, Value::of_text("gain"));
  const std::uint32_t sum = twice.add_node("add", std::vector<std::uint32_t>{x, x}, std::nullopt);
  twice.output = sum;
  const NodeId proc = add(g, "value_processor", {{"function", Value::of_function(twice)}});

  EvalContext ctx;
  {
    const GraphEvaluation e = run(ctx);
    EXPECT_EQ(output_value(e, given), Value::of_float(0.25f));
    EXPECT_EQ(output_value(e, defaulted), Value::of_int(7));
    EXPECT_EQ(output_value(e, bare), Value::of_float(0.0f));
    EXPECT_EQ(output_value(e, dot), Value::of_float(0.25f));
    EXPECT_EQ(output_value(e, proc), Value::of_float(0.5f));
  }
  // A value from the caller replaces the exposed parameter's default.
  ctx.input_values["gain"] = Value::of_float(2.0f);
  const GraphEvaluation e = run(ctx);
  EXPECT_EQ(output_value(e, dot), Value::of_float(2.0f));
  EXPECT_EQ(output_value(e, proc), Value::of_float(4.0f));
  // The value processor has no wire to gain, yet it must cook again, because its function reads
  // that variable and the cache key covers the variables a node reads. The defaulted node reads
  // only `other`, so it is reused.
  EXPECT_TRUE(node_result(e, defaulted).from_cache);
  EXPECT_FALSE(node_result(e, proc).from_cache);
}

TEST_F(Evaluator, CacheReuseAndSelectiveRecook) {
  // uniform -> blur -> levels, and a second uniform -> sharpen on the side.
  Graph& g = graph();
  const NodeId u = add(g, "uniform");
  const NodeId blur = add(g, "blur");
  const NodeId levels = add(g, "levels");
  // The colour must differ from the first uniform's default. Two identical uniforms would share
  // one cache entry, and the check below that nothing in the cold run comes from the cache would
  // fail.
  const NodeId side = add(g, "uniform", {{"color", Value::of_color({0.1f, 0.2f, 0.3f, 1})}});
  const NodeId sharpen = add(g, "sharpen");
  wire(g, u, "output", blur, "input");
  wire(g, blur, "output", levels, "input");
  wire(g, side, "output", sharpen, "input");

  const GraphEvaluation cold = run();
  for (const auto& [id, r] : cold.nodes) {
    EXPECT_FALSE(r.from_cache) << id;
    EXPECT_FALSE(r.error) << id << ": " << r.error.value_or("");
  }
  const GraphEvaluation warm = run();
  for (const auto& [id, r] : warm.nodes) {
    EXPECT_TRUE(r.from_cache) << id;
    EXPECT_EQ(r.cook_time_ms, 0.0f);
    // An unchanged graph gives each node the same key again, which is why every lookup hits.
    EXPECT_EQ(r.key, node_result(cold, id).key);
  }
  // Changes one node in the middle of the chain. Blur misses because of its own parameter and
  // levels because its input changed; the uniform above them and the whole side branch still hit.
  g.find_node(blur)->params["intensity"] = Value::of_float(5.0f);
  const GraphEvaluation edited = run();
  EXPECT_TRUE(node_result(edited, u).from_cache);
  EXPECT_FALSE(node_result(edited, blur).from_cache);
  EXPECT_FALSE(node_result(edited, levels).from_cache);
  EXPECT_TRUE(node_result(edited, side).from_cache);
  EXPECT_TRUE(node_result(edited, sharpen).from_cache);
  EXPECT_EQ(node_result(edited, blur).parameter_values.at("intensity"), Value::of_float(5.0f));
}

}  // namespace evaluator_test
}  // namespace olv
