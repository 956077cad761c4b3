#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/session.hpp"
#include "gui/function/function_editor_open.hpp"
#include "gui/library/library_entry_widget.hpp"
#include "gui/pattern/fxmap_actions.hpp"
#include "gui/pattern/fxmap_canvas.hpp"
#include "gui/property/edit_target.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/style/theme.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace fxmap_canvas_test {

namespace tk = vrell::tk;
using testing::AppHarness;

PatternNode pattern_node(std::uint32_t id, PatternNodeKind kind, float x, float y) {
  PatternNode n;
  n.id = id;
  n.kind = kind;
  n.children.assign(pattern_kind_slots(kind), std::nullopt);
  n.position = {x, y};
  return n;
}

// FX-map node 1 of graph 0 holding Quadrant 1 at (100, 100), Switch 2 at
// (300, 100) and Dot 3 centred on (200, 400); Quadrant 1 is the root.
Session fxmap_session(bool with_nodes = true) {
  Session s = Session::new_untitled();
  Graph& g = s.package.document.graphs.at(0);
  Node fx;
  fx.id = 1;
  fx.def = "fx_map";
  PatternGraph pattern;
  if (with_nodes) {
    pattern.nodes = {pattern_node(1, PatternNodeKind::Paramset, 100, 100),
                     pattern_node(2, PatternNodeKind::Markov2, 300, 100),
                     pattern_node(3, PatternNodeKind::Passthrough, 200, 400)};
    pattern.root = 1;
  }
  fx.params.insert_or_assign("pattern", Value::of_pattern_graph(std::move(pattern)));
  g.nodes = {fx};
  g.nextId = 2;
  return s;
}

// The editor open over an 800 × 600 canvas at the screen's top-left corner,
// snapping off; after the first (fitting) frame the camera is pan (0, 0),
// zoom 1, so pattern points are screen points.
struct Editor {
  AppHarness h;
  tk::testing::Harness t{{800.f, 600.f}};
  OlvenicApp& app() { return h.app(); }
  explicit Editor(bool with_nodes = true) : h(fxmap_session(with_nodes), UiState{}) {
    app().ui_state.prefs.snap_to_grid = false;
    AppShell& shell = app().shell;
    shell.fx_map_editor_target = FxMapEditorTarget{app().session.package.document_id, 0, 1};
    refresh_edit_target(shell);
    shell.active_editor = ActiveEditor::Pattern;
  }
  void frame() {
    t.step([&](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("graph-panel"), {{0, 0}, {800, 600}});
      fxmap_canvas(app(), ui);
    });
  }
  void settle() {
    frame();
    state().pan = {0.f, 0.f};
    state().zoom = 1.f;
    frame();
    h.clear_commands();
  }
  PatternEditorState& state() { return *app().pattern_editor; }
  const PatternGraph& pattern() {
    return *app().session.package.document.graphs[0].nodes[0].params.at("pattern").as_pattern_graph();
  }
  void drag(tk::Vec2 from, tk::Vec2 to, tk::Modifiers m = {}) {
    t.move(from);
    frame();
    t.press(from, tk::PointerButton::Primary, m);
    frame();
    t.move(to);
    frame();
    t.release(to, tk::PointerButton::Primary, m);
    frame();
  }
  void click(tk::Vec2 at, tk::Modifiers m = {}, tk::PointerButton b = tk::PointerButton::Primary) {
    t.move(at);
    frame();
    t.press(at, b, m);
    frame();
    t.release(at, b, m);
    frame();
  }
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const auto& c : h.commands()) out.push_back(c.id + " " + json_text(c.args));
    return out;
  }
};

