// Graph instance nodes: cooking the instanced graph, self-use and nesting
// guards, inputs and exposed values passed in, package-qualified image keys.
#include <gtest/gtest.h>

#include <atomic>

#include "eval/evaluator.hpp"
#include "eval/instance.hpp"
#include "eval/tests/eval_fixtures.hpp"

namespace olv {
namespace instance_test {

using namespace eval_test;

// Names the target through the "graph" parameter and declares no ports. Tests that need declared
// inputs or outputs, or a package name, fill in a GraphInstance record instead.
NodeId instance_of(Graph& g, std::string target) {
  return add(g, "graph_instance", {{"graph", Value::of_text(std::move(target))}});
}

NodeId output_node(Graph& g, std::string identifier) {
  return add(g, "output", {{"identifier", Value::of_text(std::move(identifier))}});
}

// GoogleTest builds a new fixture for each test, so the cache starts empty there, but it is shared
// by all runs within one test. The from_cache checks depend on that.
struct Instances : ::testing::Test {
  CookCache cache;
  PackageDocument package{"pkg"};

  // The graph is given by its index in package.graphs, so the order in which a test pushes its
  // graphs matters.
  GraphEvaluation run(std::size_t graph, EvalContext context = {}) {
    return evaluate_graph(package, graph, context, cache);
  }
};

TEST_F(Instances, CooksTheInstancedGraphWithItsInputsAndValues) {
  // "lib": a grey input blurred, and an exposed colour driving a uniform
  // colour, each to an output.
  Graph lib = small_graph("lib");
  ExposedParameter e;
  e.id = "tone";
  e.default_value = Value::of_color({0, 0, 0, 1});
  lib.exposed.push_back(e);
  const NodeId in = add(lib, "input_grayscale", {{"identifier", Value::of_text("src")}});
  // At intensity 0 the grey must come through unchanged, which allows the exact 0.75 check;
  // raising it later is the edit that must reach the instance.
  const NodeId blur = add(lib, "blur", {{"intensity", Value::of_float(0.0f)}});
  wire(lib, in, "output", blur, "input");
  wire(lib, blur, "output", output_node(lib, "blurred"), "input");
  const NodeId tone = add(lib, "uniform", {{"color_mode", Value::of_bool(false)}});
  lib.find_node(tone)->functions["color"] =
      FunctionGraph::from_variable("tone", TypeCode::Float4);
  wire(lib, tone, "output", output_node(lib, "flat"), "input");
  package.graphs.push_back(lib);

  Graph main = small_graph("main", 6);
  const NodeId src = add(main, "uniform", {{"color", Value::of_color({0.75f, 0.75f, 0.75f, 1})}});
  const NodeId inst = instance_of(main, "lib");
  main.find_node(inst)->params["tone"] = Value::of_color({0.25f, 0.25f, 0.25f, 1});
  // The port name is the identifier of the input node inside "lib".
  wire(main, src, "output", inst, "src");

  main.find_node(inst)->params["stray"] = Value::of_float(9.0f);  // not exposed by lib
  // A second instance declares "tone" as a Float4 value input: the wired
  // value wins over its stored parameter of the same id.
  const NodeId wired = add(main, "graph_instance", {{"tone", Value::of_color({0.25f, 0.25f, 0.25f, 1})}});
  GraphInstance record;
  record.graph = "lib";
  record.inputs = {{"tone", TypeCode::Float4}};
  // Only "flat" is declared here, so it is this instance's first output, while in the undeclared
  // instance it is the second.
  record.outputs = {{"flat", 2}};
  main.find_node(wired)->instance = record;
  const NodeId colour = add(main, "input_value", {{"identifier", Value::of_text("c")},
                                                  {"default", Value::of_color({0.5f, 0.5f, 0.5f, 1})}});
  wire(main, colour, "output", wired, "tone");
  package.graphs.push_back(main);

  const GraphEvaluation ev = run(1);
  EXPECT_EQ(node_result(ev, inst).parameter_values.at("stray"), Value::of_float(9.0f));
  // The text after << is evaluated only when the assertion fails, which is when the error holds a
  // value to dereference.
  ASSERT_FALSE(node_result(ev, wired).error) << *node_result(ev, wired).error;
  // The wire carries 0.5 and the stored parameter 0.25, so the pixel tells which one was used.
  EXPECT_FLOAT_EQ(output_image(ev, wired).pixel_rgba(3)[0], 0.5f);
  const NodeResult& r = node_result(ev, inst);
  ASSERT_FALSE(r.error) << *r.error;
  // Without a record the outputs are those of "lib" in node order: "blurred" at 0, "flat" at 1.
  ASSERT_EQ(r.outputs->size(), 2u);
  const Image& blurred = output_image(ev, inst, 0);
  EXPECT_EQ(blurred.width(), 64u);
  EXPECT_FLOAT_EQ(blurred.pixel_rgba(100)[0], 0.75f);
  EXPECT_FLOAT_EQ(output_image(ev, inst, 1).pixel_rgba(7)[0], 0.25f);

  const GraphEvaluation again = run(1);
  EXPECT_TRUE(node_result(again, inst).from_cache);
  package.graphs[0].find_node(blur)->params["intensity"] = Value::of_float(1.0f);
  const GraphEvaluation edited = run(1);
  // Nothing in "main" was touched, so the instance's key has to cover the contents of the graph it
  // cooks.
  EXPECT_FALSE(node_result(edited, inst).from_cache);
}

// Each block replaces the package's graphs but keeps the same cache, so the blocks reuse names
// such as "A" with different contents.
TEST_F(Instances, SelfUseNestingAndMissingTargets) {
  {
    Graph a = small_graph("A");
    const NodeId self = instance_of(a, "A");
    output_node(a, "out");
    package.graphs = {a};
    EXPECT_EQ(error_of(run(0), self), "graph `A` uses itself through a graph instance");
  }
  {
    Graph a = small_graph("A");
    Graph b = small_graph("B");
    const NodeId a_uses_b = instance_of(a, "B");
    wire(a, a_uses_b, "out", output_node(a, "out"), "input");
    const NodeId b_uses_a = instance_of(b, "A");
    wire(b, b_uses_a, "out", output_node(b, "out"), "input");
    package.graphs = {a, b};
    const GraphEvaluation ev = run(0);
    // The prefixes are the graphs entered on the way down: B from the top, then A inside B. There
    // the instance of B names a graph that is already being cooked.
    EXPECT_EQ(error_of(ev, a_uses_b),
              "B: A: graph `B` uses itself through a graph instance");
  }
  {
    // g0 uses g1 uses ... g8: eight nested levels evaluate, a ninth fails.
    auto chain = [&](int levels) {
      package.graphs.clear();
      // Runs to levels inclusive: chain(8) makes nine graphs, g0 to g8, joined by eight instances,
      // and the last one holds a plain uniform.
      for (int i = 0; i <= levels; ++i) {
        Graph g = small_graph("g" + std::to_string(i), 4);
        // The output is added before the instance, which makes the instance nodes[1]; the lookup
        // after chain(9) relies on this order.
        const NodeId out = output_node(g, "out");
        if (i < levels) {
          const NodeId next = instance_of(g, "g" + std::to_string(i + 1));
          wire(g, next, "out", out, "input");
        } else {
          wire(g, add(g, "uniform"), "output", out, "input");
        }
        package.graphs.push_back(std::move(g));
      }
      return run(0);
    };
    const GraphEvaluation eight = chain(8);
    for (const auto& [id, r] : eight.nodes) EXPECT_FALSE(r.error) << *r.error;
    const GraphEvaluation nine = chain(9);
    const std::string err = error_of(nine, package.graphs[0].nodes[1].id);
    // Only the end is compared, since the names of the graphs on the way stand in front of the
    // message.
    EXPECT_TRUE(err.ends_with("graph instances nest too deep (does a graph use itself?)")) << err;
  }
  {
    Graph fn = small_graph("fn");
    // This graph does have an output, so it is turned down for its function alone; "bare" is the
    // reverse case and gets the same message.
    fn.function = FunctionGraph::from_constant(Value::of_float(1));
    output_node(fn, "out");
    Graph bare = small_graph("bare");
    Graph main = small_graph("main");
    const NodeId nowhere = instance_of(main, "nowhere");
    const NodeId of_fn = instance_of(main, "fn");
    const NodeId of_bare = instance_of(main, "bare");
    package.graphs = {fn, bare, main};
    const GraphEvaluation ev = run(2);
    EXPECT_EQ(error_of(ev, nowhere), "the instanced graph does not exist");
    EXPECT_EQ(error_of(ev, of_fn), "the referenced graph must be a main graph with an output");
    EXPECT_EQ(error_of(ev, of_bare), "the referenced graph must be a main graph with an output");
  }
}

TEST_F(Instances, MissingSourceOutputAndCancellation) {
  Graph lib = small_graph("lib");
  wire(lib, add(lib, "uniform"), "output", output_node(lib, "out"), "input");
  Graph main = small_graph("main");
  const NodeId inst = add(main, "graph_instance");
  GraphInstance record;
  record.graph = "lib";
  // "lib" has no "other", and one missing output fails the whole instance even though "out" could
  // be delivered.
  record.outputs = {{"out", 1}, {"other", 1}};
  main.find_node(inst)->instance = record;
  package.graphs = {lib, main};
  EXPECT_EQ(error_of(run(1), inst), "the source output `other` is missing");

  // A cancel flag raised inside the nested walk: here, raised by the
  // instance's own image source as the inner graph asks for an image.
  struct RaisingSource final : ImageSource {
    // Shared with the context's cancel flag. Being a pointer, it can be raised from the const
    // load_image.
    std::shared_ptr<std::atomic<bool>> flag;
    std::optional<Image> load_image(std::string_view) const override {
      flag->store(true);
      return std::nullopt;
    }
  };
  package.graphs[0].inputImages["x"] = "x.png";
  auto flag = std::make_shared<std::atomic<bool>>(false);
  auto source = std::make_shared<RaisingSource>();
  source->flag = flag;
  EvalContext ctx;
  ctx.cancel = flag;
  ctx.image_source = source;
  // Drops "other", so that the missing output cannot be the error reported. The package holds a
  // copy of main, which is why the graph is stored again.
  main.find_node(inst)->instance->outputs = {{"out", 1}};
  package.graphs[1] = main;
  const GraphEvaluation ev = run(1, ctx);
  EXPECT_EQ(error_of(ev, inst), "cancelled");
}

// Both runs share one cache and the instance's own size is the same in both, so its key must also
// take in the preview cap.
TEST_F(Instances, PreviewResultsDoNotStandInForFullSizeOnes) {
  // The instance cooks at 32 pixels either way, but the 64-pixel node inside
  // cooks at 32 under a cap of 32 and at 64 without one.
  Graph lib = small_graph("lib");
  const NodeId big = add(lib, "uniform");
  lib.find_node(big)->base.sizeMode = SizeMode::Absolute;
  // Sizes are powers of two: 6 means 64 pixels. Being absolute, it does not follow the size of the
  // graph around it.
  lib.find_node(big)->base.size = {6, 6};
  const NodeId out = output_node(lib, "out");
  wire(lib, big, "output", out, "input");
  Graph main = small_graph("main");
  const NodeId inst = instance_of(main, "lib");
  package.graphs = {lib, main};

  EvalContext preview;
  preview.preview_cap = 32;
  const GraphEvaluation capped = run(1, preview);
  ASSERT_FALSE(node_result(capped, inst).error) << error_of(capped, inst);
  const GraphEvaluation capped_again = run(1, preview);
  // The capped result is reused under the same cap; only a run with another cap must cook anew.
  EXPECT_TRUE(node_result(capped_again, inst).from_cache);
  const GraphEvaluation full = run(1);
  EXPECT_FALSE(node_result(full, inst).from_cache);
  EXPECT_NE(node_result(full, inst).key, node_result(capped, inst).key);
}

// The bitmap inside "lib" names "c.png" but loads through its exposed input
// "tex": one instance sets it to "b.png", another leaves lib's own "a.png".
// New bytes of the resource an instance loads must cook it again.
TEST_F(Instances, NewBytesOfAResourceTheGraphLoadsCookTheInstanceAgain) {
  Graph lib = small_graph("lib");
  ExposedParameter tex;
  tex.id = "tex";
  tex.default_value = Value::of_text("");
  lib.exposed.push_back(tex);
  // The value that applies when an instance sets none, as with "unset" below.
  lib.inputs["tex"] = Value::of_text("a.png");
  const NodeId bitmap = add(lib, "bitmap", {{"resource", Value::of_text("c.png")}});
  // The binding takes precedence over the stored "c.png", which is never painted, so a load by the
  // parameter would not give the expected greys.
  lib.find_node(bitmap)->bindings["resource"] = "tex";
  wire(lib, bitmap, "output", output_node(lib, "out"), "input");
  package.graphs.push_back(lib);
  Graph main = small_graph("main");
  const NodeId set = instance_of(main, "lib");
  main.find_node(set)->params["tex"] = Value::of_text("b.png");
  const NodeId unset = instance_of(main, "lib");
  package.graphs.push_back(main);
  package.resources.push_back({"a.png", "", "a.png", "", ResourceData({1}), "", ""});
  package.resources.push_back({"b.png", "", "b.png", "", ResourceData({2}), "", ""});
  package.resources.push_back({"c.png", "", "c.png", "", ResourceData({5}), "", ""});

  auto source = std::make_shared<MapImageSource>();
  // Painting changes only what the source hands out; the cache learns of new bytes through the
  // resource data, so each step below changes both.
  auto paint = [&](const char* name, float v) { source->images[name] = new_filled_image(4, 4, true, {v, v, v, 1}); };
  paint("a.png", 0.1f);
  paint("b.png", 0.2f);
  EvalContext context;
  context.image_source = source;
  GraphEvaluation e = run(1, context);
  ASSERT_FALSE(node_result(e, set).error) << error_of(e, set);
  EXPECT_FLOAT_EQ(output_image(e, set).pixel_rgba(0)[0], 0.2f);
  EXPECT_FLOAT_EQ(output_image(e, unset).pixel_rgba(0)[0], 0.1f);

  package.resources[1].data = ResourceData({3});
  paint("b.png", 0.7f);
  e = run(1, context);
  EXPECT_FALSE(node_result(e, set).from_cache);
  EXPECT_FLOAT_EQ(output_image(e, set).pixel_rgba(0)[0], 0.7f);
  // Its resource, "a.png", was not touched, so cooking this instance again would mean the key
  // covers too much.
  EXPECT_TRUE(node_result(e, unset).from_cache);

  package.resources[0].data = ResourceData({4});
  paint("a.png", 0.4f);
  e = run(1, context);
  EXPECT_FALSE(node_result(e, unset).from_cache);
  EXPECT_FLOAT_EQ(output_image(e, unset).pixel_rgba(0)[0], 0.4f);
}

TEST_F(Instances, DependencyResourcesAreAskedForByQualifiedKey) {
  auto dep = std::make_shared<PackageDocument>("dep");
  Graph lib = small_graph("lib");
  // Three kinds of key: a plain one, one marked linear, and one whose path itself begins with the
  // \x01 byte that is used for markers.
  lib.inputImages = {{"plain", "tex/a.png"}, {"lin", "tex/b.png"}, {"odd", "\x01weird"}};
  lib.inputImagesLinear = {"lin"};
  wire(lib, add(lib, "uniform"), "output", output_node(lib, "out"), "input");
  dep->graphs.push_back(lib);
  package.dependencies["dep"] = dep;

  Graph main = small_graph("main");
  const NodeId inst = add(main, "graph_instance");
  GraphInstance record;
  record.package = "dep";
  record.graph = "lib";
  record.outputs = {{"out", 1}};
  main.find_node(inst)->instance = record;
  package.graphs.push_back(main);

  auto source = std::make_shared<MapImageSource>();
  EvalContext ctx;
  ctx.image_source = source;
  const GraphEvaluation ev = run(0, ctx);
  ASSERT_FALSE(node_result(ev, inst).error) << *node_result(ev, inst).error;
  using namespace std::string_literals;
  // A key is the package name, a zero byte and the path, with the linear marker in front of it
  // all. The requests come in key order: lin, odd, plain. The s suffix is needed because a plain C
  // string would end at the zero byte.
  EXPECT_EQ(source->asked, (std::vector<std::string>{"\x01L"s + "dep\0tex/b.png"s,
                                                      "dep\0\x01weird"s, "dep\0tex/a.png"s}));

  // Same-package instances pass keys through unchanged.
  InstanceImageSource same("", source, source);
  source->asked.clear();
  same.load_image("\x01Lx");
  EXPECT_EQ(source->asked, (std::vector<std::string>{"\x01Lx"}));
  // A package name that itself begins with \x01 gets "\x01S" in front, which keeps its keys apart
  // from those that start with the linear marker "\x01L".
  InstanceImageSource tagged("\x01p", source, nullptr);
  source->asked.clear();
  tagged.load_image("y");
  EXPECT_EQ(source->asked, (std::vector<std::string>{"\x01S\x01p\0y"s}));
}

}  // namespace instance_test
}  // namespace olv
