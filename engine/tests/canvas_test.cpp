/*
 * Checks how a session turns a canvas target, which is a graph, an FX-Map pattern or a function
 * graph, into the graph it names, and how it then reads and writes that graph, its annotations and
 * the contents of its frames. The tests share one two-graph document whose function graphs are
 * constants with different values, so an equality check tells which of them was reached. What a
 * target means depends on s.package.active_graph, so a test sets that index before the calls that
 * rely on it. Refusals are compared as whole texts, prefix included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "engine/canvas.hpp"
#include "engine/canvas_edits.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace canvas_test {

using T = FunctionGraphTarget;

// The number serves as a label: document() plants 1 to 4, the replace tests write 5 to 8, and 9
// goes only into writes that must be refused.
FunctionGraph function_of(float v) { return FunctionGraph::from_constant(Value::of_float(v)); }

// Graph 0: 1 blend, 2 fx_map on its default pattern, 3 pixel processor on its
// default function, 4 fx_map with its own pattern whose node 1 holds a
// function for "size". Graph 1 is a function graph.
PackageDocument document() {
  PackageDocument doc("p");
  Graph g("g");
  // Ids are handed out from 1 in list order, and the find_node calls below as well as the targets
  // in the tests count on them, so a further definition belongs at the end.
  for (const char* def : {"blend", "fx_map", "pixel_processor", "fx_map"}) (void)g.add_node(def, {0, 0});
  PatternGraph pattern = PatternGraph::single(PatternNodeKind::Paramset);
  // nodes[0] carries id 1, so the target Pattern{4, 1, "size"} reaches this function, while
  // pattern node 2 does not exist and gives the refused case.
  pattern.nodes[0].parameters.insert_or_assign("size", Value::of_function(function_of(1)));
  g.find_node(4)->params.insert_or_assign("pattern", Value::of_pattern_graph(std::move(pattern)));
  Node& blend = *g.find_node(1);
  // opacity has a constant, a binding and a function at once, and mode has a binding only. One
  // node can so show that replacing a dynamic function removes just its own binding, and that a
  // plain constant is no Parameter function.
  blend.params.insert_or_assign("opacity", Value::of_float(1));
  blend.bindings.insert_or_assign("opacity", "in");
  blend.bindings.insert_or_assign("mode", "in");
  blend.functions.insert_or_assign("opacity", function_of(2));
  // Base functions sit in the node's base record, keyed by BaseParameter and apart from the
  // functions keyed by name. Only Tiling gets one, which leaves Format for the missing case.
  blend.base.functions.insert_or_assign(BaseParameter(BaseParameter::Tiling), function_of(3));
  doc.graphs.push_back(std::move(g));
  Graph f("f");
  f.function = function_of(4);
  doc.graphs.push_back(std::move(f));
  return doc;
}

Session new_session() { return Session(document(), std::make_shared<SbsLibrary>()); }

// Success gives an empty text, so a comparison with a message also fails when the call
// unexpectedly succeeds.
std::string error_text(const auto& r) { return r ? std::string() : r.error().text(); }

using test::args;

// active_graph is read at each call, so the same helper looks at graph 1 once a test has switched
// to it.
const Graph& active(const Session& s) { return std::as_const(s.package.document).graphs[s.package.active_graph]; }

TEST(CanvasTargets, ArgumentsNameACanvas) {
  Session s = new_session();
  EXPECT_EQ(canvas_target_from_args(s, args("{}")), CanvasTarget(GraphCanvas{}));
  EXPECT_EQ(canvas_target_from_args(s, Json()), CanvasTarget(GraphCanvas{}));
  // Here "graph" is a guard, not a target: 0 equals the active index, so the pattern is taken. The
  // document has no node 12, nor the node 9 of the next check, so reading a target does not look
  // its node up.
  EXPECT_EQ(canvas_target_from_args(s, args(R"({"pattern": 12, "graph": 0})")), CanvasTarget(PatternCanvas{12}));
  EXPECT_EQ(canvas_target_from_args(s, args(R"({"function": {"kind": "dynamic", "node": 9, "parameter": "x"}})")),
            CanvasTarget(FunctionCanvas{T{T::Dynamic{9, "x"}}}));
  // The guard wants a JSON integer, so 0.0 is refused although it equals the active index. Giving
  // both targets is judged by the presence of the keys: a null pattern still conflicts with a
  // function.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"function": {"kind": "graph"}, "pattern": null})", "specify function or pattern, not both"},
      {R"({"graph": 1})", "the owning graph is no longer active"},
      {R"({"graph": 0.0})", "the owning graph is no longer active"},
      {R"({"pattern": -1})", "pattern must be an owner node id"},
      {R"({"pattern": 1.5})", "pattern must be an owner node id"},
      {R"({"function": null})", "invalid type: null, expected internally tagged enum FunctionGraphTarget"},
  };
  for (const auto& [text, message] : refused)
    EXPECT_EQ(error_text(canvas_target_from_args(s, args(text))), std::string("`graph selection`: ") + message) << text;
  // With a function graph active, arguments without a target mean that graph's own function and
  // not GraphCanvas.
  s.package.active_graph = 1;
  EXPECT_EQ(canvas_target_from_args(s, args(R"({"graph": 1})")), CanvasTarget(FunctionCanvas{T{T::Graph{}}}));
  s.package.active_graph = 5;
  EXPECT_EQ(error_text(canvas_target_from_args(s, args("{}"))), "no graph 5");

  EXPECT_EQ(json_text(annotation_owner_to_json(PatternCanvas{7})), R"({"pattern":7})");
  EXPECT_EQ(json_text(annotation_owner_to_json(GraphCanvas{})), "{}");
  EXPECT_EQ(json_text(annotation_owner_to_json(FunctionCanvas{T{T::Base{3, BaseParameter::Tiling}}})),
            R"({"function":{"kind":"base","node":3,"parameter":"tiling"}})");
}

TEST(CanvasTargets, ResolveToTheirGraphs) {
  Session s = new_session();
  EXPECT_EQ(error_text(s.fx_map_pattern(1)), "`graph selection`: the node is not an FX-Map");
  EXPECT_EQ(error_text(s.fx_map_pattern(9)), "no node 9");
  ASSERT_TRUE(s.fx_map_pattern(2));
  EXPECT_EQ(**s.fx_map_pattern(2), PatternGraph::single(PatternNodeKind::Paramset));  // the definition's default

  // Node 2 has only the definition's default pattern. That is enough for fx_map_pattern, but a
  // Pattern target needs a pattern stored on the node itself.
  const std::pair<T, const char*> refused[] = {
      {T{T::Graph{}}, "`graph.function.edit`: no Function Graph is open"},
      {T{T::Parameter{1, "opacity"}}, "`graph.function.edit`: missing function"},
      {T{T::Parameter{9, "opacity"}}, "no node 9"},
      {T{T::Dynamic{1, "mode"}}, "`graph.function.edit`: missing parameter function"},
      {T{T::Base{1, BaseParameter::Format}}, "`graph.function.edit`: missing base parameter function"},
      {T{T::Pattern{2, 1, "size"}}, "`graph.function.edit`: missing FX-Map graph"},
      {T{T::Pattern{4, 2, "size"}}, "`graph.function.edit`: missing function"},
  };
  // Reading and replacing must refuse with the same text, so a write cannot create a function
  // where a read finds none.
  for (const auto& [target, message] : refused) {
    EXPECT_EQ(error_text(s.function_target_graph(target)), message);
    EXPECT_EQ(error_text(s.replace_function_target_graph(target, function_of(9))), message);
  }
  EXPECT_EQ(**s.function_target_graph(T{T::Parameter{3, "function"}}), FunctionGraph());  // the default
  EXPECT_EQ(**s.function_target_graph(T{T::Base{1, BaseParameter::Tiling}}), function_of(3));
  EXPECT_EQ(**s.function_target_graph(T{T::Pattern{4, 1, "size"}}), function_of(1));

  // Writing back: the default becomes the node's own value; a dynamic
  // function drops the parameter's input binding.
  ASSERT_TRUE(s.replace_function_target_graph(T{T::Parameter{3, "function"}}, function_of(5)));
  EXPECT_EQ(*active(s).find_node(3)->params.at("function").as_function(), function_of(5));
  ASSERT_TRUE(s.replace_function_target_graph(T{T::Dynamic{1, "opacity"}}, function_of(6)));
  EXPECT_FALSE(active(s).find_node(1)->bindings.contains("opacity"));
  EXPECT_TRUE(active(s).find_node(1)->bindings.contains("mode"));
  ASSERT_TRUE(s.replace_function_target_graph(T{T::Pattern{4, 1, "size"}}, function_of(7)));
  EXPECT_EQ(**s.function_target_graph(T{T::Pattern{4, 1, "size"}}), function_of(7));
  // A Graph target names no node and means the function of the active graph, so the index has to
  // be switched first.
  s.package.active_graph = 1;
  ASSERT_TRUE(s.replace_function_target_graph(T{T::Graph{}}, function_of(8)));
  EXPECT_EQ(*active(s).function, function_of(8));
}

TEST(CanvasAnnotations, StoreOnEveryCanvas) {
  Session s = new_session();
  Graph& g = s.package.document.graphs[0];
  g.nextId = 0;
  ASSERT_TRUE(s.store_canvas_annotations(GraphCanvas{}, {}));
  EXPECT_EQ(active(s).nextId, 1u);
  // nextId ends as the larger of its old value and one past the highest annotation id: 17 with ids
  // 41 and 3 gives 42, while 50 with id 3 stays 50. An empty set still lifts 0 to 1, as above.
  s.package.document.graphs[0].nextId = 17;
  ASSERT_TRUE(s.store_canvas_annotations(GraphCanvas{}, {{}, {Comment{41, "c"}}, {Pin{3, "p"}}}));
  EXPECT_EQ(active(s).nextId, 42u);
  s.package.document.graphs[0].nextId = 50;
  ASSERT_TRUE(s.store_canvas_annotations(GraphCanvas{}, {{}, {}, {Pin{3, "p"}}}));
  EXPECT_EQ(active(s).nextId, 50u);
  // One past the largest 64-bit id would wrap to 0, so nextId stops at the maximum.
  ASSERT_TRUE(s.store_canvas_annotations(GraphCanvas{}, {{}, {}, {Pin{std::numeric_limits<std::uint64_t>::max(), {}, {}}}}));
  EXPECT_EQ(active(s).nextId, std::numeric_limits<std::uint64_t>::max());

  // An FX-map on its definition's default gets a pattern of its own.
  const CanvasAnnotations pins{{}, {}, {Pin{5, "x", {1, 2}}}};
  ASSERT_TRUE(s.store_canvas_annotations(PatternCanvas{2}, pins));
  PatternGraph expected = PatternGraph::single(PatternNodeKind::Paramset);
  expected.annotations = pins;
  EXPECT_EQ(*active(s).find_node(2)->params.at("pattern").as_pattern_graph(), expected);
  EXPECT_EQ(*s.canvas_annotations(PatternCanvas{2}), pins);

  const CanvasTarget fn = FunctionCanvas{T{T::Base{1, BaseParameter::Tiling}}};
  ASSERT_TRUE(s.store_canvas_annotations(fn, pins));
  EXPECT_EQ(*s.canvas_annotations(fn), pins);
  EXPECT_EQ(error_text(s.store_canvas_annotations(PatternCanvas{1}, pins)),
            "`graph selection`: the node is not an FX-Map");
}

TEST(FrameContents, EdgesCountAsInside) {
  Graph g("g");
  // Ids follow the list: node 1 lies exactly on the frame's far corner, node 2 is half a unit
  // beyond the edge, and node 3 is on the near corner.
  for (Float2 pos : {Float2{100, 100}, Float2{100.5f, 50}, Float2{0, 0}}) (void)g.add_node("blend", pos);
  const Frame frame{7, "", true, "", {0, 0, 100, 100}, {}};
  // A rect is x, y, width and height, and an inner frame must fit as a whole: frame 8 ends at 10 +
  // 90 = 100 and counts, frame 9 ends at 10 + 91 = 101 and does not. Frame 7 contains itself by
  // the same rule.
  g.frames = {frame, Frame{8, "", true, "", {10, 10, 90, 90}, {}}, Frame{9, "", true, "", {10, 10, 91, 10}, {}}};
  g.comments = {Comment{10, "", {50, 50}}, Comment{11, "", {-1, 0}}};
  g.pins = {Pin{12, "", {0, 100}}};
  FrameContents c = graph_frame_contents(g, frame);
  EXPECT_EQ(c.node_ids, (std::vector<NodeId>{1, 3}));
  EXPECT_EQ(c.frame_ids, (std::vector<std::uint64_t>{7, 8}));
  EXPECT_EQ(c.comment_ids, (std::vector<std::uint64_t>{10}));
  EXPECT_EQ(c.pin_ids, (std::vector<std::uint64_t>{12}));
  EXPECT_TRUE(c.function_node_ids.empty());

  // The move goes by the ids collected before, so nodes that have since left the rectangle still
  // move. For node 1, 9999998 + 5 is held to 10000000; for node 3 the infinite x ends as 0 and not
  // 5, while y is 5 - 3 = 2.
  g.find_node(1)->pos = {9999998, 0};
  g.find_node(3)->pos = {std::numeric_limits<float>::infinity(), 5};
  move_graph_frame_contents(c, g, 5, -3);
  EXPECT_EQ(g.find_node(1)->pos, (Float2{10000000, -3}));
  EXPECT_EQ(g.find_node(3)->pos, (Float2{0, 2}));  // infinite becomes 0
  EXPECT_EQ(g.find_node(2)->pos, (Float2{100.5f, 50}));
  EXPECT_EQ(g.frames[1].rect, (Float4{15, 7, 90, 90}));
  EXPECT_EQ(g.frames[2].rect, (Float4{10, 10, 91, 10}));

  // Other canvases list their own nodes, with 32-bit ids as function nodes.
  Session s = new_session();
  PatternGraph p = PatternGraph::single(PatternNodeKind::Paramset);
  p.nodes[0].position = {20, 20};
  s.package.document.graphs[0].find_node(4)->params.insert_or_assign("pattern", Value::of_pattern_graph(p));
  auto pc = s.frame_contents(PatternCanvas{4}, frame);
  ASSERT_TRUE(pc);
  EXPECT_EQ(pc->node_ids, (std::vector<NodeId>{1}));
  EXPECT_EQ(pc->function_node_ids, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(pc->frame_ids, (std::vector<std::uint64_t>{}));  // the canvas holds no frame 7
  // With a function graph active, GraphCanvas lists the nodes of its function, and a constant has
  // just one.
  s.package.active_graph = 1;
  EXPECT_EQ(s.canvas_node_positions(GraphCanvas{})->size(), 1u);  // the function body's nodes
}

}  // namespace canvas_test
}  // namespace olv