TEST(FxMapGeometry, PortsSlotsAndCameraFit) {
  EXPECT_EQ(safe_pattern_coordinate(std::numeric_limits<float>::quiet_NaN()), 0.f);
  EXPECT_EQ(safe_pattern_coordinate(-3e7f), -1e7f);
  EXPECT_EQ(pattern_node_rect(PatternNodeKind::Passthrough, {200, 400}), (tk::Rect{{190, 390}, {210, 410}}));
  EXPECT_EQ(pattern_node_rect(PatternNodeKind::Markov2, {1, 2}), (tk::Rect{{1, 2}, {97, 98}}));
  EXPECT_EQ(pattern_slot_name(PatternNodeKind::Passthrough, 0), "output");
  EXPECT_EQ(pattern_slot_name(PatternNodeKind::Paramset, 3), "output3");
  EXPECT_EQ(pattern_slot_name(PatternNodeKind::Markov2, 2), "");
  EXPECT_EQ(pattern_slot_label(PatternNodeKind::Paramset, 2), "Bottom left");
  EXPECT_EQ(pattern_slot_label(PatternNodeKind::Addnode, 1), "Repeat");
  EXPECT_EQ(pattern_slot_label(PatternNodeKind::Addnode, 5), "Child");
  EXPECT_EQ(pattern_port_slot("output"), std::optional<std::size_t>(0));
  EXPECT_EQ(pattern_port_slot("output2"), std::optional<std::size_t>(2));
  EXPECT_EQ(pattern_port_slot("input"), std::nullopt);
  EXPECT_EQ(pattern_port_slot("output2x"), std::nullopt);

  const PatternCamera empty = fit_pattern_camera(std::nullopt, {800, 600});
  EXPECT_EQ(empty.zoom, 0.8f);
  EXPECT_EQ(empty.pan, (std::array<float, 2>{-60.f, -60.f}));
  // A 20 × 20 box grows to 100 × 100: zoom capped at 1.5, centred.
  const PatternCamera small = fit_pattern_camera(tk::Rect{{0, 0}, {20, 20}}, {800, 600});
  EXPECT_EQ(small.zoom, 1.5f);
  EXPECT_FLOAT_EQ(small.pan[0], 10.f - 400.f / 1.5f);
  // A wide box: the width decides.
  const PatternCamera wide = fit_pattern_camera(tk::Rect{{0, 0}, {1520, 10}}, {800, 600});
  EXPECT_FLOAT_EQ(wide.zoom, 0.5f);
}

TEST(FxMapCanvas, FirstFrameFitsEmptyPatternAndFlagsItsCanvas) {
  Editor e(false);
  e.frame();
  EXPECT_EQ(e.state().zoom, 0.8f);
  EXPECT_EQ(e.state().pan, (std::array<float, 2>{-60.f, -60.f}));
  EXPECT_TRUE(e.state().camera_ready);
  EXPECT_FALSE(e.app().ui_state.transient.frame_whole_graph);
  const tk::AccessNode* canvas = e.t.access().find_by_label("FX-Map graph");
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->role, tk::AccessRole::Canvas);
}

