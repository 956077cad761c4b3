#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/graph/canvas_input.hpp"
#include "gui/shell/app.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace graph_canvas_input_test {

namespace tk = vrell::tk;
using testing::AppHarness;

// Uniforms 1 and 2, blend 3, blur 4; wires 1→3.foreground, 3→4.input.
Session gesture_session() {
  PackageDocument doc("p");
  Graph g("g");
  for (const char* def : {"uniform", "uniform", "blend", "blur"}) (void)g.add_node(def, {0.f, 0.f});
  (void)g.connect(1, "output", 3, "foreground");
  (void)g.connect(3, "output", 4, "input");
  doc.graphs.push_back(std::move(g));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

PortLayout port(NodeId node, const char* id, bool output, tk::Vec2 pos) {
  return PortLayout{id, id, node, pos, static_cast<std::uint8_t>(output ? 1 : 0), PortKind::Any};
}

// A canvas over the whole 800 x 600 screen at zoom 2, pan (0, 0): node 3
// at (100, 100)-(200, 200), its ports "foreground" (input, wired) at
// (100, 120) and "background" (input, free) at (100, 160), "output" at
// (200, 150); node 1's output at (40, 300); node 4's input at (300, 150).
struct Canvas {
  AppHarness h{gesture_session(), UiState{}};
  tk::testing::Harness t{{800.f, 600.f}};
  GraphCanvasFrame frame;
  OlvenicApp& app() { return h.app(); }
  Canvas() {
    frame.rect = tk::Rect::from_min_size({0.f, 0.f}, {800.f, 600.f});
    frame.transform.zoom = 2.f;
    app().graph_canvas.ports = {port(3, "foreground", false, {100.f, 120.f}),
                                port(3, "background", false, {100.f, 160.f}),
                                port(3, "output", true, {200.f, 150.f}), port(1, "output", true, {40.f, 300.f}),
                                port(4, "input", false, {300.f, 150.f})};
    app().graph_canvas.node_rects = {{3, tk::Rect::from_min_size({100.f, 100.f}, {100.f, 100.f})}};
    step();  // the layer under the pointer is known from the frame before
  }
  void step() {
    t.step([&](tk::Context& ctx) {
      tk::Ui ui = tk::central_ui(ctx);
      frame.response = ui.interact(frame.rect, ui.make_id("canvas"), tk::Sense::click_and_drag());
      frame.node_widgets.clear();
      tk::Response r;
      r.rect = app().graph_canvas.node_rects[0].rect;
      frame.node_widgets.push_back({3, r});
      graph_canvas_input(app(), ui, frame);
    });
  }
  // Press at `from` (with this frame's hovered port or wire), move to `to`, release there.
  void drag(tk::Vec2 from, tk::Vec2 to, tk::Modifiers m = {}) {
    t.move(from).press(from, tk::PointerButton::Primary, m);
    step();
    frame.hovered_port.reset();
    frame.hovered_wire.reset();
    t.move(to);
    step();
    t.release(to, tk::PointerButton::Primary, m);
    step();
  }
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const auto& c : h.commands()) out.push_back(c.id + " " + json_text(c.args));
    return out;
  }
};

TEST(CanvasPorts, NearestWithinTwelvePointsAndItsSide) {
  const std::vector<PortLayout> ports = {port(1, "a", false, {0.f, 0.f}), port(2, "b", true, {10.f, 0.f}),
                                         port(3, "c", false, {10.f, 0.f})};
  struct Case {
    std::optional<tk::Vec2> at;
    PortSide side;
    std::optional<NodeId> want;
  };
  const std::vector<Case> cases = {
      {tk::Vec2{-12.f, 0.f}, PortSide::Input, 1},   // 12 points: still near
      {tk::Vec2{-12.1f, 0.f}, PortSide::Input, {}},  // beyond
      {tk::Vec2{6.f, 0.f}, PortSide::Output, 2},    // nearest; the tie goes to the earlier
      {tk::Vec2{4.f, 0.f}, PortSide::Output, {}},   // the nearest is an input
      {std::nullopt, PortSide::Input, {}},
  };
  for (const Case& c : cases) {
    const std::optional<PortLayout> p = find_port_near(ports, c.at, c.side);
    EXPECT_EQ(p ? std::optional<NodeId>(p->node) : std::nullopt, c.want);
  }
  const ConnectionList wires = {{1, "output", 3, "input2"}, {2, "output", 3, "input1"}};
  EXPECT_EQ(connection_into_port(wires, 3, "input1")->from, 2u);
  EXPECT_FALSE(connection_into_port(wires, 3, "input3"));
}

