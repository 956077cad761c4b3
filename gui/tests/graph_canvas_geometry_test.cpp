/*
 * Builds small graphs by hand and checks the geometry derived from them against exact numbers:
 * titles, colours, node boxes, port positions, cameras and wire curves. The layout tests go
 * through `lay_out`, whose results follow the order of the graph's nodes, so they are indexed by
 * position and not by id. The wire tests carry those port positions on through a canvas transform
 * into screen curves, and compare the hover test with a plain distance calculation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/graph.hpp"
#include "core/package.hpp"
#include "gui/graph/canvas_camera.hpp"
#include "gui/graph/node_layout.hpp"
#include "gui/graph/node_title.hpp"
#include "gui/graph/view_framing.hpp"
#include "gui/graph/wires.hpp"
#include "nodes/catalogue.hpp"

namespace olv::gui {
namespace graph_canvas_geometry_test {

namespace tk = vrell::tk;
using tk::Vec2;

// The definition name is not looked up, so nodes unknown to the catalogue can be made too.
Node make_node(NodeId id, std::string def, float x = 0.f, float y = 0.f) {
  Node n;
  n.id = id;
  n.def = std::move(def);
  n.pos = {x, y};
  return n;
}

// An instance node whose recorded interface has `in` inputs and `out` outputs.
Node instance_node(NodeId id, std::size_t in, std::size_t out, float x = 0.f, float y = 0.f) {
  Node n = make_node(id, "graph_instance", x, y);
  n.instance.emplace();
  n.instance->graph = "g";
  // The type numbers decide the port kinds: 1 is laid out as Color and 2 as Grayscale, which
  // SizesAndPorts relies on.
  for (std::size_t i = 0; i < in; ++i) n.instance->inputs.push_back({"in" + std::to_string(i), 1});
  for (std::size_t i = 0; i < out; ++i) n.instance->outputs.push_back({"out" + std::to_string(i), 2});
  return n;
}

// The package document is empty, so an instance node gets its ports from the interface recorded in
// the node, not from a graph found in the package.
std::vector<NodeLayout> lay_out(const Graph& g, bool thumbnails = true, const CanvasDrag& drag = {},
                                std::vector<NodeId> selection = {}, bool snap = false) {
  const PackageDocument doc;
  return layout_graph_nodes(g, doc, g.nodes_by_id(), selection, drag, thumbnails, snap);
}

TEST(NodeAppearance, TitlesAndColours) {
  const auto title_case = [](std::string_view text) {
    // If the call replaced the text instead of appending, the `substr(1)` below would eat the
    // title's first letter.
    std::string out = "x";  // appended after what the text holds
    append_title_case(out, text);
    return out.substr(1);
  };
  // Runs of underscores and spaces collapse into one space and vanish at both ends. Letters after
  // a word's first keep their case, so "DX" survives.
  EXPECT_EQ(title_case("normal_map_DX"), "Normal Map DX");
  EXPECT_EQ(title_case("__a  b_"), "A B");
  EXPECT_EQ(title_case("\xC3\x9F" "x"), "SSx");  // the full upper-case mapping

  // Sources are added from weakest to strongest: the definition, then the identifier in title
  // case, then the label, which is shown as written.
  Node out = make_node(1, "output");
  EXPECT_EQ(node_title(out), "Output");
  out.params.insert_or_assign("identifier", Value::of_text("base_color"));
  EXPECT_EQ(node_title(out), "Base Color");
  out.label = "my label";
  EXPECT_EQ(node_title(out), "my label");
  EXPECT_EQ(node_title(make_node(2, "input_color")), "Input");

  // For an instance the cached label beats the recorded graph, which beats the `graph` parameter.
  // The parameter is put in title case, while the recorded path is shown unchanged.
  Node inst = make_node(3, "graph_instance");
  EXPECT_EQ(node_title(inst), "Graph Instance");
  inst.params.insert_or_assign("graph", Value::of_text("noise_graph"));
  EXPECT_EQ(node_title(inst), "Noise Graph");
  inst.instance.emplace();
  inst.instance->graph = "folder/noise_graph";
  EXPECT_EQ(node_title(inst), "folder/noise_graph");
  inst.instance->cached_label = "Shown";
  EXPECT_EQ(node_title(inst), "Shown");

  EXPECT_EQ(node_title(make_node(4, "my_custom_node")), "My Custom Node");
  EXPECT_EQ(node_title(make_node(5, "blur")), std::string(node_definition("blur")->label));

  EXPECT_EQ(node_color("output"), tk::Color32::rgb(44, 143, 94));
  EXPECT_EQ(node_color("input_value"), tk::Color32::rgb(109, 82, 181));
  EXPECT_EQ(node_color("graph_instance"), tk::Color32::rgb(162, 63, 74));
  EXPECT_EQ(node_color("no_such_definition"), tk::Color32::rgb(92, 98, 110));
  EXPECT_EQ(node_color("blur"), tk::Color32::rgb(92, 98, 110));
}

TEST(NodeLayoutBoxes, SizesAndPorts) {
  Graph g;
  g.nodes = {instance_node(1, 3, 1), instance_node(2, 6, 0, 200, 0), make_node(3, "dot", 50, 50),
             make_node(4, "no_such_definition", 0, 300)};
  g.nodes[2].instance.reset();
  const auto on = lay_out(g, true);
  const auto off = lay_out(g, false);
  // Three inputs need 40 + 3 × 18 = 94 points, but a thumbnail raises the height to at least 132.
  // Six inputs need 40 + 6 × 18 = 148, which already exceeds that minimum.
  EXPECT_EQ(on[0].rect.size(), (Vec2{100, 132}));
  EXPECT_EQ(off[0].rect.size(), (Vec2{100, 94}));
  EXPECT_EQ(on[1].rect.size(), (Vec2{100, 148}));
  ASSERT_EQ(on[1].inputs.size(), 6u);
  // The first port sits 31 below the top edge and the others follow 18 apart, so the sixth is at
  // 31 + 5 × 18 = 121.
  EXPECT_FLOAT_EQ(on[1].inputs[0].pos.y - on[1].rect.min.y, 31.f);
  EXPECT_FLOAT_EQ(on[1].inputs[5].pos.y - on[1].rect.min.y, 121.f);
  EXPECT_EQ(on[1].inputs[0].pos.x, 200.f);
  EXPECT_EQ(on[0].outputs[0].pos.x, 100.f);
  EXPECT_EQ(on[0].inputs[0].kind, PortKind::Color);
  EXPECT_EQ(on[0].outputs[0].kind, PortKind::Grayscale);
  // A dot is 14 × 14 around its position, whatever its ports.
  EXPECT_EQ(on[2].rect.min, (Vec2{43, 43}));
  EXPECT_EQ(on[2].rect.max, (Vec2{57, 57}));
  for (const auto& p : on[2].inputs) EXPECT_EQ(p.pos, (Vec2{43, 50}));
  for (const auto& p : on[2].outputs) EXPECT_EQ(p.pos, (Vec2{57, 50}));
  // Unknown definitions have no ports.
  EXPECT_TRUE(on[3].inputs.empty());
  EXPECT_TRUE(on[3].outputs.empty());
}

std::vector<std::string> input_ids(const NodeLayout& l) {
  std::vector<std::string> out;
  for (const auto& p : l.inputs) out.push_back(p.id);
  return out;
}

// The highest wired number k makes the node offer input1 to input k+1, which leaves a free one to
// connect next: "input2" alone gives 1, 2 and 3. Without a valid numbered wire nothing is added.
TEST(NodeLayoutBoxes, DynamicInputsAndValueLabels) {
  struct Case {
    std::vector<std::string> wired;
    std::vector<std::string> added;  // after the catalogue's inputs
  };
  // A plus sign is accepted, so "input+3" counts as 3. A minus sign, trailing letters or a number
  // above 255 leave the wire without effect on the list.
  const Case cases[] = {
      {{}, {}},
      {{"input0"}, {"input1"}},
      {{"input2"}, {"input1", "input2", "input3"}},
      {{"input+3"}, {"input1", "input2", "input3", "input4"}},
      {{"input-3", "input3a", "input256"}, {}},
  };
  const std::size_t catalogue_inputs = node_definition("pixel_processor")->inputs.size();
  for (const Case& c : cases) {
    Graph g;
    g.nodes = {make_node(1, "pixel_processor"), make_node(2, "uniform_color", 300, 0)};
    for (const std::string& port : c.wired) g.connections.push_back({2, "output", 1, port});
    const auto ids = input_ids(lay_out(g)[0]);
    // This has to stop the test on a mismatch: with fewer ids than catalogue inputs, the range
    // below would start past the end.
    ASSERT_EQ(ids.size(), catalogue_inputs + c.added.size()) << c.wired.size();
    EXPECT_EQ(std::vector<std::string>(ids.begin() + static_cast<long>(catalogue_inputs), ids.end()), c.added);
  }
  // The highest offered input is input255.
  Graph g;
  g.nodes = {make_node(1, "pixel_processor")};
  // The source, node 2, is not in this graph: the offered inputs follow from the connection list
  // alone. One more than 255 would be 256, which the limit cuts off.
  g.connections.push_back({2, "output", 1, "input255"});
  EXPECT_EQ(input_ids(lay_out(g)[0]).back(), "input255");
  EXPECT_EQ(lay_out(g)[0].inputs.back().label, "Input image 255");

  // The lowest set bit of the type picks the suffix: 4 is Boolean, 16 Integer, 256 Float. If that
  // bit has no name, higher bits are not tried, so 256 + 8 gives no suffix.
  EXPECT_EQ(typed_input_label("my_value", 256), "My Value (Float)");
  EXPECT_EQ(typed_input_label("a", 256 + 8), "A");  // lowest set bit 8 is unnamed
  EXPECT_EQ(typed_input_label("a", 16 + 32), "A (Integer)");
  EXPECT_EQ(typed_input_label("a", 4 + 256 + 1024), "A (Boolean)");
  EXPECT_EQ(typed_input_label("a", 3), "A");
  EXPECT_EQ(typed_input_label("a", 0), "A");
}

TEST(NodeLayoutBoxes, DragDisplacement) {
  Graph g;
  g.nodes = {instance_node(1, 1, 1, 10, 0), instance_node(2, 1, 1, 10, 200), make_node(3, "dot", 10, 400)};
  struct Case {
    std::array<float, 2> offset;
    bool snap;
    float x1, x3;  // node 1's left edge, the dot's centre
  };
  // Snapping rounds the moved position to a 32-unit grid: 10 + 7 = 17 goes up to 32, 10 + 5 = 15
  // down to 0. Rounding the offset instead would leave both at 10. For the dot it is the centre
  // that lands on the grid.
  const Case cases[] = {
      {{0.3f, 0.3f}, false, 10, 10},  // length below 0.5: unmoved
      {{7, 0}, true, 32, 32},
      {{5, 0}, true, 0, 0},
      {{7, 0}, false, 17, 17},
  };
  for (const Case& c : cases) {
    const auto l = lay_out(g, true, drag::MoveNodes{c.offset}, {1, 3}, c.snap);
    EXPECT_FLOAT_EQ(l[0].rect.min.x, c.x1);
    EXPECT_FLOAT_EQ(l[0].inputs[0].pos.x, c.x1);
    EXPECT_FLOAT_EQ(l[1].rect.min.x, 10.f);  // not selected
    EXPECT_FLOAT_EQ((l[2].rect.min.x + l[2].rect.max.x) / 2, c.x3);
  }
  // A frame move carries its captured nodes by the snapped offset.
  drag::FrameDrag frame;
  frame.contents.node_ids = {2};
  frame.offset = {20, 0};
  // Here the offset is rounded, not the position: 20 becomes 32, so node 2 goes from 10 to 42, off
  // the grid. Captured nodes thus keep their distances to each other.
  auto l = lay_out(g, true, frame, {}, true);
  EXPECT_FLOAT_EQ(l[1].rect.min.x, 42.f);
  EXPECT_FLOAT_EQ(l[0].rect.min.x, 10.f);
  // With the same offset still set, a resize leaves the captured nodes where they are.
  frame.resize = true;
  l = lay_out(g, true, frame, {}, true);
  EXPECT_FLOAT_EQ(l[1].rect.min.x, 10.f);
}

TEST(ViewFraming, Camera) {
  const tk::Rect dot{{-7, -7}, {7, 7}};
  // Pan is the graph point at the view's top left corner. The zoom for so small a box stops at
  // 1.5, and centring on 0 gives -400 / 1.5 = -266.67 and -300 / 1.5 = -200.
  GraphCamera c = framed_camera(std::span(&dot, 1), {800, 600});
  EXPECT_FLOAT_EQ(c.zoom, 1.5f);
  EXPECT_NEAR(c.pan[0], -266.67f, 0.01f);
  EXPECT_NEAR(c.pan[1], -200.f, 0.01f);
  const tk::Rect node{{0, 0}, {100, 132}};
  c = framed_camera(std::span(&node, 1), {300, 200});
  // A margin of 40 units is kept on both sides. The height allows 200 / (132 + 80), about 0.94,
  // the width 300 / (100 + 80), about 1.67, and the smaller zoom wins.
  EXPECT_FLOAT_EQ(c.zoom, 200.f / 212.f);
  EXPECT_EQ(framed_camera({}, {300, 200}), (GraphCamera{{-60, -60}, 0.8f}));
  const tk::Rect huge{{0, 0}, {1e6f, 10}};
  // Fitting this width would take a zoom of about 0.0003. The floor of 0.1 wins, so such content
  // is not shown whole.
  EXPECT_FLOAT_EQ(framed_camera(std::span(&huge, 1), {300, 200}).zoom, 0.1f);
}

TEST(CanvasCamera, ZoomAndPins) {
  CanvasTransform t{{100, 50}, {10, 20}, 1.0f};
  const Vec2 pointer{300, 250};
  const Vec2 before = t.to_graph(pointer);
  // The graph point under the pointer must stay there, so the pan changes together with the zoom.
  // The opposite scroll undoes both.
  zoom_canvas_about(t, pointer, 100.f);
  EXPECT_NEAR(t.zoom, std::exp(0.25f), 1e-5f);
  EXPECT_NEAR(t.to_graph(pointer).x, before.x, 1e-3f);
  EXPECT_NEAR(t.to_graph(pointer).y, before.y, 1e-3f);
  zoom_canvas_about(t, pointer, -100.f);
  EXPECT_NEAR(t.zoom, 1.f, 1e-5f);
  EXPECT_NEAR(t.pan[0], 10.f, 1e-3f);
  t.zoom = 1.f;
  zoom_canvas_about(t, pointer, 0.f, 4.f);
  EXPECT_NEAR(t.zoom, 2.f, 1e-5f);  // a pinch of 4 doubles
  const CanvasTransform same = t;
  zoom_canvas_about(t, pointer, 0.f, 1.f);
  // A NaN must be dropped here: once stored in the zoom or pan it would spread through the
  // transforms that follow.
  zoom_canvas_about(t, pointer, std::nanf(""));
  EXPECT_EQ(t.zoom, same.zoom);
  EXPECT_EQ(t.pan, same.pan);
  zoom_canvas_about(t, pointer, 1e5f);
  EXPECT_EQ(t.zoom, 4.f);
  EXPECT_EQ(clamp_canvas_zoom(10.f), 4.f);
  EXPECT_EQ(clamp_canvas_zoom(0.01f), 0.08f);

  std::vector<Pin> pins(3);
  pins[0].pos = {0, 0};
  pins[1].pos = {500, 0};
  pins[2].pos = {1000, 100};
  const Vec2 view{200, 100};
  // Centres the camera on pin i by taking off half of the 200 × 100 view; `target` adds that half
  // back. `target` also dereferences the result, so it needs a non-empty pin list.
  auto on = [&](std::size_t i) { return GraphCamera{{pins[i].pos[0] - 100, pins[i].pos[1] - 50}, 1.f}; };
  auto target = [&](const GraphCamera& c, bool fwd) {
    const auto pan = navigation_pin_pan(pins, c, view, fwd);
    return std::array<float, 2>{(*pan)[0] + 100, (*pan)[1] + 50};
  };
  // Stepping wraps from the last pin to the first. With no pin centred, forward starts at the
  // first and backward at the last.
  EXPECT_EQ(target(on(2), true), pins[0].pos);
  EXPECT_EQ(target(on(2), false), pins[1].pos);
  const GraphCamera nowhere{{3000, 3000}, 1.f};
  EXPECT_EQ(target(nowhere, true), pins[0].pos);
  EXPECT_EQ(target(nowhere, false), pins[2].pos);
  GraphCamera near = on(1);
  near.pan[0] += 0.1f;  // 0.1 away: not centred on the pin
  EXPECT_EQ(target(near, true), pins[0].pos);
  EXPECT_FALSE(navigation_pin_pan({}, nowhere, view, true));
}

TEST(Wires, CurvesAndHover) {
  // The inner points leave the output to the right and reach the input from the left. Their reach
  // is half the horizontal distance, but 30 when the ends are level in x; for a distance of 200 it
  // is 100.
  const auto c = wire_curve({0, 0}, {0, 100});
  EXPECT_EQ(c[1], (Vec2{30, 0}));
  EXPECT_EQ(c[2], (Vec2{-30, 100}));
  const auto s = wire_curve({200, 0}, {0, 0});  // input left of the output: an S
  EXPECT_EQ(s[1], (Vec2{300, 0}));
  EXPECT_EQ(s[2], (Vec2{-100, 0}));

  // A straight horizontal wire at y = 100.
  const std::vector<WireShape> shapes{
      make_wire_shape(1, "a", wire_curve({0, 100}, {400, 100})),
      make_wire_shape(2, "b", wire_curve({0, 110}, {400, 110})),
  };
  // The limit of 5 includes its edge: y = 95 still hits and 94.9 does not. At 106 the second wire
  // is nearer, 4 against 6.
  EXPECT_EQ(hit_test_wires(shapes, {200, 95})->to, 1u);
  EXPECT_EQ(hit_test_wires(shapes, {200, 94.9f}), nullptr);
  EXPECT_EQ(hit_test_wires(shapes, {200, 105})->to, 1u);  // tie: the earlier
  EXPECT_EQ(hit_test_wires(shapes, {200, 106})->to, 2u);

  const tk::Rect canvas{{0, 0}, {800, 600}};
  // This is the plain hover, 2 points from wire "a". Each call down to the pressed wire changes
  // one thing that suppresses it: a near port, a covering node, another drag, no pointer.
  EXPECT_EQ(pick_wire(shapes, {}, Vec2{200, 98}, canvas, {}, {}), (WireRef{1, "a"}));
  const PortLayout port{"p", "P", 9, {200, 100}, 0, PortKind::Any};
  EXPECT_FALSE(pick_wire(shapes, {}, Vec2{200, 98}, canvas, {}, std::span(&port, 1)));
  const NodeRect over{9, {{150, 80}, {250, 120}}};
  EXPECT_FALSE(pick_wire(shapes, {}, Vec2{200, 98}, canvas, std::span(&over, 1), {}));
  EXPECT_FALSE(pick_wire(shapes, drag::Marquee{}, Vec2{200, 98}, canvas, {}, {}));
  EXPECT_FALSE(pick_wire(shapes, {}, std::nullopt, canvas, {}, {}));
  // A pressed wire stays hovered wherever the pointer goes.
  EXPECT_EQ(pick_wire(shapes, drag::WirePress{{2, "b"}, {}}, Vec2{700, 500}, canvas, {}, {}), (WireRef{2, "b"}));
}

// The distance from `q` to the curve, over 32 straight segments; NaN
// distances are ignored.
float wire_distance(const std::array<Vec2, 4>& p, Vec2 q) {
  const auto at = [&](float t) {
    const float u = 1.f - t;
    const float a = u * u * u, b = 3.f * u * u * t, c = 3.f * u * t * t, d = t * t * t;
    return Vec2{a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
  };
  // Starting at infinity with a strict comparison is what skips NaN, since a comparison with NaN
  // is false. Squared distances are compared, so one root at the end is enough.
  float best = std::numeric_limits<float>::infinity();
  Vec2 prev = p[0];
  for (int k = 1; k <= 32; ++k) {
    const Vec2 next = at(static_cast<float>(k) / 32.f);
    const Vec2 ab = next - prev;
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    Vec2 c = prev;
    // Two equal samples make a segment without length. Skipping the projection avoids 0 / 0 and
    // measures to `prev` itself.
    if (len2 > 0.f) {
      const float s = std::clamp(((q.x - prev.x) * ab.x + (q.y - prev.y) * ab.y) / len2, 0.f, 1.f);
      c = {prev.x + ab.x * s, prev.y + ab.y * s};
    }
    const float d = (q.x - c.x) * (q.x - c.x) + (q.y - c.y) * (q.y - c.y);
    if (d < best) best = d;
    prev = next;
  }
  return std::sqrt(best);
}

// The hover test agrees with the plain 32-segment distance on every point.
TEST(Wires, HoverTestMatchesTheSampledDistance) {
  // A fixed seed and wrapping unsigned arithmetic repeat the same cases on each run. The upper 24
  // bits over 2^24 fit a float exactly and stay below 1.
  std::uint32_t seed = 7;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  int hits = 0;
  for (int i = 0; i < 2000; ++i) {
    // Braces evaluate from left to right, so x is drawn before y and the sequence stays the same
    // across compilers.
    const Vec2 a{next() * 400, next() * 300};
    const Vec2 b{next() * 400, next() * 300};
    const WireShape shape = make_wire_shape(1, "a", wire_curve(a, b));
    const Vec2 q{next() * 400, next() * 300};
    const bool near = wire_distance(shape.points, q) <= 5.f;
    hits += near;
    EXPECT_EQ(hit_test_wires(std::span(&shape, 1), q) != nullptr, near) << i;
    // A point on the curve is always near it.
    const Vec2 on = shape.points[0] * 0.125f + shape.points[1] * 0.375f + shape.points[2] * 0.375f +
                    shape.points[3] * 0.125f;
    // These weights are the curve at t = 0.5, which is also the end of segment 16 of 32, so the
    // distance is zero but for rounding.
    EXPECT_NE(hit_test_wires(std::span(&shape, 1), on), nullptr) << i;
  }
  // Without enough real hits, the agreement above could come from misses alone.
  EXPECT_GT(hits, 10);
}

TEST(Wires, ShapesFollowLayouts) {
  Graph g;
  g.nodes = {instance_node(1, 0, 1, 0, 0), instance_node(2, 2, 0, 300, 0)};
  g.connections = {{1, "out0", 2, "in0"}, {1, "out0", 2, "in1"}, {1, "out0", 2, "missing"}, {7, "x", 2, "in0"}};
  const auto layouts = lay_out(g);
  const CanvasTransform t{{10, 10}, {0, 0}, 2.f};
  std::vector<WireEnds> ends;
  std::vector<WireShape> shapes;
  build_wire_shapes(g.connections, layouts, t, {}, false, ends, shapes);
  // Two of the four connections are dropped: one names a port that node 2 lacks, the other starts
  // at node 7, which is not in the graph. The rest keep their order.
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].points[0], t.to_screen(layouts[0].outputs[0].pos));
  EXPECT_EQ(shapes[1].points[3], t.to_screen(layouts[1].inputs[1].pos));
  EXPECT_EQ(shapes[1].to_port, "in1");
  // The wire pulled off its input is not shaped.
  const CanvasDrag pulled = drag::WireFromOutput{1, "out0", WireRef{2, "in0"}};
  // The vectors from the call before are passed again and end up with one shape, so their contents
  // are replaced, not appended to.
  build_wire_shapes(g.connections, layouts, t, pulled, false, ends, shapes);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].to_port, "in1");
  // Fresh ends are kept: only the transform is applied again.
  build_wire_shapes(g.connections, layouts, CanvasTransform{{0, 0}, {0, 0}, 1.f}, {}, true, ends, shapes);
  // No drag is passed now, yet the pulled wire stays out, because `true` reuses the earlier ends.
  // That is right only while connections, layouts and drag are unchanged.
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].points[3], layouts[1].inputs[1].pos);
}

}  // namespace graph_canvas_geometry_test
}  // namespace olv::gui
