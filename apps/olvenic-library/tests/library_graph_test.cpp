// The words library graphs are written in: a function's text depends on what
// its result is made of, never on the order its pieces were bound in, and
// the builder refuses texts that would go wrong.
#include <array>
#include <bit>
#include <tuple>

#include <gtest/gtest.h>

#include "apps/olvenic-library/filter_pieces.hpp"
#include "apps/olvenic-library/library_graph.hpp"
#include "apps/olvenic-library/pieces.hpp"
#include "eval/evaluator.hpp"
#include "formats/library/builtin_function_dsl.hpp"
#include "nodes/function/block.hpp"
#include "nodes/function/fold.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/function/interpreter.hpp"

namespace olv::library {
namespace {

TEST(LibraryExpr, TheTextIsTheSameWhicheverOrderThePiecesWereBoundIn) {
  // One result, its two halves bound first one way, then the other: the
  // order in which a call's arguments run is the compiler's choice.
  auto written = [](bool left_first) {
    Expr e;
    const std::string x = e.let("$pos.x * 2");
    std::string left, right;
    if (left_first) {
      left = fract(e, x + " + 0.5");
      right = clamp01(e, x);
    } else {
      right = clamp01(e, x);
      left = fract(e, x + " + 0.5");
    }
    e.let("1 - " + x);  // read by nothing: left out
    return e.body(e.let(left + " * " + right));
  };
  const std::string text = written(true);
  EXPECT_EQ(text, written(false));
  EXPECT_EQ(text,
            "t1 = $pos.x * 2;\n"
            "t2 = t1 + 0.5 - floor(t1 + 0.5);\n"
            "t3 = min(max(t1, 0), 1);\n"
            "t4 = t2 * t3;\n"
            "t4");
}

TEST(LibraryExpr, TheBuilderRefusesANameOfAnotherExprAndTheRawSeed) {
  struct Case {
    const char* what;
    std::string function;
    std::string error;  // part of finish()'s message
  };
  Expr other;
  const std::string stray = other.let("$pos.x");
  Expr e;
  const std::vector<Case> cases{
      {"a name of another Expr", e.body(e.let(stray + " * 2")), "a name that no Expr::body wrote"},
      {"a text that did not go through body()", e.let("$pos.y"), "a name that no Expr::body wrote"},
      {"the FX-map's raw seed", "tofloat($randomseed) * 0.5", "reads $randomseed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphBuilder g("t.sbs", "t", "T", "Texture generators/Noises", "", "");
    g.output(g.pixels(c.function));
    auto made = g.finish();
    ASSERT_FALSE(made.has_value());
    EXPECT_NE(made.error().find(c.error), std::string::npos) << made.error();
  }
  GraphBuilder g("t.sbs", "t", "T", "Texture generators/Noises", "", "");
  Expr ok;
  g.output(g.pixels(ok.body(ok.let("$pos.x + seed.y"))));
  EXPECT_TRUE(g.finish().has_value());
}

// A graph's thumbnail settings go into its user data as the program reads
// them; a key that names no output, exposed input or image input, or an
// exposed input's value that is not a number, is refused.
TEST(LibraryGraph, ThumbnailSettingsAreWrittenToTheUserDataAndChecked) {
  using Settings = std::initializer_list<std::pair<std::string, std::string>>;
  auto make = [](Settings settings) {
    GraphBuilder g("t.sbs", "t", "T", "Filters/Effects", "", "");
    g.input({"radius", "Radius", 4.0f, 0.0f, 32.0f, ""});
    const NodeId in = g.image_input("input", "Input", false);
    Expr e;
    g.output(g.pixels(e.body(lum(0, "$pos") + " * radius"), {{in, "input0"}}), "mask", 9);
    g.thumbnail(settings);
    return g.finish();
  };
  auto made = make({{"input", "shapes"}, {"radius", "16"}, {"output", "mask"}});
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(made->package.graphs.front().attributes.userData, "thumbnail: input=shapes radius=16 output=mask");
  auto plain = make({});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->package.graphs.front().attributes.userData, "");
  for (Settings bad : {Settings{{"slope", "clouds"}}, Settings{{"radius", "wide"}}, Settings{{"output", "normal"}},
                       Settings{{"input", "two words"}}}) {
    auto refused = make(bad);
    ASSERT_FALSE(refused.has_value()) << bad.begin()->first;
    EXPECT_NE(refused.error().find("thumbnail setting"), std::string::npos) << refused.error();
  }
}

// A mode chosen by an input is settled once per cook: the pixel processor's
// fold leaves the chosen term alone, on the block path, at every mode (the
// first of them included, which a chain of if-else whose later tests no run
// reaches would keep off it), and out of range the choice is 0.
TEST(LibraryPieces, AChoiceIsSettledBeforeThePixelsAndTakesTheTermOfItsMode) {
  Expr e;
  const std::string text =
      e.body(choice(e, e.let("floor(mode + 0.5)"), {"$pos.x", e.let("$pos.x * 2 + 1"), e.let("$pos.y * 3")}));
  auto graph = compile_function_dsl(text, {{"$pos", TypeCode::Float2}, {"mode", TypeCode::Float}},
                                    [](std::string_view) { return std::nullopt; });
  ASSERT_TRUE(graph) << graph.error();
  std::uint64_t nodes = 4096;
  auto program = compile_function_graph(*graph, 0, 0, nodes);
  ASSERT_TRUE(program) << program.error();
  // The value at (0.25, 0.25).
  const struct {
    float mode, value;
  } cases[] = {{0, 0.25f}, {1, 1.5f}, {2, 0.75f}, {2.4f, 0.75f}, {3, 0}, {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode);
    ValueMap inputs{{"mode", Value::of_float(c.mode)}};
    FunctionContext context;
    context.variables = &inputs;
    context.kind = FunctionEvalKind::pixel;
    context.size = {4, 4};
    context.position = {0.25f, 0.25f};
    const std::optional<FunctionProgram> folded = fold_position_free(*program, context);
    ASSERT_TRUE(folded.has_value());
    EXPECT_FALSE(folded->straight.empty());
    FunctionMachine machine;
    std::uint64_t budget = function_step_budget;
    auto value = run_function_program(*folded, context, machine, budget);
    ASSERT_TRUE(value) << value.error();
    ASSERT_NE(value->as_float(), nullptr);
    EXPECT_EQ(*value->as_float(), c.value);
  }
}

// Weighted terms inside one another, a choice innermost, are settled once
// per cook at every weight, a weight of 0 (whose term no run enters)
// included: the folded function runs a block of pixels at a time and gives
// each pixel the bits of the function run pixel by pixel.
TEST(LibraryPieces, NestedWeightedTermsAreSettledBeforeThePixels) {
  Expr e;
  const std::string inner =
      weighted(e, "b", choice(e, e.let("floor(mode + 0.5)"), {"$pos.x", e.let("$pos.y * 2 + 1")}));
  const std::string text = e.body(e.let(weighted(e, "a", e.let(inner + " + $pos.x * 3")) + " + $pos.y"));
  auto graph = compile_function_dsl(
      text, {{"$pos", TypeCode::Float2}, {"a", TypeCode::Float}, {"b", TypeCode::Float}, {"mode", TypeCode::Float}},
      [](std::string_view) { return std::nullopt; });
  ASSERT_TRUE(graph) << graph.error();
  std::uint64_t nodes = 4096;
  auto program = compile_function_graph(*graph, 0, 0, nodes);
  ASSERT_TRUE(program) << program.error();
  std::array<float, function_block_lanes> xs, ys;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    xs[i] = (static_cast<float>(i) + 0.5f) / 256.f;
    ys[i] = 0.375f;
  }
  for (const auto& [a, b, mode] : {std::tuple{0.f, 0.f, 0.f}, std::tuple{0.f, 1.f, 1.f}, std::tuple{1.f, 0.f, 0.f},
                                  std::tuple{1.f, 1.f, 0.f}, std::tuple{0.5f, 2.f, 1.f}, std::tuple{1.f, 1.f, 5.f}}) {
    SCOPED_TRACE(::testing::Message() << "a " << a << ", b " << b << ", mode " << mode);
    ValueMap inputs{{"a", Value::of_float(a)}, {"b", Value::of_float(b)}, {"mode", Value::of_float(mode)}};
    FunctionContext context;
    context.variables = &inputs;
    context.kind = FunctionEvalKind::pixel;
    context.size = {256, 256};
    context.position = {xs[0], ys[0]};
    const std::optional<FunctionProgram> folded = fold_position_free(*program, context);
    ASSERT_TRUE(folded.has_value());
    FunctionBlockMachine block;
    FunctionBlockResult r;
    ASSERT_TRUE(run_function_block(*folded, context, xs.data(), ys.data(), function_step_budget, block, r));
    ASSERT_EQ(r.components, 1);
    FunctionMachine machine;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      context.position = {xs[i], ys[i]};
      std::uint64_t budget = function_step_budget;
      auto value = run_function_program(*program, context, machine, budget);
      ASSERT_TRUE(value && value->as_float()) << i;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(r.lanes[0][i]), std::bit_cast<std::uint32_t>(*value->as_float())) << i;
    }
  }
}