// Zoomed out as far as a 960-point window frames a template graph (zoom
// 0.17, a node 17 points wide): a click in the middle of a node selects it
// and a drag from there moves it, where the 9 points around its ports had
// covered it, so that the click opened the node search fed by its output.
// Its ports are still reached where they are drawn.
TEST(CanvasGestures, ZoomedOutTheMiddleOfANodeIsTheNodesAndItsPortsStillStartWires) {
  EXPECT_EQ(port_hover_radius(1.f), 9.f);
  EXPECT_EQ(port_hover_radius(0.36f), 9.f);
  EXPECT_FLOAT_EQ(port_hover_radius(0.2f), 5.f);
  EXPECT_EQ(port_hover_radius(0.08f), 4.f);
  EXPECT_EQ(port_hover_radius(std::nanf("")), 4.f);
  EXPECT_EQ(port_drop_radius(1.f), 12.f);

  for (const float zoom : {0.17f, 0.08f, 0.8f}) {
    SCOPED_TRACE(zoom);
    PackageDocument doc("p");
    Graph g("g");
    (void)g.add_node("blend", {0.f, 0.f});
    doc.graphs.push_back(std::move(g));
    AppHarness h(Session(std::move(doc), std::make_shared<SbsLibrary>()), UiState{}, {960.f, 640.f});
    OlvenicApp& app = h.app();
    h.run(3);
    app.ui_state.graph_camera = GraphCamera{{-20.f / zoom, -10.f / zoom}, zoom};
    h.run(2);
    ASSERT_EQ(app.graph_canvas.node_rects.size(), 1u);
    const tk::Rect node = app.graph_canvas.node_rects[0].rect;
    ASSERT_TRUE(rect_holds(app.graph_canvas.canvas_rect, node.center()));
    const auto gesture = [&](tk::Vec2 from, tk::Vec2 to) {
      h.toolkit().move(from);
      h.step();
      h.toolkit().press(from);
      h.step();
      h.toolkit().move(to);
      h.step();
      h.toolkit().release(to);
      h.step();
      h.step();
    };
    h.clear_commands();
    gesture(node.center(), node.center());
    EXPECT_EQ(app.session.package.selection, std::vector<NodeId>{1});
    EXPECT_FALSE(app.node_search);
    ASSERT_EQ(h.commands().size(), 1u);  // a click on a node shows it in the 2D view
    EXPECT_EQ(h.commands()[0].id + json_text(h.commands()[0].args), R"(view.2d{"node":1})");

    h.clear_commands();
    gesture(node.center(), node.center() + tk::Vec2{0.f, 12.f});
    EXPECT_TRUE(std::ranges::any_of(h.commands(), [](const auto& c) { return c.id == "graph.node.move"; }));

    // The output port, as drawn: a wire from it, dropped on empty canvas,
    // opens the search fed by it.
    const auto out = std::ranges::find_if(app.graph_canvas.ports, [](const PortLayout& p) { return p.side == 1; });
    ASSERT_NE(out, app.graph_canvas.ports.end());
    h.clear_commands();
    gesture(out->pos + tk::Vec2{1.f, 1.f}, out->pos + tk::Vec2{150.f, 10.f});
    ASSERT_TRUE(app.node_search);
    EXPECT_EQ(app.node_search->connect_from->node, 1u);
    EXPECT_TRUE(h.commands().empty());
  }
}

