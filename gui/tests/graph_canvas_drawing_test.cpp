/*
 * Draws the graph canvas into an 800 by 600 test window and checks what it leaves behind: the hit
 * lists and camera in the app's state, and the paint records of the frame. Fixture supplies a
 * small graph with one wire, a node of unknown definition and a dot, and tests alter the session
 * or state between frames. The first frame of a newly shown graph sets the camera, so a test that
 * wants its own camera must draw once before setting it.
 */
#include <gtest/gtest.h>

#include "gui/style/theme.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "gui/graph/graph_canvas.hpp"
#include "gui/shell/app.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace graph_canvas_drawing_test {

namespace tk = vrell::tk;
using tk::testing::Harness;

TEST(GraphCanvasSizes, FollowTheZoom) {
  // Zoom 4 is fifty times 0.08, yet the first size goes only from 6 to 16: sizes do not grow in
  // proportion to the zoom.
  EXPECT_EQ(canvas_sizes(0.08f), (CanvasSizes{6.f, 5.5f, 1.f, 2.5f, 1.f}));
  EXPECT_EQ(canvas_sizes(4.f), (CanvasSizes{16.f, 13.f, 6.f, 7.f, 3.f}));
  EXPECT_EQ(canvas_sizes(1.f).radius, 5.f);
  EXPECT_EQ(canvas_sizes(0.7f).radius, 3.f);  // 3.5 truncated

  // The first flag selects C or L, and the format supplies the depth, with Inherit shown as 16.
  // The last flag replaces both with "Preview", whatever the format.
  EXPECT_EQ(image_footer_text(512, 512, true, OutputFormat::U16, false), "512x512 - C16");
  EXPECT_EQ(image_footer_text(64, 32, false, OutputFormat::F32, false), "64x32 - L32F");
  EXPECT_EQ(image_footer_text(64, 32, false, OutputFormat::Inherit, false), "64x32 - L16");
  EXPECT_EQ(image_footer_text(256, 256, true, OutputFormat::U8, true), "256x256 Preview");
}

// Fills in the id directly instead of going through Graph::add_node, so whoever uses it must also
// keep the graph's nextId above the ids given out.
Node node_at(NodeId id, std::string def, float x, float y) {
  Node n;
  n.id = id;
  n.def = std::move(def);
  n.pos = {x, y};
  return n;
}

// A result with an error and no outputs.
NodeResult failed(std::string message) {
  NodeResult r;
  r.error = std::move(message);
  return r;
}

struct Fixture {
  Harness h{{800.f, 600.f}};
  OlvenicApp app{Session::new_untitled(), UiState{}};

  Fixture() {
    Graph& g = app.session.package.document.graphs.at(0);
    // Node 3 names a definition that the catalogue lacks on purpose, to bring up the missing-node
    // status. The positions are in graph units.
    g.nodes = {node_at(1, "blur", 0, 0), node_at(2, "blur", 200, 0), node_at(3, "missing_node", 400, 0),
               node_at(4, "dot", 150, 200)};
    g.nextId = 5;
    g.connections = {{1, "output", 2, "input"}};
  }
  // The Ui covers the whole window from (0, 0), so the rectangles in the hit lists can be compared
  // directly with paint records and pointer positions.
  const tk::FullOutput& frame() {
    return h.step([&](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("graph-panel"), {{0, 0}, {800, 600}});
      draw_graph_canvas(app, ui);
    });
  }
  std::vector<tk::PaintRecord> records() const { return h.records(); }
};

// The text between prefix and end is not compared, so any wording there passes.
bool has_text_starting(const std::vector<tk::PaintRecord>& records, std::string_view prefix, std::string_view end) {
  return std::any_of(records.begin(), records.end(), [&](const tk::PaintRecord& r) {
    return r.kind == tk::PaintKind::Text && r.text.ends_with(end) && r.text.starts_with(prefix);
  });
}