TEST(FxMapCanvas, DrawsNodesPortsLinksAndRoot) {
  Editor e;
  e.settle();
  // Link: Quadrant 1 slot 1 ("Top right") holds the Dot, and it is selected.
  auto& nodes = e.app().session.package.document.graphs[0].nodes[0].params.at("pattern").as_pattern_graph()->nodes;
  nodes[0].children[1] = 3;
  e.state().selected_links = {{1, "output1"}, {2, "output0"}};  // the second is no link
  e.state().selection = {2};
  e.frame();
  const GraphCanvasState& gc = e.app().graph_canvas;
  ASSERT_EQ(gc.node_rects.size(), 3u);
  EXPECT_EQ(gc.node_rects[0].rect, (tk::Rect{{100, 100}, {196, 196}}));
  EXPECT_EQ(gc.node_rects[2].rect, (tk::Rect{{190, 390}, {210, 410}}));
  ASSERT_EQ(gc.ports.size(), 10u);  // 1 + 4, 1 + 2, 1 + 1
  EXPECT_EQ(gc.ports[0], (PortLayout{"input", "Input", 1, {148, 100}, 0, PortKind::Any}));
  EXPECT_EQ(gc.ports[3], (PortLayout{"output2", "Bottom left", 1, {160, 196}, 1, PortKind::Any}));
  EXPECT_EQ(gc.ports[7], (PortLayout{"output1", "True", 2, {372, 196}, 1, PortKind::Any}));
  EXPECT_EQ(gc.ports[9].port, "output");
  ASSERT_EQ(gc.wire_shapes.size(), 1u);
  EXPECT_EQ(gc.wire_shapes[0].to, 1u);
  EXPECT_EQ(gc.wire_shapes[0].to_port, "output1");
  // P0 the slot, P3 the Dot's top, handles max(|dy| / 2, 30) = 97.
  EXPECT_EQ(gc.wire_shapes[0].points[1], (tk::Vec2{136, 293}));
  EXPECT_EQ(gc.wire_shapes[0].points[3], (tk::Vec2{200, 390}));
  EXPECT_EQ(e.state().selected_links, (std::vector<WireRef>{{1, "output1"}}));
  EXPECT_EQ(e.state().focus, std::optional<std::uint32_t>(2));
  // The same lists go to the sub-graph canvas cache.
  const SubgraphCanvasCache& cache = e.app().subgraph_canvas;
  EXPECT_EQ(cache.canvas_rect, (tk::Rect{{0, 0}, {800, 600}}));
  ASSERT_EQ(cache.nodes.size(), 3u);
  EXPECT_EQ(cache.nodes[2].rect, gc.node_rects[2].rect);
  ASSERT_EQ(cache.ports.size(), 10u);
  EXPECT_EQ(cache.ports[3].label, "Bottom left");
  EXPECT_TRUE(cache.ports[3].output);
  ASSERT_EQ(cache.wires.size(), 1u);
  EXPECT_EQ(cache.wires[0].port, "output1");
  EXPECT_EQ(cache.wires[0].points, gc.wire_shapes[0].points);

  const tk::Color32 accent = theme_colors(e.t.ctx()).colors[slot::accent];
  const auto records = e.t.records();
  const auto has = [&](auto pred) { return std::any_of(records.begin(), records.end(), pred); };
  // Header band of the Quadrant: the body × 0.75, alpha included.
  EXPECT_TRUE(has([](const tk::PaintRecord& r) {
    return r.kind == tk::PaintKind::Rect && r.fill == tk::Color32::premultiplied(173, 118, 23, 191) &&
           r.rect == tk::Rect{{100, 100}, {196, 118}};
  }));
  // The selected Switch is outlined in the accent colour, outside its rectangle.
  EXPECT_TRUE(has([&](const tk::PaintRecord& r) {
    return r.kind == tk::PaintKind::Rect && r.stroke.width == 2.f && r.stroke.color == accent &&
           r.rect.center() == tk::Vec2{348, 148};
  }));
  EXPECT_TRUE(has([&](const tk::PaintRecord& r) {
    return r.kind == tk::PaintKind::Bezier && r.stroke.width == 3.f && r.stroke.color == accent;
  }));
  const std::optional<tk::PaintRecord> root = e.t.find_text("\uE46A");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->fill, tk::Color32::rgb(255, 215, 0));
  EXPECT_TRUE(e.t.find_text("Quadrant") && e.t.find_text("Switch"));
  EXPECT_FALSE(e.t.find_text("Dot"));

  // Panned so that only the Dot shows: the others keep their records for
  // the hit tests but paint nothing.
  e.state().pan = {0.f, 300.f};
  e.frame();
  ASSERT_EQ(gc.node_rects.size(), 3u);
  EXPECT_EQ(gc.ports.size(), 10u);
  EXPECT_EQ(gc.wire_shapes.size(), 1u);
  EXPECT_FALSE(e.t.find_text("Quadrant") || e.t.find_text("Switch"));
  const auto after = e.t.records();
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const tk::PaintRecord& r) {
    return r.kind == tk::PaintKind::Bezier;  // the link still reaches the Dot
  }));

  // Zoomed out until titles would be under 3 points: icons without titles.
  e.state().pan = {0.f, 0.f};
  e.state().zoom = 0.25f;
  e.frame();
  EXPECT_FALSE(e.t.find_text("Quadrant"));
  EXPECT_TRUE(e.t.find_text("\uE296"));
  e.state().zoom = 0.28f;
  e.frame();
  EXPECT_TRUE(e.t.find_text("Quadrant"));
}

TEST(FxMapCanvas, FrameKeyFitsSelectionOrEverything) {
  Editor e;
  e.settle();
  e.app().session.package.document.graphs[0].nodes[0].params.at("pattern").as_pattern_graph()->nodes[1].position = {
      1300, 100};
  e.click({500, 500});  // a click on the canvas keeps F working
  e.state().selection = {1};
  e.t.key(tk::Key::F, true).key(tk::Key::F, false);
  e.frame();
  // Node 1 alone, (100, 100)-(196, 196) grown by 40: zoom capped, centred on it.
  EXPECT_EQ(e.state().zoom, 1.5f);
  EXPECT_FLOAT_EQ(e.state().pan[0], 148.f - 400.f / 1.5f);
  e.state().selection.clear();
  e.t.key(tk::Key::F, true).key(tk::Key::F, false);
  e.frame();
  // Everything: (100, 100)-(1396, 410) grown to 1376 × 390.
  EXPECT_FLOAT_EQ(e.state().zoom, 800.f / 1376.f);
}