TEST(CanvasGestures, NodeMovesPastHalfAUnit) {
  for (const auto& [dx, moved] : {std::pair{1.0f, false}, std::pair{1.02f, true}}) {
    Canvas c;
    c.drag({150.f, 150.f}, {150.f + dx, 150.f});  // zoom 2: 0.5 and 0.51 units
    EXPECT_EQ(c.app().session.package.selection, std::vector<NodeId>{3});
    ASSERT_EQ(c.h.commands().size(), moved ? 1u : 0u) << dx;
    if (moved) {
      EXPECT_EQ(c.h.commands()[0].id, "graph.node.move");
    }
  }
}

TEST(CanvasGestures, WirePressClicksOrInsertsADot) {
  for (const auto& [dx, dot] : {std::pair{4.0f, false}, std::pair{4.01f, true}}) {
    Canvas c;
    c.frame.hovered_wire = WireRef{4, "input"};
    c.app().session.package.selection = {1};
    c.drag({250.f, 150.f}, {250.f + dx, 150.f});
    if (dot) {
      // The dot follows the pointer from there and is moved on release.
      ASSERT_EQ(c.sent().size(), 2u);
      EXPECT_EQ(c.sent()[0], R"(graph.wire.insertDot {"at":[125.0,75.0],"snapToGrid":true,"to":4,"toPort":"input"})");
      EXPECT_EQ(c.h.commands()[1].id, "graph.node.move");
    } else {
      EXPECT_TRUE(c.h.commands().empty());
      EXPECT_EQ(c.app().graph_canvas.selected_wires, (std::vector<WireRef>{WireRef{4, "input"}}));
      EXPECT_TRUE(c.app().session.package.selection.empty());
    }
  }
}

TEST(CanvasGestures, WiresFromPorts) {
  {  // A wire pulled off an input and dropped on empty canvas is deleted.
    Canvas c;
    c.frame.hovered_port = c.app().graph_canvas.ports[0];
    c.drag({100.f, 120.f}, {500.f, 500.f});
    EXPECT_EQ(c.sent(), std::vector<std::string>{R"(graph.disconnect {"to":3,"toPort":"foreground"})"});
  }
  {  // ... or dropped on another input moves in one connect.
    Canvas c;
    c.frame.hovered_port = c.app().graph_canvas.ports[0];
    c.drag({100.f, 120.f}, {100.f, 165.f});
    EXPECT_EQ(c.sent(), std::vector<std::string>{
                            R"(graph.connect {"detach":{"to":3,"toPort":"foreground"},"from":1,"fromPort":"output","to":3,"toPort":"background"})"});
  }
  {  // An output dropped on an output opens the node search fed by it.
    Canvas c;
    c.frame.hovered_port = c.app().graph_canvas.ports[2];
    c.drag({200.f, 150.f}, {40.f, 305.f});
    EXPECT_TRUE(c.h.commands().empty());
    ASSERT_TRUE(c.app().node_search);
    EXPECT_EQ(c.app().node_search->connect_from->node, 3u);
    EXPECT_EQ(c.app().node_search->position, (tk::Vec2{20.f, 152.5f}));
  }
  {  // From a free input: onto an input or its own node's output nothing;
     // onto empty canvas the search opens to feed it; onto another node's
     // output it connects.
    Canvas c;
    c.frame.hovered_port = c.app().graph_canvas.ports[1];
    c.drag({100.f, 160.f}, {300.f, 155.f});
    c.frame.hovered_port = c.app().graph_canvas.ports[1];
    c.drag({100.f, 160.f}, {200.f, 150.f});
    EXPECT_TRUE(c.h.commands().empty());
    EXPECT_FALSE(c.app().node_search);
    c.frame.hovered_port = c.app().graph_canvas.ports[1];
    c.drag({100.f, 160.f}, {600.f, 400.f});
    ASSERT_TRUE(c.app().node_search);
    EXPECT_EQ(c.app().node_search->connect_to->port, "background");
    c.app().node_search.reset();
    c.frame.hovered_port = c.app().graph_canvas.ports[1];
    c.drag({100.f, 160.f}, {45.f, 300.f});
    EXPECT_EQ(c.sent(), std::vector<std::string>{
                            R"(graph.connect {"from":1,"fromPort":"output","to":3,"toPort":"background"})"});
  }
}

