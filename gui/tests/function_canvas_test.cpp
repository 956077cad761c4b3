/*
 * Checks the function graph canvas at two levels. The geometry tests call the layout helpers
 * directly with bare nodes. The drawing and state tests use Canvas, which opens the editor on
 * graph 1 and draws frames with scripted pointer, keys and preset state. They then read back the
 * paint records, the port and wire lists in the app, the editor state and the commands sent. Input
 * takes effect in the frame stepped after it, so each move, press or key is followed by a step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/function/function_canvas.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/panels.hpp"
#include "nodes/function/graph.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace function_canvas_test {

namespace tk = vrell::tk;
using testing::AppHarness;
using testing::RecordedCommand;

// A bare node outside any graph, with no inputs connected; the layout helpers get by with its op.
FunctionNode node_of(std::string_view op) {
  FunctionNode n;
  n.op = std::string(op);
  return n;
}

// Graph "g" (index 0, an ordinary graph with one node) and the function
// graph "f" (index 1) holding `f`.
Session canvas_session(FunctionGraph f) {
  PackageDocument doc("p");
  Graph g("g");
  (void)g.add_node("uniform", {0.f, 0.f});
  // The order of the two pushes fixes the indices: Canvas activates graph 1, and one test switches
  // back to 0.
  doc.graphs.push_back(std::move(g));
  Graph fg("f");
  fg.function = std::move(f);
  doc.graphs.push_back(std::move(fg));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// The function editor open on graph "f"'s own body, the canvas over the
// whole screen.
struct Canvas {
  AppHarness h;
  // With `fitted` the camera is pinned to pan (0, 0) and zoom 1, which at() relies on; without it
  // the first frame chooses the view itself. The constructor draws one frame, so the canvas
  // rectangle and the recorded ports exist before a test asks for them.
  explicit Canvas(FunctionGraph f, tk::Vec2 size = {1600.f, 960.f}, bool fitted = true)
      : h(canvas_session(std::move(f)), UiState{}, size) {
    // Thumbnails make nodes taller (a constant grows from 58 to 132) and snapping rounds
    // positions; both would upset the exact coordinates in the tests.
    app().ui_state.prefs.thumbnails = false;
    app().ui_state.prefs.snap_to_grid = false;
    app().session.package.active_graph = 1;
    app().shell.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Graph{}};
    FunctionEditorState st;
    st.graph = 1;
    if (fitted) {
      st.camera = GraphCamera{{0.f, 0.f}, 1.f};
      st.view_fitted = true;
      // Cleared together with the pinned camera, so that no pending request to frame the graph
      // competes with it.
      app().ui_state.transient.frame_whole_graph = false;
    }
    app().function_editor = std::move(st);
    t().move({1.f, 1.f});
    step();
  }
  OlvenicApp& app() { return h.app(); }
  tk::testing::Harness& t() { return h.toolkit(); }
  // Needs function_editor to hold a value. The constructor sets one; a test that replaces it
  // asserts that before reading on.
  FunctionEditorState& state() { return *app().function_editor; }
  // Steps the toolkit harness rather than the app harness, so only the canvas is drawn and not the
  // rest of the window.
  void step() {
    t().step([&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      function_canvas(app(), root);
    });
  }
  // The screen point of function-graph point (x, y) at pan (0, 0), zoom 1.
  tk::Vec2 at(float x, float y) {
    // The rectangle comes from the last drawn frame, so a frame must have been stepped first.
    const tk::Vec2 o = h.app().graph_canvas.canvas_rect.min;
    return {o.x + x, o.y + y};
  }
  // Returns copies in sending order, so the result outlives a later clear_commands().
  std::vector<RecordedCommand> sent(std::string_view id) const {
    std::vector<RecordedCommand> out;
    for (const auto& c : h.commands())
      if (c.id == id) out.push_back(c);
    return out;
  }
  // Matches part of a text in the records of the last frame, so an icon in front of a message does
  // no harm.
  bool painted_text(std::string_view text) {
    for (const tk::PaintRecord& r : h.toolkit().records())
      if (r.kind == tk::PaintKind::Text && r.text.find(text) != std::string::npos) return true;
    return false;
  }
};

std::string edit_of(const RecordedCommand& c) {
  const Json* e = c.args.get("edit");
  return e != nullptr ? json_text(*e) : "none";
}

// Node geometry, ports and the moved position, as the canvas lays them out.
TEST(FunctionCanvasGeometry, SizesPortsAndSnappedMoves) {
  // Fills in the row count from the node itself. The call inside has to be qualified, because the
  // lambda hides the function of the same name.
  const auto function_node_rect = [](const FunctionNode& n, Float2 pos, bool thumbnails) {
    return olv::gui::function_node_rect(n, pos, thumbnails, function_input_row_count(n));
  };
  const FunctionNode add = node_of("add");
  const tk::Rect r = function_node_rect(add, Float2{0.f, 0.f}, false);
  EXPECT_EQ(r.width(), 100.f);
  // The height is an 18 header, 4 of padding above and below the rows, 18 for each input row and a
  // 14 footer: 18 + 4 + 2 * 18 + 4 + 14 = 76. With three rows lerp comes to 94, and a constant
  // with one row to 58.
  EXPECT_EQ(r.height(), 76.f);

  const FunctionNode lerp = node_of("lerp");
  const float h = function_node_rect(lerp, Float2{10.f, 20.f}, false).height();
  EXPECT_EQ(h, 94.f);
  // Ports sit at the middle of their rows: 18 + 4 + 9 = 31, then 18 further for each row. The
  // output's 49 is the middle of the body, which runs from 18 to 94 - 14 = 80.
  EXPECT_EQ(function_input_port_y(h, 3, 0), 31.f);
  EXPECT_EQ(function_input_port_y(h, 3, 1), 49.f);
  EXPECT_EQ(function_input_port_y(h, 3, 2), 67.f);
  EXPECT_EQ(function_output_port_y(h), 49.f);

  const FunctionNode constant = node_of("const_float1");
  EXPECT_EQ(function_node_rect(constant, Float2{0.f, 0.f}, false).height(), 58.f);
  EXPECT_EQ(function_node_rect(constant, Float2{0.f, 0.f}, true).height(), 132.f);

  // A dot is centred on its position instead of starting there: 14 points square, so 50 - 7 = 43
  // to 50 + 7 = 57.
  const tk::Rect dot = function_node_rect(node_of("passthrough"), Float2{50.f, 50.f}, false);
  EXPECT_EQ(dot, (tk::Rect{{43.f, 43.f}, {57.f, 57.f}}));

  // The sum is snapped, not the movement: 5 + 20 = 25 lands on 32. Snapping the movement alone
  // would carry the offset of 5 along.
  EXPECT_EQ(function_moved_position(Float2{5.f, 0.f}, {20.f, 0.f}, true), (Float2{32.f, 0.f}));
  EXPECT_EQ(function_moved_position(Float2{5.f, 0.f}, {20.f, 0.f}, false), (Float2{25.f, 0.f}));
  // Input that is not a number must not reach the stored position, and large values stop at ten
  // million.
  EXPECT_EQ(function_moved_position(Float2{0.f, 0.f}, {NAN, 3e9f}, false), (Float2{0.f, 10'000'000.f}));
}

TEST(FunctionCanvasGeometry, TitlesAndLabels) {
  FunctionNode inst = node_of("instance");
  inst.instance = GraphInstance{};
  // The title is what follows the last slash, even when that is empty, as for "lib/".
  for (const auto& [graph, title] : std::vector<std::pair<std::string, std::string>>{
           {"lib/fn/noise", "noise"}, {"lib/", ""}, {"plain", "plain"}}) {
    inst.instance->graph = graph;
    EXPECT_EQ(function_node_title(inst), title) << graph;
  }
  // A cached label wins over the path, which is still "plain" from the loop.
  inst.instance->cached_label = "Shown";
  EXPECT_EQ(function_node_title(inst), "Shown");
  EXPECT_EQ(function_node_title(node_of("add")), "Add");
  EXPECT_EQ(function_node_title(node_of("no_such_op")), "no_such_op");
  EXPECT_EQ(function_port_label("x"), "Factor");
  EXPECT_EQ(function_port_label("componentslast"), "Last Component");
  EXPECT_EQ(function_port_label("zz"), "zz");
  EXPECT_EQ(function_header_color(node_of("add")), tk::Color32::rgb(59, 127, 76));
  EXPECT_EQ(function_header_color(node_of("no_such_op")), tk::Color32::rgb(30, 138, 160));
  FunctionNode missing = node_of("gone");
  // The recorded names give a node its rows even though its op is unknown, and the colour for
  // missing nodes wins over the one for unknown ops.
  missing.missing = std::vector<std::string>{"a", "b", "c"};
  EXPECT_EQ(function_header_color(missing), tk::Color32::rgb(210, 35, 125));
  EXPECT_EQ(function_input_row_count(missing), 3u);
}

TEST(FunctionCanvasGeometry, FittingTheView) {
  // One add at (0, 0) in 600 x 400: bounds (-40, -40)-(140, 116).
  const GraphCamera one = fit_function_camera(tk::Rect{{0.f, 0.f}, {100.f, 76.f}}, {600.f, 400.f});
  // The bounds are 180 x 156, so 600 / 180 = 3.33 and 400 / 156 = 2.56 would both fit; the zoom
  // stops at 1.5. The pan then puts the node's centre (50, 38) in the middle of the view: 50 - 200
  // = -150 across.
  EXPECT_EQ(one.zoom, 1.5f);
  EXPECT_FLOAT_EQ(one.pan[0], 50.f - 300.f / 1.5f);
  EXPECT_FLOAT_EQ(one.pan[1], 38.f - 200.f / 1.5f);
  // Without bounds, or with bounds that are not finite, the fit falls back to one default view
  // instead of computing with them.
  EXPECT_EQ(fit_function_camera(std::nullopt, {600.f, 400.f}), (GraphCamera{{-60.f, -60.f}, 0.8f}));
  EXPECT_EQ(fit_function_camera(tk::Rect{{0.f, 0.f}, {INFINITY, 1.f}}, {600.f, 400.f}),
            (GraphCamera{{-60.f, -60.f}, 0.8f}));
}

// The first frame fits; F on an empty graph fits to the default view.
TEST(FunctionCanvasDrawing, FirstFrameFitsAndFOnAnEmptyGraph) {
  FunctionGraph f;
  const std::uint32_t a = f.add_node("add", {}, std::nullopt);
  f.nodes.back().pos = Float2{0.f, 0.f};
  f.output = a;
  // Not pinned, so the constructor's own frame does the fitting, for the same node and size as in
  // the fitting test above.
  Canvas c(std::move(f), {600.f, 400.f}, false);
  EXPECT_EQ(c.state().camera.zoom, 1.5f);
  EXPECT_TRUE(c.state().view_fitted);
  EXPECT_FALSE(c.app().ui_state.transient.frame_whole_graph);

  Canvas e(FunctionGraph{});
  // Differs from the default view, so the last check holds only if F replaced the camera.
  e.state().camera = GraphCamera{{5.f, 5.f}, 1.f};
  e.t().move(e.at(300.f, 300.f));
  e.step();
  e.t().key(tk::Key::F, true);
  e.step();
  e.t().key(tk::Key::F, false);
  e.step();
  EXPECT_EQ(e.state().camera, (GraphCamera{{-60.f, -60.f}, 0.8f}));
}

// The output node's band, the icon on nodes without value, a constant's
// value editor instead, ports recorded where ui.inspect reads them.
TEST(FunctionCanvasDrawing, OutputBandIconsEditorsAndPorts) {
  FunctionGraph f;
  const std::uint32_t k = f.add_node("const_float1", {}, Value::of_float(2.f));
  f.nodes.back().pos = Float2{0.f, 0.f};
  const std::uint32_t a = f.add_node("add", std::vector<std::uint32_t>{k}, std::nullopt);
  f.nodes.back().pos = Float2{300.f, 0.f};
  // Gives the add a second input that stays unconnected, hence two input ports but a single wire.
  f.nodes.back().inputs.resize(2);
  f.output = a;
  Canvas c(std::move(f));
  c.step();

  int bands = 0;
  for (const tk::PaintRecord& r : c.t().records())
    if (r.kind == tk::PaintKind::Rect && r.fill == kFunctionOutputBand) {
      ++bands;
      // The band covers the body only: below the 18 header, above the 14 footer, over the node's
      // full width of 100.
      EXPECT_EQ(r.rect, (tk::Rect{c.at(300.f, 18.f), c.at(400.f, 76.f - 14.f)}));
    }
  EXPECT_EQ(bands, 1);
  int icons = 0;
  for (const tk::PaintRecord& r : c.t().records())
    if (r.kind == tk::PaintKind::Text && r.text == "\uE1BC") ++icons;
  EXPECT_EQ(icons, 1);  // the add only: the constant shows its editor

  const GraphCanvasState& gc = c.app().graph_canvas;
  // Ports are listed in node order, with a node's inputs before its output; the indices below
  // depend on it.
  ASSERT_EQ(gc.ports.size(), 4u);  // constant: output; add: a, b, output
  EXPECT_EQ(gc.ports[1].port, "0");
  EXPECT_EQ(gc.ports[1].label, "A");
  EXPECT_EQ(gc.ports[1].node, a);
  EXPECT_EQ(gc.ports[1].pos, c.at(300.f, 18.f + 4.f + 9.f));
  EXPECT_EQ(gc.ports[3].port, "output");
  ASSERT_EQ(gc.wire_shapes.size(), 1u);
  EXPECT_EQ(gc.wire_shapes[0].to, a);
  EXPECT_EQ(gc.wire_shapes[0].to_port, "0");
  EXPECT_EQ(c.app().subgraph_canvas.nodes.size(), 2u);
  EXPECT_EQ(c.app().subgraph_canvas.wires.size(), 1u);
}

TEST(FunctionCanvasDrawing, PruningSelectionsAndMovedNodes) {
  FunctionGraph f;
  const std::uint32_t k = f.add_node("const_float1", {}, Value::of_float(2.f));
  f.nodes.back().pos = Float2{0.f, 0.f};
  const std::uint32_t a = f.add_node("add", std::vector<std::uint32_t>{k}, std::nullopt);
  f.nodes.back().pos = Float2{300.f, 0.f};
  f.nodes.back().inputs.resize(2);
  Canvas c(std::move(f));
  c.app().session.package.selection = {a, 99};
  // Only links to a connected input survive. "0" and "+0" both read as input 0; "1" exists but is
  // unconnected, "-1" and "x" name no input, "7" is past the end, and node 99 does not exist.
  c.state().selected_links = {{a, "0"}, {a, "+0"}, {a, "1"}, {a, "-1"}, {a, "x"}, {a, "7"}, {99, "0"}};
  // A move in progress: the drawn rectangle of the selected add shifts by (20, 10), from 300 to
  // 320 across, while the unselected constant stays.
  c.state().interaction = function_interaction::MoveNodes{a, {20.f, 10.f}};
  c.step();
  EXPECT_EQ(c.state().selection, (std::vector<std::uint32_t>{a}));
  EXPECT_EQ(c.state().current_node, a);
  EXPECT_EQ(c.state().selected_links, (std::vector<WireRef>{{a, "0"}, {a, "+0"}}));
  EXPECT_EQ(c.app().graph_canvas.node_rects.at(1).rect.min, c.at(320.f, 10.f));
  EXPECT_EQ(c.app().graph_canvas.node_rects.at(0).rect.min, c.at(0.f, 0.f));
}

// Another active graph replaces a parameter function's state by a fresh
// Graph state; a target that does not resolve draws nothing.
TEST(FunctionCanvasState, AnotherActiveGraphGivesAGraphState) {
  Canvas c(FunctionGraph{});
  FunctionEditorState param;
  // The state belongs to graph 0 while graph 1 is active, which is what makes the canvas drop it.
  param.graph = 0;
  param.node = 1;
  param.target = FunctionTargetKind{FunctionTargetKind::Parameter{"opacity"}};
  param.camera = GraphCamera{{7.f, 7.f}, 2.f};
  c.app().function_editor = param;
  c.app().session.package.active_graph = 1;
  c.step();
  ASSERT_TRUE(c.app().function_editor);
  EXPECT_TRUE(std::holds_alternative<FunctionTargetKind::Graph>(c.state().target.kind));
  EXPECT_EQ(c.state().graph, 1u);

  // On the ordinary graph the Graph target does not resolve: the state
  // keeps its defaults and nothing is sent.
  c.app().function_editor = param;
  c.app().function_editor->graph = 1;
  c.app().session.package.active_graph = 0;
  c.h.clear_commands();
  c.step();
  ASSERT_TRUE(c.app().function_editor);
  EXPECT_TRUE(std::holds_alternative<FunctionTargetKind::Graph>(c.state().target.kind));
  // This is the camera of a fresh state. A fit of an empty graph would have given (-60, -60) at
  // 0.8, so no fit took place.
  EXPECT_EQ(c.state().camera, (GraphCamera{{-40.f, -40.f}, 1.f}));
  EXPECT_TRUE(c.h.commands().empty());
}

TEST(FunctionCanvasState, NoticeStrip) {
  {
    FunctionGraph f;
    f.output = f.add_node("const_float1", {}, Value::of_float(1.f));
    Canvas c(std::move(f));
    EXPECT_FALSE(c.painted_text("Expected output"));
    EXPECT_FALSE(c.painted_text("\uE4E0"));
  }
  {
    FunctionGraph f;
    // A dot as output brings up its own message, and the text about the expected output stays
    // away.
    f.output = f.add_node("passthrough", {}, std::nullopt);
    Canvas c(std::move(f));
    EXPECT_TRUE(c.painted_text("\uE4E0  Dot nodes cannot be function outputs"));
    EXPECT_FALSE(c.painted_text("Expected output"));
  }
}

// A value dragged over 30 changing frames: 30 merged Value edits.
TEST(FunctionCanvasState, DraggedValueSendsMergedValueEdits) {
  FunctionGraph f;
  f.output = f.add_node("const_float1", {}, Value::of_float(1.f));
  f.nodes.back().pos = Float2{0.f, 0.f};
  Canvas c(std::move(f));
  // The middle of the value editor: 18 for the header, then half of the constant's 26 high body.
  const tk::Vec2 start = c.at(50.f, 18.f + 13.f);
  c.t().move(start);
  c.step();
  c.t().press(start);
  c.step();
  c.t().move({start.x + 10.f, start.y});  // past the drag threshold
  c.step();
  // Whatever the start of the drag sent is dropped, so that only the 30 moves below are counted.
  c.h.clear_commands();
  for (int i = 1; i <= 30; ++i) {
    // Each frame moves 4 further, so each changes the value. The last reaches 10 + 120 = 130, the
    // very point of the release, which therefore adds no edit.
    c.t().move({start.x + 10.f + 4.f * static_cast<float>(i), start.y});
    c.step();
  }
  c.t().release({start.x + 130.f, start.y});
  c.step();
  const std::vector<RecordedCommand> edits = c.sent("graph.function.edit");
  ASSERT_EQ(edits.size(), 30u);
  for (const RecordedCommand& e : edits) {
    EXPECT_EQ(json_text(*e.args.get("merge")), "true");
    EXPECT_NE(edit_of(e).find("\"value\""), std::string::npos) << edit_of(e);
  }
}

FunctionSearchCandidate add_candidate() {
  FunctionSearchCandidate cand;
  cand.id = "add";
  cand.label = "Add";
  return cand;
}

// An entry chosen in a popup opened by a wire from node 3's output.
TEST(FunctionCanvasState, PopupAddsAtItsPointAndConnects) {
  FunctionGraph f;
  for (int i = 0; i < 3; ++i) (void)f.add_node("const_float1", {}, Value::of_float(1.f));
  // Ids count up from 1, so the node added through the popup will be 4.
  ASSERT_EQ(f.nodes.back().id, 3u);
  Canvas c(std::move(f));
  FunctionSearchPopup popup;
  popup.link = PendingLink{PendingLink::FromOutput{3}};
  popup.position = {200.f, 100.f};
  // Stands for a pick in the list; the next frame acts on it.
  popup.search.chosen = add_candidate();

  // Blocked actions: the choice is dropped, the popup stays.
  c.app().shell.file_dialog_busy = true;
  c.state().search_popup = popup;
  c.h.clear_commands();
  c.step();
  EXPECT_TRUE(c.sent("graph.function.edit").empty());
  ASSERT_TRUE(c.state().search_popup);
  EXPECT_FALSE(c.state().search_popup->search.chosen);

  c.app().shell.file_dialog_busy = false;
  // The popup is set again because the blocked frame cleared its choice.
  c.state().search_popup = popup;
  c.step();
  const std::vector<RecordedCommand> edits = c.sent("graph.function.edit");
  ASSERT_EQ(edits.size(), 2u);
  // The node is placed around the popup's point rather than starting there: 50 to the left, half
  // its width, and 20 up. The snap value follows the preference that Canvas turned off.
  EXPECT_EQ(edit_of(edits[0]), R"({"action":"add","at":[150.0,80.0],"operation":"add","snap":false})");
  // Names the new node 4, so it can only follow the add.
  EXPECT_EQ(edit_of(edits[1]), R"({"action":"connect","from":3,"input":0,"to":4})");
  EXPECT_FALSE(c.state().search_popup);
  EXPECT_EQ(c.state().selection, (std::vector<std::uint32_t>{4}));
  EXPECT_EQ(c.app().session.package.selection, (std::vector<NodeId>{4}));
}

// On the graph's own body the canvas and the session share the selection.
TEST(FunctionCanvasState, GraphTargetSharesItsSelection) {
  FunctionGraph f;
  const std::uint32_t a = f.add_node("add", {}, std::nullopt);
  f.nodes.back().pos = Float2{0.f, 0.f};
  const std::uint32_t b = f.add_node("add", {}, std::nullopt);
  f.nodes.back().pos = Float2{300.f, 0.f};
  Canvas c(std::move(f));
  // Selected on the canvas: the session's selection in the same frame.
  c.t().move(c.at(350.f, 5.f));
  c.step();
  c.t().press(c.at(350.f, 5.f));
  c.step();
  // Checked before the release: the press alone selects.
  EXPECT_EQ(c.state().selection, (std::vector<std::uint32_t>{b}));
  EXPECT_EQ(c.app().session.package.selection, (std::vector<NodeId>{b}));
  c.t().release(c.at(350.f, 5.f));
  c.step();
  // Selected elsewhere: on the canvas in the next frame.
  c.app().session.package.selection = {a};
  c.step();
  EXPECT_EQ(c.state().selection, (std::vector<std::uint32_t>{a}));
  EXPECT_EQ(c.state().current_node, a);
}

// The Properties tab is named after the node the canvas selected last, also
// after a node was added through the popup (which remembers the new one).
TEST(FunctionCanvasState, ThePropertiesTitleFollowsTheCanvasSelection) {
  FunctionGraph f;
  f.add_node("const_float1", {}, Value::of_float(1.f));
  f.nodes.back().pos = Float2{0.f, 0.f};
  const std::string first = function_node::label(f.nodes[0]) + " - Properties";
  const std::string added = function_node::label(node_of("add")) + " - Properties";
  // With equal labels the title checks below could not tell the two nodes apart.
  ASSERT_NE(first, added);
  Canvas c(std::move(f));
  c.app().shell.active_editor = ActiveEditor::Function;
  // Builds the title on demand from the shell and the remembered selections, without drawing the
  // tab.
  const auto title = [&] {
    std::string out;
    properties_tab_title(out, c.app().shell, c.app().editor_selections);
    return out;
  };

  FunctionSearchPopup popup;
  // Far enough right that the new node does not cover the first one, which is clicked later at
  // (50, 5). No link is set, so the choice only adds.
  popup.position = {600.f, 100.f};
  popup.search.chosen = add_candidate();
  c.state().search_popup = popup;
  c.step();
  ASSERT_EQ(c.state().selection, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(title(), added);

  const tk::Vec2 at = c.at(50.f, 5.f);
  c.t().move(at);
  c.step();
  c.t().press(at);
  c.step();
  c.t().release(at);
  c.step();
  ASSERT_EQ(c.state().selection, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(title(), first);
}

// Presses on nodes: a right click keeps a selection and sets the context
// position; a drag on a selected node starts a node move.
TEST(FunctionCanvasDrawing, PressesRightClicksAndDragStarts) {
  FunctionGraph f;
  const std::uint32_t a = f.add_node("add", {}, std::nullopt);
  f.nodes.back().pos = Float2{0.f, 0.f};
  const std::uint32_t b = f.add_node("add", {}, std::nullopt);
  f.nodes.back().pos = Float2{300.f, 0.f};
  Canvas c(std::move(f));
  c.app().session.package.selection = {a, b};
  c.state().selected_links = {{b, "0"}};
  // 20 into node b and inside its 18 high header, clear of the input rows.
  const tk::Vec2 on_b = c.at(320.f, 8.f);
  c.t().move(on_b);
  c.step();
  c.t().press(on_b, tk::PointerButton::Secondary);
  c.step();
  c.t().release(on_b, tk::PointerButton::Secondary);
  c.step();
  EXPECT_EQ(c.state().selection, (std::vector<std::uint32_t>{a, b}));
  // Stored in graph coordinates, which equal the offset from the canvas corner only because the
  // view is pinned.
  EXPECT_EQ(c.state().menu_position, (Float2{320.f, 8.f}));
  // The right click opened the node menu: Escape closes it.
  c.t().key(tk::Key::Escape, true);
  c.step();
  c.t().key(tk::Key::Escape, false);
  c.step();

  // Tells whether a press and a 30 point move on b became a node move. The interaction is read
  // while the button is still down, before the release can end it; the state and the pointer are
  // then put back.
  const auto drag = [&](tk::Modifiers m) {
    c.t().press(on_b, tk::PointerButton::Primary, m);
    c.step();
    c.t().move({on_b.x + 30.f, on_b.y});
    c.step();
    const bool moving = std::holds_alternative<function_interaction::MoveNodes>(c.state().interaction);
    c.t().release({on_b.x + 30.f, on_b.y}, tk::PointerButton::Primary, m);
    c.step();
    c.state().interaction = function_interaction::Idle{};
    c.t().move(on_b);
    c.step();
    return moving;
  };
  EXPECT_TRUE(drag(tk::Modifiers{}));
  // A plain press on a selected node keeps the selection, drops the wires.
  EXPECT_EQ(c.state().selection, (std::vector<std::uint32_t>{a, b}));
  EXPECT_TRUE(c.state().selected_links.empty());
}

}  // namespace function_canvas_test
}  // namespace olv::gui