TEST(FxMapCanvas, SelectMoveAndMarquee) {
  Editor e;
  e.settle();
  e.drag({150, 150}, {150.4f, 150});  // 0.4 units: nothing sent
  EXPECT_EQ(e.state().selection, (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(e.sent().empty());

  e.click({350, 150}, {.shift = true});
  EXPECT_EQ(e.state().selection, (std::vector<std::uint32_t>{1, 2}));
  e.drag({150, 150}, {182, 150});  // on a selected node: both move
  ASSERT_EQ(e.sent().size(), 1u);
  EXPECT_EQ(e.sent()[0],
            R"(graph.pattern.edit {"edit":{"action":"move","by":[32.0,0.0],"ids":[1,2],"snap":false},"id":1,"merge":false})");
  EXPECT_EQ(e.pattern().nodes[1].position, (Float2{332, 100}));

  e.click({150, 150}, tk::Modifiers::with_ctrl());  // Ctrl toggles off, no move
  EXPECT_EQ(e.state().selection, (std::vector<std::uint32_t>{2}));
  e.click({600, 550});  // empty canvas clears
  EXPECT_TRUE(e.state().selection.empty());
  e.drag({90, 90}, {250, 250});  // the marquee touches nodes 1 only
  EXPECT_EQ(e.state().selection, (std::vector<std::uint32_t>{1}));
}

TEST(FxMapCanvas, ConnectAndDisconnectBySlotsAndPorts) {
  Editor e;
  e.settle();
  // Quadrant "Bottom left" (160, 196) onto the Switch's input (348, 100).
  e.drag({160, 196}, {348, 100});
  // The Dot's input (200, 390) onto the Switch's "True" (372, 196).
  e.drag({200, 390}, {372, 196});
  // From a slot onto another slot, and from a slot onto empty canvas: nothing.
  e.drag({112, 196}, {324, 196});
  e.drag({112, 196}, {600, 550});
  ASSERT_EQ(e.sent().size(), 2u);
  EXPECT_EQ(e.sent()[0], R"(graph.pattern.edit {"edit":{"action":"connect","child":2,"parent":1,"slot":2},"id":1,"merge":false})");
  EXPECT_EQ(e.sent()[1], R"(graph.pattern.edit {"edit":{"action":"connect","child":3,"parent":2,"slot":1},"id":1,"merge":false})");
  EXPECT_EQ(e.pattern().nodes[0].children[2], std::optional<std::uint32_t>(2));

  e.h.clear_commands();
  e.click({160, 196}, {.alt = true});  // Alt-click a slot
  e.click({372, 196}, {.alt = true});
  e.click({200, 390}, {.alt = true});  // Alt-click an input port
  ASSERT_EQ(e.sent().size(), 3u);
  EXPECT_EQ(e.sent()[0], R"(graph.pattern.edit {"edit":{"action":"disconnect","node":1,"slot":2},"id":1,"merge":false})");
  EXPECT_EQ(e.sent()[2], R"(graph.pattern.edit {"edit":{"action":"disconnect","node":3,"slot":null},"id":1,"merge":false})");
  EXPECT_FALSE(e.pattern().nodes[0].children[2].has_value());
  EXPECT_FALSE(e.pattern().nodes[1].children[1].has_value());
}

TEST(FxMapCanvas, AltDragPansAndEscapeDropsTheGesture) {
  Editor e;
  e.settle();
  e.drag({600, 500}, {650, 520}, {.alt = true});
  EXPECT_EQ(e.state().pan, (std::array<float, 2>{-50.f, -20.f}));
  EXPECT_TRUE(e.sent().empty());

  e.t.move({150, 150}).press({150, 150});
  e.frame();
  e.t.move({250, 150});
  e.frame();
  EXPECT_TRUE(std::holds_alternative<pattern_drag::MoveNodes>(e.state().drag));
  e.t.key(tk::Key::Escape, true);
  e.frame();
  e.t.release({250, 150});
  e.frame();
  EXPECT_TRUE(e.sent().empty());
}

TEST(FxMapCanvas, LinkPressSelectsAndFrameMoveDisplaces) {
  Editor e;
  e.settle();
  auto* pattern = e.app().session.package.document.graphs[0].nodes[0].params.at("pattern").as_pattern_graph();
  pattern->nodes[0].children[3] = 3;  // "Bottom right" (184, 196) to the Dot's input (200, 390)
  e.state().selection = {1};
  e.frame();
  const tk::Vec2 mid = e.app().graph_canvas.wire_shapes.at(0).points[0] * 0.5f +
                       e.app().graph_canvas.wire_shapes.at(0).points[3] * 0.5f;
  e.click(mid);
  EXPECT_EQ(e.state().selected_links, (std::vector<WireRef>{{1, "output3"}}));
  EXPECT_TRUE(e.state().selection.empty());  // a plain press on a link deselects the nodes
  EXPECT_TRUE(std::holds_alternative<pattern_drag::Idle>(e.state().drag));

  // A frame move carrying node 2 draws it displaced by the (unsnapped) offset.
  drag::FrameDrag moving;
  moving.contents.node_ids = {2};
  moving.offset = {10.f, 5.f};
  e.app().graph_canvas.drag = moving;
  e.frame();
  EXPECT_EQ(e.app().graph_canvas.node_rects[1].rect.min, (tk::Vec2{310, 105}));
  EXPECT_EQ(e.app().graph_canvas.node_rects[0].rect.min, (tk::Vec2{100, 100}));
}

TEST(FxMapCanvas, LibraryDropAddsAtThePointer) {
  Editor e;
  e.settle();
  e.t.move({500, 300});
  e.frame();
  e.t.ctx().set_drag_payload(LibraryEntryPayload{"item:comment"});
  e.t.release({500, 300});
  e.frame();
  ASSERT_EQ(e.h.commands().size(), 1u);
  EXPECT_EQ(e.sent()[0], R"(library.add {"at":[500.0,300.0],"entry":"item:comment","pattern":1,"snapToGrid":false})");
  EXPECT_EQ(e.pattern().annotations.comments.size(), 1u);
}

TEST(FxMapCanvas, ClosesWhenTheNodeIsGone) {
  Editor e;
  e.settle();
  e.app().session.package.document.graphs[0].nodes.clear();
  e.frame();
  EXPECT_FALSE(e.app().pattern_editor);
  EXPECT_FALSE(e.app().shell.fx_map_editor_target);
  EXPECT_EQ(e.app().shell.active_editor, ActiveEditor::NodeGraph);
}

TEST(FxMapCanvas, ContextMenuSetsRootAndAddsFrames) {
  Editor e;
  e.settle();
  e.state().selection = {1, 2};
  e.click({350, 150}, {}, tk::PointerButton::Secondary);  // on selected node 2: selection kept
  e.frame();
  EXPECT_EQ(e.state().selection, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(e.state().menu_position, (std::array<float, 2>{350.f, 150.f}));
  const std::optional<tk::PaintRecord> root = e.t.find_text("Set as root");
  ASSERT_TRUE(root);
  e.click(root->rect.center());
  EXPECT_EQ(e.pattern().root, std::optional<std::uint32_t>(2));

  e.state().selection.clear();
  e.click({600, 500}, {}, tk::PointerButton::Secondary);
  e.frame();
  EXPECT_FALSE(e.t.find_text("Set as root"));  // nothing selected: not shown
  e.h.clear_commands();
  const std::optional<tk::PaintRecord> frame = e.t.find_text("Add Frame");
  ASSERT_TRUE(frame);
  e.click(frame->rect.center());
  ASSERT_FALSE(e.sent().empty());
  EXPECT_EQ(e.h.commands()[0].id, "library.add");
  EXPECT_EQ(json_text(*e.h.commands()[0].args.get("entry")), R"("item:frame")");
  EXPECT_EQ(json_text(*e.h.commands()[0].args.get("at")), "[600.0,500.0]");
  EXPECT_EQ(e.pattern().annotations.frames.size(), 1u);
  EXPECT_TRUE(e.state().selection.empty());

  // Space over the canvas opens it at the pointer.
  e.t.move({250, 250});
  e.frame();
  e.t.key(tk::Key::Space, true);
  e.frame();
  e.t.key(tk::Key::Space, false);
  e.frame();
  const tk::AccessNode* pin = e.t.access().find_by_label("Add Navigation pin");
  ASSERT_NE(pin, nullptr);
  EXPECT_FLOAT_EQ(e.t.access().find(pin->parent)->rect.min.x, 250.f);
  EXPECT_EQ(e.state().menu_position, (std::array<float, 2>{250.f, 250.f}));
}

TEST(FxMapActions, GateLeavesUndoAndSnapToTheShell) {
  Editor e;
  e.settle();
  const struct {
    std::string_view id;
    std::uint8_t gate;
  } cases[] = {{"graph.node.add", 0}, {"ui.graph.clearThumbnails", 0}, {"edit.undo", 2},   {"edit.redo", 2},
               {"graph.cook", 2},     {"graph.frame.add", 2},          {"ui.graph.snapToGrid", 2},
               {"edit.copy", 0},      {"edit.selectAll", 1},           {"file.save", 2},  {"ui.quit", 2},
               {"ui.graph.parent", 2}};
  for (const auto& c : cases) EXPECT_EQ(fxmap_action_gate(e.app(), c.id), c.gate) << c.id;
  e.state().selection = {1};
  EXPECT_EQ(fxmap_action_gate(e.app(), "edit.copy"), 1);
  EXPECT_FALSE(action_enabled(e.app().shell, "graph.node.add"));
  EXPECT_TRUE(action_enabled(e.app().shell, "edit.copy"));

  // The step back to the parent graph leaves the FX-map editor.
  EXPECT_TRUE(action_enabled(e.app().shell, "ui.graph.parent"));
  run_ui_action(e.app().shell, e.t.ctx(), "ui.graph.parent");
  EXPECT_FALSE(e.app().shell.fx_map_editor_target);
  EXPECT_EQ(e.app().shell.active_editor, ActiveEditor::NodeGraph);
}

TEST(FxMapActions, PinStepsMoveTheEditorsCamera) {
  Editor e;
  e.settle();
  CanvasAnnotations a;
  a.pins.push_back(Pin{30, "p", {500.f, 700.f}});
  ASSERT_TRUE(e.app().session.store_canvas_annotations(PatternCanvas{1}, std::move(a)));
  const GraphCamera graph_camera = e.app().ui_state.graph_camera;
  ASSERT_TRUE(action_enabled(e.app().shell, "ui.graph.nextPin"));
  run_ui_action(e.app().shell, e.t.ctx(), "ui.graph.nextPin");
  // Centred on the pin in the 800 x 600 canvas at zoom 1.
  EXPECT_EQ(e.state().pan, (std::array<float, 2>{100.f, 400.f}));
  EXPECT_EQ(e.app().ui_state.graph_camera, graph_camera);
}

TEST(FxMapActions, DeleteActsOnLinksAnnotationsOrNodes) {
  Editor e;
  e.settle();
  auto* pattern = e.app().session.package.document.graphs[0].nodes[0].params.at("pattern").as_pattern_graph();
  pattern->nodes[0].children[0] = 2;
  e.state().selection = {3};
  e.state().selected_links = {{1, "output0"}};
  run_ui_action(e.app().shell, e.t.ctx(), "edit.delete");
  ASSERT_EQ(e.h.commands().size(), 1u);
  EXPECT_EQ(e.h.commands()[0].id, "graph.wire.delete");
  EXPECT_FALSE(e.pattern().nodes[0].children[0].has_value());
  EXPECT_EQ(e.pattern().nodes.size(), 3u);
  EXPECT_TRUE(e.state().selected_links.empty());

  e.h.clear_commands();
  run_ui_action(e.app().shell, e.t.ctx(), "edit.delete");  // now the node
  ASSERT_EQ(e.h.commands().size(), 1u);
  EXPECT_EQ(json_text(e.h.commands()[0].args), R"({"at":[0.0,0.0],"graph":0,"ids":[3],"pattern":1})");
  EXPECT_EQ(e.pattern().nodes.size(), 2u);
  EXPECT_TRUE(e.state().selection.empty());

  e.h.clear_commands();
  e.app().session.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Comment, 5};
  e.state().selection = {1};
  PatternEditorState& st = e.state();
  EXPECT_EQ(fxmap_action_available(e.app().shell, st, "edit.delete"), 1);
  run_fxmap_action(e.app().shell, st, "edit.delete");
  ASSERT_EQ(e.h.commands().size(), 1u);
  EXPECT_EQ(json_text(e.h.commands()[0].args), "{}");
}

TEST(FxMapEditor, NodeEditOpensAFreshState) {
  Editor e;
  e.settle();
  e.state().selection = {1};
  e.state().zoom = 2.f;
  e.app().session.package.selection = {1};
  e.app().shell.active_editor = ActiveEditor::NodeGraph;  // node-graph ids are off in the FX-map editor
  EXPECT_EQ(fxmap_action_gate(e.app(), "graph.node.edit"), 0);
  // The function editor open on a node's function: it closes.
  open_function_editor(e.app().shell, FunctionGraphTarget{FunctionGraphTarget::Parameter{1, "function"}});
  ASSERT_TRUE(e.app().shell.function_editor_target);
  run_ui_action(e.app().shell, e.t.ctx(), "graph.node.edit");
  EXPECT_FALSE(e.app().shell.function_editor_target);
  ASSERT_TRUE(e.app().pattern_editor);
  EXPECT_EQ(e.state().zoom, 1.f);
  EXPECT_EQ(e.state().pan, (std::array<float, 2>{0.f, 0.f}));
  EXPECT_TRUE(e.state().selection.empty());
  EXPECT_EQ(e.app().shell.active_editor, ActiveEditor::Pattern);
}

// Tab onto a pattern node, or onto the canvas, shows a ring there, as the
// toolkit's widgets show the keyboard on them; Space on the node with the
// keyboard selects it alone.
TEST(FxMapCanvas, TheNodeOrCanvasWithTheKeyboardShowsARingAndSpaceSelectsTheNode) {
  Editor e;
  e.t.move({790.f, 590.f});
  e.settle();
  const tk::Rect quadrant = pattern_node_rect(PatternNodeKind::Paramset, {100, 100});
  const tk::Rect canvas{{0, 0}, {800, 600}};
  tk::Id node_id, canvas_id;
  for (const tk::AccessNode& n : e.t.access().nodes) {
    if (n.rect == quadrant) node_id = n.id;
    if (n.rect == canvas && n.role == tk::AccessRole::Canvas) canvas_id = n.id;
  }
  ASSERT_FALSE(node_id.is_null());
  ASSERT_FALSE(canvas_id.is_null());
  const auto rings_in = [&](const tk::Rect& r) {
    int n = 0;
    for (const tk::PaintRecord& p : e.t.records())
      if (p.kind == tk::PaintKind::Rect && !p.stroke.is_empty() && r.contains_rect(p.rect) &&
          p.rect.width() >= r.width() - 4.f && p.rect.height() >= r.height() - 4.f)
        ++n;
    return n;
  };
  const int node_unfocused = rings_in(quadrant), canvas_unfocused = rings_in(canvas);
  e.t.ctx().request_focus(node_id);
  e.frame();
  e.frame();
  ASSERT_TRUE(e.t.ctx().has_focus(node_id));
  EXPECT_GT(rings_in(quadrant), node_unfocused);
  EXPECT_EQ(rings_in(canvas), canvas_unfocused);
  e.state().selection = {2};
  e.t.key(tk::Key::Space, true);
  e.frame();
  e.t.key(tk::Key::Space, false);
  e.frame();
  EXPECT_EQ(e.state().selection, std::vector<std::uint32_t>{1});
  e.t.ctx().request_focus(canvas_id);
  e.frame();
  e.frame();
  EXPECT_EQ(rings_in(quadrant), node_unfocused);
  EXPECT_GT(rings_in(canvas), canvas_unfocused);
}

// From the keyboard (the Menu key or Shift+F10 on the canvas or on a node)
// the menus open where the user is looking, not at the last right click:
// the canvas's at the first selected node below its header, else at the
// pointer over the canvas, else at the canvas's centre; a node's below its
// own header (a Dot's at its centre), the node becoming the selection. The
// menu lies inside the canvas, its first item has the keyboard, Escape gives
// the keyboard back, and what the menu adds goes to the point it opened at.
TEST(FxMapCanvas, TheKeyboardOpensTheMenusWhereTheUserIsLooking) {
  Editor e;
  e.settle();
  const tk::Rect canvas{{0, 0}, {800, 600}};
  e.click({700, 550}, {}, tk::PointerButton::Secondary);
  const auto key = [&](tk::Key k, tk::Modifiers m = {}) {
    e.t.key(k, true, m);
    e.frame();
    e.t.key(k, false, m);
    e.frame();
    e.frame();
  };
  key(tk::Key::Escape);
  const auto menu_rect = [&]() -> std::optional<tk::Rect> {
    const tk::AccessNode* item = e.t.access().find_by_label("Add Frame");
    if (item == nullptr) return std::nullopt;
    const tk::AccessNode* menu = e.t.access().find(item->parent);
    if (menu == nullptr || menu->role != tk::AccessRole::Menu) return std::nullopt;
    return menu->rect;
  };
  ASSERT_EQ(menu_rect(), std::nullopt);
  // The widgets by their rectangles: 0 the canvas, else the node's id.
  const tk::Rect rects[] = {canvas, pattern_node_rect(PatternNodeKind::Paramset, {100, 100}),
                            pattern_node_rect(PatternNodeKind::Markov2, {300, 100}),
                            pattern_node_rect(PatternNodeKind::Passthrough, {200, 400})};
  tk::Id ids[4];
  for (const tk::AccessNode& n : e.t.access().nodes)
    for (int i = 0; i < 4; ++i)
      if (n.rect == rects[i] && (i != 0 || n.role == tk::AccessRole::Canvas)) ids[i] = n.id;
  for (const tk::Id& id : ids) ASSERT_FALSE(id.is_null());

  struct Case {
    const char* name;
    std::vector<std::uint32_t> selection;
    int focus;  // 0 the canvas, else a node
    std::optional<tk::Vec2> pointer;
    tk::Key key;
    tk::Vec2 at;  // the menu's corner before it is kept inside the canvas
    std::vector<std::uint32_t> selection_after;
  };
  const Case cases[] = {
      {"first selected Switch", {2, 1}, 0, std::nullopt, tk::Key::ContextMenu, {312, 118}, {2, 1}},
      {"selected Switch, pointer over the canvas", {2}, 0, tk::Vec2{600, 300}, tk::Key::F10, {312, 118}, {2}},
      {"pointer over the canvas", {}, 0, tk::Vec2{250, 250}, tk::Key::ContextMenu, {250, 250}, {}},
      {"pointer away", {}, 0, std::nullopt, tk::Key::F10, {400, 300}, {}},
      {"Quadrant with the keyboard", {2}, 1, tk::Vec2{600, 300}, tk::Key::ContextMenu, {112, 118}, {1}},
      {"Dot with the keyboard", {3, 1}, 3, std::nullopt, tk::Key::F10, {200, 400}, {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pointer) {
      e.t.move(*c.pointer);
    } else {
      e.t.push(tk::ev::PointerGone{});
    }
    e.state().selection = c.selection;
    e.frame();
    e.t.ctx().request_focus(ids[c.focus]);
    e.frame();
    key(c.key, c.key == tk::Key::F10 ? tk::Modifiers::with_shift() : tk::Modifiers{});
    const std::optional<tk::Rect> menu = menu_rect();
    ASSERT_TRUE(menu.has_value()) << "no menu";
    EXPECT_TRUE(canvas.contains_rect(*menu)) << menu->min.x << "," << menu->min.y << " " << menu->max.x << ","
                                             << menu->max.y;
    EXPECT_FLOAT_EQ(menu->min.x, c.at.x);
    EXPECT_TRUE(menu->min.y == c.at.y || menu->max.y == canvas.max.y) << menu->min.y;
    // Pattern points are screen points with this camera.
    EXPECT_NEAR(e.state().menu_position[0], c.at.x, 0.01f);
    EXPECT_NEAR(e.state().menu_position[1], c.at.y, 0.01f);
    EXPECT_EQ(e.state().selection, c.selection_after);
    const tk::AccessNode* first = e.t.access().find_by_label("Add node");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(e.t.ctx().has_focus(first->id));
    key(tk::Key::Escape);
    EXPECT_EQ(menu_rect(), std::nullopt);
    EXPECT_TRUE(e.t.ctx().has_focus(ids[c.focus]));
  }

  // After a click on the canvas no widget has the keyboard: the key over
  // the canvas opens its menu at the pointer.
  e.state().selection = {2};
  e.t.ctx().surrender_focus(e.t.ctx().focused());
  e.click({250, 250});
  ASSERT_EQ(e.t.ctx().focused(), tk::Id{});
  key(tk::Key::ContextMenu);
  const std::optional<tk::Rect> clicked = menu_rect();
  ASSERT_TRUE(clicked.has_value()) << "no menu";
  EXPECT_TRUE(canvas.contains_rect(*clicked));
  EXPECT_FLOAT_EQ(clicked->min.x, 250.f);
  EXPECT_NEAR(e.state().menu_position[0], 250.f, 0.01f);
  EXPECT_NEAR(e.state().menu_position[1], 250.f, 0.01f);
  key(tk::Key::Escape);
  EXPECT_EQ(menu_rect(), std::nullopt);

  // What the canvas's menu adds goes to its point.
  e.state().selection.clear();
  e.t.push(tk::ev::PointerGone{});
  e.frame();
  e.t.ctx().request_focus(ids[0]);
  e.frame();
  key(tk::Key::ContextMenu);
  const std::optional<tk::PaintRecord> frame = e.t.find_text("Add Frame");
  ASSERT_TRUE(frame);
  e.h.clear_commands();
  e.click(frame->rect.center());
  ASSERT_FALSE(e.h.commands().empty());
  EXPECT_EQ(e.h.commands()[0].id, "library.add");
  EXPECT_EQ(json_text(*e.h.commands()[0].args.get("at")), "[400.0,300.0]");
}

}  // namespace fxmap_canvas_test
}  // namespace olv::gui