TEST(CanvasGestures, MarqueeSelectsAndEscapeDropsIt) {
  Canvas c;
  c.drag({50.f, 50.f}, {120.f, 120.f});
  EXPECT_EQ(c.app().session.package.selection, std::vector<NodeId>{3});
  // A click on empty canvas empties the selection.
  c.drag({500.f, 500.f}, {500.f, 500.f});
  EXPECT_TRUE(c.app().session.package.selection.empty());

  c.app().session.package.selection = {1};
  c.t.move({50.f, 50.f}).press({50.f, 50.f});
  c.step();
  c.t.move({300.f, 300.f});
  c.step();
  EXPECT_TRUE(std::holds_alternative<drag::Marquee>(c.app().graph_canvas.drag));
  c.t.key(tk::Key::Escape, true);
  c.step();
  EXPECT_TRUE(std::holds_alternative<drag::None>(c.app().graph_canvas.drag));
  c.t.release({300.f, 300.f});
  c.step();
  EXPECT_EQ(c.app().session.package.selection, std::vector<NodeId>{1});
}

TEST(CanvasGestures, PanFollowsThePointerUntilItsButtonIsReleased) {
  Canvas c;
  const std::array<float, 2> before = c.app().ui_state.graph_camera.pan;
  c.t.move({400.f, 400.f}).press({400.f, 400.f}, tk::PointerButton::Middle);
  c.step();
  c.t.move({420.f, 410.f});
  c.step();
  c.t.release({420.f, 410.f});  // the primary button: the pan goes on
  c.step();
  EXPECT_TRUE(std::holds_alternative<drag::Pan>(c.app().graph_canvas.drag));
  c.t.release({420.f, 410.f}, tk::PointerButton::Middle);
  c.step();
  EXPECT_TRUE(std::holds_alternative<drag::None>(c.app().graph_canvas.drag));
  EXPECT_EQ(c.app().ui_state.graph_camera.pan[0], before[0] - 10.f);
  EXPECT_EQ(c.app().ui_state.graph_camera.pan[1], before[1] - 5.f);
}