// Detail drawn at twice the size for small cooks only: at 1024 pixels and
// above the node is the smallest image, and small_size() says which.
TEST(LibraryGraph, TwiceBelowDoublesOnlySmallCooks) {
  GraphBuilder g("t.sbs", "t", "T", "Tests", "", "");
  const NodeId fine = g.pixels("1");
  g.twice_below(fine, 1024);
  Expr e;
  const NodeId flag = g.pixels(e.body(e.let(GraphBuilder::small_size(1024))));
  g.relative_size(flag, 0);
  g.output(fine);
  g.output(flag, "flag");
  auto built = g.finish();
  ASSERT_TRUE(built.has_value()) << built.error();
  for (const auto& [log2, width, small] : {std::tuple{7, 256u, 1.0f}, std::tuple{9, 1024u, 1.0f},
                                          std::tuple{10, 16u, 0.0f}, std::tuple{11, 16u, 0.0f}}) {
    SCOPED_TRACE(log2);
    PackageDocument doc = built->package;
    doc.graphs.front().size = {log2, log2};
    CookCache cache;
    const GraphEvaluation ev = evaluate_graph(doc, 0, EvalContext{}, cache);
    const auto image = [&](NodeId id) {
      const auto at = ev.nodes.find(id);
      const bool cooked = at != ev.nodes.end() && at->second.outputs;
      return cooked ? std::get_if<Image>(&at->second.outputs->front()) : nullptr;
    };
    ASSERT_TRUE(image(fine) != nullptr && image(flag) != nullptr);
    EXPECT_EQ(image(fine)->width(), width);
    EXPECT_EQ(image(flag)->row(0)[0], small);
  }
}

}  // namespace
}  // namespace olv::library