TEST(GraphCanvasDrawing, HitListsOutlinesAndStatusLines) {
  Fixture f;
  f.app.session.package.selection = {2};
  // Results are keyed by node id, whereas node_rects follows the order of the node list: index 1
  // there is node 2.
  f.app.session.cook_result.nodes[1] = failed("bad input");
  f.app.session.cook_result.nodes[2] = failed("bad input");
  f.app.session.cook_result.nodes[3] = failed("missing definition");
  f.frame();
  const GraphCanvasState& gc = f.app.graph_canvas;
  EXPECT_EQ(gc.canvas_rect, (tk::Rect{{0, 0}, {800, 600}}));
  ASSERT_EQ(gc.node_rects.size(), 4u);
  EXPECT_EQ(gc.node_rects[3].id, 4u);
  EXPECT_EQ(gc.wire_shapes.size(), 1u);
  ASSERT_FALSE(gc.ports.empty());
  EXPECT_EQ(gc.ports.front().node, 1u);
  EXPECT_EQ(f.app.editor_selections.last_selected_node, std::optional<std::uint64_t>(2));

  const auto records = f.records();
  // The selected node that failed has the magenta 2-point outline, not the accent one.
  const tk::Rect selected = gc.node_rects[1].rect;
  // The outline is matched by its horizontal centre, which stays the same if it is drawn evenly
  // larger than the node. Node 1 failed as well but is centred elsewhere.
  const bool magenta = std::any_of(records.begin(), records.end(), [&](const tk::PaintRecord& r) {
    return r.kind == tk::PaintKind::Rect && r.stroke.width == 2.f &&
           r.stroke.color == tk::Color32::rgb(255, 48, 208) && r.rect.center().x == selected.center().x;
  });
  EXPECT_TRUE(magenta);
  // The failed count is 2, nodes 1 and 2. Node 3 also carries an error but is counted in the
  // missing line instead.
  EXPECT_TRUE(has_text_starting(records, "\xEE\x93\xA0 2", " node(s) failed"));
  EXPECT_TRUE(has_text_starting(records, "\xEE\x93\xA0 1", " missing node(s), see the Console"));
}

TEST(GraphCanvasDrawing, ValueTextsStayLightOnTheDarkBodyInEveryTheme) {
  for (const Brightness b : {Brightness::Dark, Brightness::MediumLight, Brightness::Light}) {
    Fixture f;
    NodeResult value;
    value.outputs = std::make_shared<const std::vector<NodeOutput>>(std::vector<NodeOutput>{Value::of_float(0.35f)});
    f.app.session.cook_result.nodes[1] = value;
    // Steps the harness itself rather than calling frame(), because the theme has to be applied in
    // the same context before the canvas draws.
    f.h.step([&](tk::Context& ctx) {
      apply_theme(ctx, b, Accent::Cyan);
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("graph-panel"), {{0, 0}, {800, 600}});
      draw_graph_canvas(f.app, ui);
    });
    const auto records = f.records();
    const auto it = std::find_if(records.begin(), records.end(),
                                 [](const tk::PaintRecord& r) { return r.kind == tk::PaintKind::Text && r.text == "0.35"; });
    ASSERT_NE(it, records.end()) << static_cast<int>(b);
    // Taking the smallest of the three channels demands that red, green and blue are all bright,
    // so a saturated colour fails too.
    EXPECT_GT(std::min({it->fill.r, it->fill.g, it->fill.b}), 180) << static_cast<int>(b);
  }
}