// A plain click on one node of a selection selects it alone; a drag from
// it moves the whole selection; Shift keeps the others.
TEST(CanvasGestures, AClickOnANodeOfASelectionSelectsItAloneADragMovesThemAll) {
  struct Case {
    const char* name;
    tk::Vec2 to;
    tk::Modifiers mods;
    std::vector<NodeId> selection;
    bool moved;
  };
  const std::vector<Case> cases = {
      {"click", {150.f, 150.f}, {}, {3}, false},
      {"drag", {190.f, 170.f}, {}, {1, 3, 4}, true},
      {"shift click", {150.f, 150.f}, tk::Modifiers::with_shift(), {1, 3, 4}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c;
    c.app().session.package.selection = {1, 3, 4};
    c.drag({150.f, 150.f}, k.to, k.mods);
    EXPECT_EQ(c.app().session.package.selection, k.selection);
    ASSERT_EQ(c.h.commands().size(), k.moved ? 1u : 0u);
    if (k.moved) {
      EXPECT_EQ(c.sent()[0], R"(graph.node.move {"by":[20.0,10.0],"snapToGrid":true})");
    }
  }
}

// A press that comes in the same frame as a jump of the pointer (a tablet,
// a touch screen, a remote desktop) is applied where it was made: the jump
// moves neither the view nor the nodes.
TEST(CanvasGestures, APressWithAPointerJumpStartsWhereItWasMade) {
  {
    Canvas c;
    c.t.move({600.f, 500.f});
    c.step();
    const std::array<float, 2> before = c.app().ui_state.graph_camera.pan;
    c.t.move({400.f, 400.f}).press({400.f, 400.f}, tk::PointerButton::Middle);
    c.step();
    c.t.move({600.f, 400.f});
    c.step();
    c.t.release({600.f, 400.f}, tk::PointerButton::Middle);
    c.step();
    EXPECT_EQ(c.app().ui_state.graph_camera.pan[0], before[0] - 100.f);
    EXPECT_EQ(c.app().ui_state.graph_camera.pan[1], before[1]);
  }
  {
    Canvas c;
    c.t.move({600.f, 500.f});
    c.step();
    c.drag({150.f, 150.f}, {170.f, 150.f});
    EXPECT_EQ(c.app().session.package.selection, std::vector<NodeId>{3});
    EXPECT_EQ(c.sent(), std::vector<std::string>{R"(graph.node.move {"by":[10.0,0.0],"snapToGrid":true})"});
  }
}

// While the program cooks frames come slowly, and a press on a port and the
// first stretch of the drag arrive in one frame. The press still takes the
// port it was made on (and pulls a wire from it), not the node under it.
TEST(CanvasGestures, APressOnAPortAndAMoveInOneFramePullAWire) {
  PackageDocument doc("p");
  Graph g("g");
  (void)g.add_node("uniform", {0.f, 0.f});
  (void)g.add_node("blur", {300.f, 0.f});
  doc.graphs.push_back(std::move(g));
  AppHarness h(Session(std::move(doc), std::make_shared<SbsLibrary>()), UiState{});
  h.app().ui_state.windows.home = false;
  h.run(3);
  std::optional<tk::Vec2> out, in;
  for (const PortLayout& p : h.app().graph_canvas.ports) {
    if (p.node == 1 && p.side == 1) out = p.pos;
    if (p.node == 2 && p.side == 0) in = p.pos;
  }
  ASSERT_TRUE(out && in);
  h.clear_commands();
  tk::testing::Harness& t = h.toolkit();
  t.move(*out).press(*out).move(*out + tk::Vec2{30.f, 25.f});
  h.step();
  t.move(*in);
  h.step();
  t.release(*in);
  h.step();
  std::vector<std::string> sent;
  for (const auto& c : h.commands()) sent.push_back(c.id + " " + json_text(c.args));
  EXPECT_EQ(sent, std::vector<std::string>{R"(graph.connect {"from":1,"fromPort":"output","to":2,"toPort":"input"})"});
}

// A quick double click whose second press and release come in one frame
// opens the node search (that press does not count as one outside it), and
// near the window's corner the popup moves in to show itself whole.
TEST(CanvasGestures, AQuickDoubleClickOnEmptyCanvasOpensTheNodeSearch) {
  AppHarness h(gesture_session(), UiState{}, {960.f, 600.f});
  h.app().ui_state.windows.home = false;
  h.run(3);
  const tk::Vec2 at = h.app().graph_canvas.canvas_rect.right_bottom() - tk::Vec2{40.f, 40.f};
  tk::testing::Harness& t = h.toolkit();
  t.move(at).press(at);
  h.step();
  t.release(at);
  h.step();
  t.press(at).release(at);
  h.step();
  h.run(2);
  ASSERT_TRUE(h.app().node_search);
  // Opened 40 points from the canvas's corner in the smallest window, it
  // would cross the window's right and bottom edges: it moves in, up and
  // left, so that it covers the point a little above and left of where it
  // opened, and its field lies inside the window.
  const std::optional<tk::LayerId> layer = t.ctx().layer_id_at(at - tk::Vec2{20.f, 10.f});
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->id, tk::Id::of("node-search"));
  const std::optional<tk::PaintRecord> field = t.find_text("Search nodes...");
  ASSERT_TRUE(field);
  EXPECT_TRUE(t.ctx().screen_rect().contains_rect(field->rect));
}

}  // namespace graph_canvas_input_test
}  // namespace olv::gui
