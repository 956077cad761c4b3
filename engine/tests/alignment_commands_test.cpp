/*
 * Tests node alignment at two levels: align_node_positions on bare points, and handle_graph_align
 * on a Session with a main canvas, an FX-map pattern and a function graph. The first level goes
 * through Canvas, which owns the points and hands out pointers to them. The second runs commands
 * in sequence on one session, so later expectations depend on the positions, selection and undo
 * steps left by earlier ones. Refused commands are checked both for their message and for leaving
 * the state alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/commands/alignment_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace alignment_commands_test {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Success gives an empty string, so comparing with "" checks that a call passed and prints the
// message when it did not. Wrapping the error in EngineError lets one helper serve results with
// different error types.
std::string error_text(const auto& r) { return r ? std::string() : EngineError(r.error()).text(); }

// Nodes 1, 2, 3, ... at the given points; aligns the requested ids.
struct Canvas {
  std::vector<Float2> points;
  // The candidates point into `points`, so aligning them changes the canvas directly; `points`
  // must not be resized while they are in use.
  std::vector<AlignCandidate> nodes() {
    std::vector<AlignCandidate> out;
    for (std::size_t i = 0; i < points.size(); ++i) out.emplace_back(i + 1, &points[i]);
    return out;
  }
  std::string align(std::vector<std::uint64_t> ids, std::string_view mode) {
    const auto c = nodes();
    return error_text(align_node_positions(c, ids, mode));
  }
  std::vector<float> axis(std::size_t a) const {
    std::vector<float> out;
    for (const Float2& p : points) out.push_back(p[a]);
    return out;
  }
};

TEST(AlignNodePositions, ModesSetOneAxis) {
  struct Case {
    const char* mode;
    std::vector<Float2> before;
    std::vector<Float2> after;
  };
  // Worked values: hcenter is the midpoint of the extremes, (-2 + 7) / 2 = 2.5, not the mean. The
  // four-node vdistribute sorts to 0, 5, 20, 30 with a step of 10, so 5 moves to 10 and 20 is
  // already in place. With equal coordinates 10, 10, 0 the order is node 3, 1, 2, so node 1 takes
  // the middle at 5.
  const Case cases[] = {
      {"left", {{3, 1}, {-2, 5}, {7, 9}}, {{-2, 1}, {-2, 5}, {-2, 9}}},
      {"right", {{3, 1}, {-2, 5}, {7, 9}}, {{7, 1}, {7, 5}, {7, 9}}},
      {"hcenter", {{3, 1}, {-2, 5}, {7, 9}}, {{2.5f, 1}, {2.5f, 5}, {2.5f, 9}}},
      {"top", {{3, 1}, {-2, 5}, {7, 9}}, {{3, 1}, {-2, 1}, {7, 1}}},
      {"bottom", {{3, 1}, {-2, 5}, {7, 9}}, {{3, 9}, {-2, 9}, {7, 9}}},
      {"vcenter", {{0, -10}, {0, 30}}, {{0, 10}, {0, 10}}},
      // A NaN takes no part in the extremes but is moved too.
      {"left", {{kNaN, 0}, {4, 0}, {6, 0}}, {{4, 0}, {4, 0}, {4, 0}}},
      {"right", {{-kInf, 0}, {4, 0}}, {{4, 0}, {4, 0}}},
      // Spread in the order of the current coordinate, whatever the spacing.
      {"hdistribute", {{0, 1}, {100, 2}, {10, 3}}, {{0, 1}, {100, 2}, {50, 3}}},
      {"vdistribute", {{0, 30}, {0, 0}, {0, 20}, {0, 5}}, {{0, 30}, {0, 0}, {0, 20}, {0, 10}}},
      {"hdistribute", {{10, 0}, {40, 0}}, {{10, 0}, {40, 0}}},
      {"hdistribute", {{7, 0}, {7, 0}, {7, 0}}, {{7, 0}, {7, 0}, {7, 0}}},
      // Equal coordinates keep canvas order; -0 comes before +0.
      {"hdistribute", {{10, 0}, {10, 0}, {0, 0}}, {{5, 0}, {10, 0}, {0, 0}}},
      {"hdistribute", {{0.0f, 0}, {-0.0f, 0}, {4, 0}}, {{2, 0}, {0, 0}, {4, 0}}},
  };
  for (const Case& c : cases) {
    Canvas canvas{c.before};
    std::vector<std::uint64_t> all;
    for (std::size_t i = 0; i < c.before.size(); ++i) all.push_back(i + 1);
    EXPECT_EQ(canvas.align(all, c.mode), "") << c.mode;
    for (std::size_t i = 0; i < c.after.size(); ++i) {
      // Both axes are compared, so a mode that touched the other axis would fail as well. The
      // comparison is exact, except that -0 equals 0.
      EXPECT_EQ(canvas.points[i][0], c.after[i][0]) << c.mode << " node " << i + 1;
      EXPECT_EQ(canvas.points[i][1], c.after[i][1]) << c.mode << " node " << i + 1;
    }
  }
}

TEST(AlignNodePositions, ParticipantsAndRefusals) {
  Canvas canvas{{{0, 0}, {100, 0}, {10, 0}, {30, 0}}};
  // Requested order and repeats do not matter: canvas order does.
  EXPECT_EQ(canvas.align({3, 1, 3, 2}, "hdistribute"), "");
  // Nodes 1, 3 and 2 take part at 0, 10 and 100, so node 3 moves to 50. Had the repeated 3 counted
  // twice, the step would be a third of the span. Node 4 was not requested and stays at 30.
  EXPECT_EQ(canvas.axis(0), (std::vector<float>{0, 100, 50, 30}));
  EXPECT_EQ(canvas.align({4}, "left"), "");  // one node: nothing moves
  EXPECT_EQ(canvas.align({}, "right"), "");
  EXPECT_EQ(canvas.axis(0), (std::vector<float>{0, 100, 50, 30}));

  // The mode is checked even when there is nothing to align.
  EXPECT_EQ(canvas.align({}, "Left"), "`graph.align`: unknown mode `Left`");
  EXPECT_EQ(canvas.align({4}, "middle"), "`graph.align`: unknown mode `middle`");
  // An unknown id is reported ahead of an unknown mode, and the first one in the request is named.
  EXPECT_EQ(canvas.align({2, 99, 98}, "Left"), "`graph.align`: no node 99");
  EXPECT_EQ(canvas.align({1, 99}, "left"), "`graph.align`: no node 99");
  EXPECT_EQ(canvas.axis(0), (std::vector<float>{0, 100, 50, 30}));
}

// Graph 0: blends 1 (x 0), 2 (x 100), 3 (x 10) and FX-map 4 at (-50, 7)
// whose pattern holds nodes 1 (x 0) and 2 (x 8). Graph 1 is a function graph
// of two nodes.
PackageDocument document() {
  // The other tests rely on the ids: nodes are numbered from 1 in the order they are added, which
  // makes the FX-map node 4.
  PackageDocument doc("p");
  Graph g("g");
  for (float x : {0.0f, 100.0f, 10.0f}) (void)g.add_node("blend", {x, x});
  (void)g.add_node("fx_map", {-50, 7});
  PatternGraph pattern = PatternGraph::single(PatternNodeKind::Paramset);
  PatternNode second = pattern.nodes[0];
  // The copy still has the first node's id, so it needs its own for the ids [1, 2] to name two
  // nodes.
  second.id = 2;
  second.position = {8, 8};
  pattern.nodes.push_back(second);
  g.find_node(4)->params.insert_or_assign("pattern", Value::of_pattern_graph(std::move(pattern)));
  doc.graphs.push_back(std::move(g));
  Graph f("f");
  f.function = FunctionGraph::from_constant(Value::of_float(1));
  (void)f.function->add_node("const_float1", {}, Value::of_float(2));  // at (140, 0)
  // Gives the two function nodes different heights, so the vcenter test has something to move.
  f.function->nodes[0].pos = {0, 20};
  doc.graphs.push_back(std::move(f));
  return doc;
}

using test::args;

TEST(GraphAlign, MainCanvas) {
  Session s(document(), std::make_shared<SbsLibrary>());
  const auto x = [&](NodeId id) { return std::as_const(s.package.document).graphs[0].find_node(id)->pos[0]; };
  ASSERT_TRUE(handle_graph_align(s, args(R"({"mode": "hdistribute", "ids": [1, 2, 3]})")));
  // The span 0 to 100 has node 3 in the middle, so only that node moves, from 10 to 50.
  EXPECT_EQ((std::vector<float>{x(1), x(2), x(3)}), (std::vector<float>{0, 100, 50}));
  EXPECT_EQ(undo_labels(s.package.history.undo), (std::vector<std::string>{"Align nodes"}));
  EXPECT_TRUE(s.package.modified);

  // Without ids the selection takes part; a mode that is no text aligns left.
  s.package.selection = {2, 4};
  ASSERT_TRUE(handle_graph_align(s, args(R"({"mode": 3})")));
  // The selection is node 2 at 100 and node 4 at -50, so left means -50.
  EXPECT_EQ(x(2), -50.0f);
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{2, 4}));
  // Only non-negative integers count as ids; nothing to align is still a step.
  ASSERT_TRUE(handle_graph_align(s, args(R"({"ids": [1.0, 3, -1, "2", null], "mode": "right"})")));
  // Only 3 survives from that list, and a node aligned with itself stays at 50.
  EXPECT_EQ(x(3), 50.0f);
  // One step each for the distribution, the left alignment and the one that moved nothing.
  EXPECT_EQ(s.package.history.undo.size(), 3u);

  const auto steps = s.package.history.undo.size();
  EXPECT_EQ(error_text(handle_graph_align(s, args(R"({"ids": [1, 99], "mode": "Left"})"))),
            "`graph.align`: no node 99");
  // The selected nodes exist, so the mode is what gets refused here.
  EXPECT_EQ(error_text(handle_graph_align(s, args(R"({"mode": "Left"})"))), "`graph.align`: unknown mode `Left`");
  EXPECT_EQ(error_text(handle_graph_align(s, args(R"({"graph": 1})"))),
            "`graph selection`: the owning graph is no longer active");
  EXPECT_EQ(s.package.history.undo.size(), steps);
  EXPECT_EQ(x(2), -50.0f);

  ASSERT_TRUE(s.undo_active());
  ASSERT_TRUE(s.undo_active());
  // The first undo takes back the step that moved nothing, the second the left alignment, which
  // returns node 2 to 100.
  EXPECT_EQ(x(2), 100.0f);
}

TEST(GraphAlign, FunctionAndPatternCanvases) {
  Session s(document(), std::make_shared<SbsLibrary>());
  const auto pattern_x = [&](std::size_t i) { return (**s.fx_map_pattern(4)).nodes[i].position[0]; };
  // The ids are needed before the FX-map is even looked up.
  EXPECT_EQ(error_text(handle_graph_align(s, args(R"({"pattern": 99})"))),
            "`graph.align`: ids are required for a Function Graph or FX-Map");
  s.package.selection = {1, 2};
  // A selection does not replace the ids on this canvas, and a bare number in place of an array
  // counts as no ids.
  EXPECT_EQ(error_text(handle_graph_align(s, args(R"({"pattern": 4, "ids": 2})"))),
            "`graph.align`: ids are required for a Function Graph or FX-Map");
  // An empty array does count as given, so the check goes on to node 1, which is a blend.
  EXPECT_EQ(error_text(handle_graph_align(s, args(R"({"pattern": 1, "ids": []})"))),
            "`graph selection`: the node is not an FX-Map");
  EXPECT_EQ(error_text(handle_graph_align(s, args(R"({"pattern": 4, "ids": [1, 3]})"))), "`graph.align`: no node 3");
  EXPECT_TRUE(s.package.history.undo.empty());

  ASSERT_TRUE(handle_graph_align(s, args(R"({"pattern": 4, "ids": [1, 2], "mode": "right"})")));
  // The pattern nodes stood at 0 and 8, so right puts both at 8.
  EXPECT_EQ(pattern_x(0), 8.0f);
  EXPECT_EQ(pattern_x(1), 8.0f);
  EXPECT_EQ(undo_labels(s.package.history.undo), (std::vector<std::string>{"Align nodes"}));

  // The function graph's own body is its canvas without arguments.
  s.package.active_graph = 1;
  const auto& body = [&]() -> const FunctionGraph& { return *std::as_const(s.package.document).graphs[1].function; };
  EXPECT_EQ(error_text(handle_graph_align(s, args("{}"))),
            "`graph.align`: ids are required for a Function Graph or FX-Map");
  ASSERT_TRUE(handle_graph_align(s, args(R"({"ids": [1, 2], "mode": "vcenter"})")));
  // The nodes stood at heights 20 and 0, so both go to (20 + 0) / 2 = 10 and keep their x.
  EXPECT_EQ(body().nodes[0].pos, (Float2{0, 10}));
  EXPECT_EQ(body().nodes[1].pos, (Float2{140, 10}));
  // The pattern alignment and this one; the refusals in between added nothing.
  EXPECT_EQ(s.package.history.undo.size(), 2u);

  // An alignment that leaves a position not finite is refused.
  s.package.document.graphs[1].function->nodes[0].pos = {-kInf, 0};
  // With one node at minus and the other at plus infinity there is no finite midpoint, which
  // provokes the refusal.
  s.package.document.graphs[1].function->nodes[1].pos = {kInf, 0};
  EXPECT_EQ(error_text(handle_graph_align(s, args(R"({"ids": [1, 2], "mode": "hcenter"})"))),
            "`graph.align`: function node positions must be finite");
  EXPECT_EQ(body().nodes[0].pos, (Float2{-kInf, 0}));
  EXPECT_EQ(s.package.history.undo.size(), 2u);
}

}  // namespace alignment_commands_test
}  // namespace olv