// Nine image nodes a little apart, as a graph lays them out: at the far
// zoomed-out end (0.17) every text drawn on a node lies inside it and on
// no other; titles and resolution footers, which cannot fit there, are
// left out, and at zoom 1 they are all drawn inside their nodes.
TEST(GraphCanvasDrawing, FarZoomedOutNodeTextsStayInsideTheirOwnNodes) {
  Fixture f;
  Graph& g = f.app.session.package.document.graphs.at(0);
  g.nodes.clear();
  g.connections.clear();
  NodeResult cooked;
  cooked.outputs = std::make_shared<const std::vector<NodeOutput>>(std::vector<NodeOutput>{
      Image::from_pixel_fn(16, 16, true, [](std::uint32_t, std::uint32_t) { return Rgba{0.5f, 0.5f, 0.5f, 1.f}; })});
  for (NodeId id = 1; id <= 9; ++id) {
    // Lays the ids out in rows of three: id 5 gives column 4 % 3 = 1 and row 4 / 3 = 1, so it
    // stands at (130, 170).
    g.nodes.push_back(node_at(id, "blur", static_cast<float>((id - 1) % 3) * 130.f,
                              static_cast<float>((id - 1) / 3) * 170.f));
    // The results share one image but each has its own key.
    cooked.key = id;
    f.app.session.cook_result.nodes[id] = cooked;
  }
  g.nextId = 10;
  const std::string footer = "16x16 Preview";
  for (const float zoom : {1.f, 0.17f}) {
    SCOPED_TRACE(zoom);
    // Without this frame the automatic framing would replace the zoom and pan set below.
    f.frame();  // framed once, then the camera is set
    f.app.ui_state.graph_camera.zoom = zoom;
    f.app.ui_state.graph_camera.pan = {-20.f, -20.f};
    f.frame();
    const GraphCanvasState& gc = f.app.graph_canvas;
    ASSERT_EQ(gc.node_rects.size(), 9u);
    int footers = 0, texts = 0;
    for (const tk::PaintRecord& r : f.records()) {
      if (r.kind != tk::PaintKind::Text || r.text.empty()) continue;
      if (r.text == footer) ++footers;
      std::vector<std::size_t> touched;
      for (std::size_t k = 0; k < gc.node_rects.size(); ++k)
        if (r.rect.intersects(gc.node_rects[k].rect)) touched.push_back(k);
      // Text that touches no node, such as a status line, is not judged here.
      if (touched.empty()) continue;
      ++texts;
      // A non-fatal check, so the next one still runs and names the offending text; touched is not
      // empty at this point, so touched[0] exists.
      EXPECT_EQ(touched.size(), 1u) << "'" << r.text << "' lies over " << touched.size() << " nodes";
      // The node's rectangle is widened by one unit on each side to allow for a slight overhang.
      EXPECT_TRUE(gc.node_rects[touched[0]].rect.expand(1.f).contains_rect(r.rect))
          << "'" << r.text << "' at x " << r.rect.min.x << ".." << r.rect.max.x << ", y " << r.rect.min.y << ".."
          << r.rect.max.y << " leaves its node (x " << gc.node_rects[touched[0]].rect.min.x << ".."
          << gc.node_rects[touched[0]].rect.max.x << ", y " << gc.node_rects[touched[0]].rect.min.y << ".."
          << gc.node_rects[touched[0]].rect.max.y << ")";
    }
    // At zoom 1 each node shows its title and footer.
    if (zoom == 1.f) {
      // Nine titles and nine footers; a further text on a node would fail this as well.
      EXPECT_EQ(texts, 18);
    }
    EXPECT_EQ(footers, zoom == 1.f ? 9 : 0);
  }
}

TEST(GraphCanvasDrawing, NoGraphShowsBackgroundAndGridOnly) {
  Fixture f;
  // The document has one graph, at index 0, so index 5 selects none.
  f.app.session.package.active_graph = 5;
  f.frame();
  for (const tk::PaintRecord& r : f.records())
    EXPECT_TRUE(r.kind == tk::PaintKind::Rect || r.kind == tk::PaintKind::Line) << static_cast<int>(r.kind);
  // Node bodies could pass as plain rectangles in the loop above, so the empty hit list is what
  // shows that no node was laid out.
  EXPECT_TRUE(f.app.graph_canvas.node_rects.empty());
}

TEST(GraphCanvasDrawing, FramesEachShownGraphOnceAndReusesItsLayout) {
  Fixture f;
  f.app.session.package.document.graphs.emplace_back("Other");
  f.app.graph_canvas.selected_wires = {{2, "input"}};
  // A camera and a wire selection left over from elsewhere, which the first frame must replace and
  // clear.
  f.app.ui_state.graph_camera = {{999, 999}, 2.f};
  f.frame();
  EXPECT_NE(f.app.ui_state.graph_camera.pan[0], 999.f);  // framed in its first frame
  EXPECT_TRUE(f.app.graph_canvas.selected_wires.empty());

  // Unchanged frames keep the layout and the camera.
  f.app.ui_state.graph_camera = {{10, 10}, 1.f};
  f.app.graph_canvas.selected_wires = {{2, "input"}};
  // The address of the layout array stands for its identity: equal after two more frames, it shows
  // that the layout was kept.
  const NodeLayout* layouts = f.app.graph_canvas.base_layouts.data();
  f.frame();
  f.frame();
  EXPECT_EQ(f.app.graph_canvas.base_layouts.data(), layouts);
  EXPECT_EQ(f.app.ui_state.graph_camera, (GraphCamera{{10, 10}, 1.f}));
  EXPECT_EQ(f.app.graph_canvas.selected_wires.size(), 1u);

  // Another graph and back: framed both times, the wire selection emptied.
  f.app.session.package.active_graph = 1;
  f.frame();
  // An empty graph has no bounds to fit, so it gets this fixed camera.
  EXPECT_EQ(f.app.ui_state.graph_camera, (GraphCamera{{-60, -60}, 0.8f}));
  EXPECT_TRUE(f.app.graph_canvas.node_rects.empty());
  f.app.ui_state.graph_camera = {{10, 10}, 1.f};
  f.app.graph_canvas.selected_wires = {{2, "input"}};
  f.app.session.package.active_graph = 0;
  f.frame();
  EXPECT_NE(f.app.ui_state.graph_camera, (GraphCamera{{10, 10}, 1.f}));
  EXPECT_TRUE(f.app.graph_canvas.selected_wires.empty());

  // A moved node (a new revision) is laid out again.
  f.app.session.package.document.graphs[0].nodes[0].pos = {-300, 0};
  // The position was written straight into the document. Unchanged frames reuse the layout, so the
  // change has to be announced for the canvas to lay out again.
  f.app.session.package.mark_changed();
  f.frame();
  // base_layouts holds graph units, so the expected value does not depend on the camera, unlike
  // the screen rectangles in node_rects.
  EXPECT_EQ(f.app.graph_canvas.base_layouts[0].rect.min.x, -300.f);
}

TEST(GraphCanvasDrawing, MovedNodesDrawDisplacedAndPortsFollow) {
  Fixture f;
  f.app.session.package.selection = {1};
  // Settles the camera first, so that the differences measured below come from the drag alone.
  f.frame();
  const float before = f.app.graph_canvas.node_rects[0].rect.min.x;
  const tk::Rect unselected = f.app.graph_canvas.node_rects[1].rect;
  const float port_before = f.app.graph_canvas.ports.front().pos.x;
  f.app.graph_canvas.drag = drag::MoveNodes{{64.f, 0.f}};
  f.frame();
  const float zoom = f.app.ui_state.graph_camera.zoom;
  // The drag offset is in graph units and node_rects in screen units: at zoom 0.5, for example, 64
  // units would show as 32.
  EXPECT_FLOAT_EQ(f.app.graph_canvas.node_rects[0].rect.min.x - before, 64.f * zoom);
  EXPECT_FLOAT_EQ(f.app.graph_canvas.ports.front().pos.x - port_before, 64.f * zoom);
  EXPECT_EQ(f.app.graph_canvas.node_rects[1].rect, unselected);
}

TEST(GraphCanvasDrawing, HoveredWireUnlessACommentCoversIt) {
  Fixture f;
  f.frame();
  ASSERT_EQ(f.app.graph_canvas.wire_shapes.size(), 1u);
  const auto& p = f.app.graph_canvas.wire_shapes[0].points;
  // Halfway between the wire's two ends. It is a copy, since p refers into state that the
  // following frames write to.
  const tk::Vec2 mid = (p[0] + p[3]) * 0.5f;
  f.h.move(mid);
  f.frame();
  f.frame();
  EXPECT_EQ(f.app.graph_canvas.frame.hovered_wire, (WireRef{2, "input"}));

  Comment c;
  c.id = 9;
  const CanvasTransform& t = f.app.graph_canvas.frame.transform;
  // Steps 4 pixels up and left on the screen before converting to graph units, so the pointer
  // falls inside the comment's area and not on its corner.
  const tk::Vec2 at = t.to_graph(mid - tk::Vec2{4.f, 4.f});  // its 24 × 16 hit area covers the wire's middle
  c.pos = {at.x, at.y};
  // Added without mark_changed(), and the very next frame must show it: comments are taken from
  // the document at each draw, not from the kept node layout.
  f.app.session.package.document.graphs[0].comments.push_back(c);
  f.frame();
  // The pointer has not moved since the wire was hovered; the comment alone takes the hover away.
  EXPECT_FALSE(f.app.graph_canvas.frame.hovered_wire);
  ASSERT_EQ(f.app.graph_canvas.comment_rects.size(), 1u);
  EXPECT_TRUE(rect_holds(f.app.graph_canvas.comment_rects[0].rect, mid));
}

}  // namespace graph_canvas_drawing_test
}  // namespace olv::gui
