/*
 * Runs the graph panel frame by frame in a toolkit harness, feeding it pointer and key input and
 * reading back the recorded commands, canvas layout and accessibility tree. The Panel fixture
 * fixes the camera at pan (0, 0) and zoom 1, so graph points map to screen points by a plain
 * offset. Input is queued first and takes effect in the next step(), which draws one frame.
 * Several tests change the session or the shell's editor targets directly and then check that a
 * single frame brings panel, editors and targets back into agreement. The last two tests cover the
 * listing of graph outputs without the panel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "eval/graph_outputs.hpp"
#include "gui/explorer/explorer_panel.hpp"
#include "gui/export/output_selection.hpp"
#include "gui/function/function_edits.hpp"
#include "gui/graph/canvas_clicks.hpp"
#include "gui/graph/graph_outputs.hpp"
#include "gui/graph/graph_panel.hpp"
#include "gui/library/library_entry_widget.hpp"
#include "gui/shell/app.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace graph_panel_test {

namespace tk = vrell::tk;
using testing::AppHarness;
using testing::RecordedCommand;

// Graph "g": uniform 1 at (0, 0), blur 2 at (400, 0) fed by it, fx_map 3
// at (0, 300); graph "f" is a function graph.
Session panel_session() {
  PackageDocument doc("p");
  Graph g("g");
  (void)g.add_node("uniform", {0.f, 0.f});
  (void)g.add_node("blur", {400.f, 0.f});
  (void)g.add_node("fx_map", {0.f, 300.f});
  (void)g.connect(1, "output", 2, "input");
  doc.graphs.push_back(std::move(g));
  Graph f("f");
  // Having a function is what makes "f" a function graph; here it is just the constant 1.
  f.function = FunctionGraph::from_constant(Value::of_float(1.f));
  doc.graphs.push_back(std::move(f));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// The panel over the whole 1600 x 960 screen, the node graph at pan
// (0, 0), zoom 1 (already framed, so that it stays there).
struct Panel {
  AppHarness h{panel_session(), UiState{}};
  OlvenicApp& app() { return h.app(); }
  tk::testing::Harness& t() { return h.toolkit(); }
  Panel() {
    app().ui_state.graph_camera = {{0.f, 0.f}, 1.f};
    // Graph and document must both match the active ones, otherwise the canvas would frame the
    // graph and replace the camera set above.
    app().graph_canvas.framed_graph = 0;
    app().graph_canvas.framed_document = app().session.package.document_id;
    app().ui_state.transient.frame_whole_graph = false;
    t().move({1500.f, 900.f});
    // Tests read canvas_rect, node_rects and wire_shapes right after construction, so frames have
    // to be drawn first.
    step();
    step();
  }
  // Draws exactly one frame with the panel as the central area, consuming the input queued since
  // the last one.
  void step() {
    t().step([&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      graph_panel(app(), root);
    });
  }
  // The screen point of graph point (x, y).
  tk::Vec2 at(float x, float y) {
    // Holds only at pan (0, 0) and zoom 1, where a graph point is just offset by the canvas
    // corner. A test that moves the camera cannot use it.
    const tk::Vec2 o = app().graph_canvas.canvas_rect.min;
    return {o.x + x, o.y + y};
  }
  // Move, press and release get a frame each, so hover is known before the press arrives. Two
  // calls in a row at one point make a double-click.
  void click(tk::Vec2 p, tk::PointerButton b = tk::PointerButton::Primary) {
    t().move(p);
    step();
    t().press(p, b);
    step();
    t().release(p, b);
    step();
  }
  std::vector<RecordedCommand> sent(std::string_view id) const {
    std::vector<RecordedCommand> out;
    for (const auto& c : h.commands())
      if (c.id == id) out.push_back(c);
    return out;
  }
  // A point halfway along the wire into the blur node.
  tk::Vec2 on_wire() {
    // Evaluates the wire's cubic Bezier curve at t = 0.5, where the four points weigh 1/8, 3/8,
    // 3/8 and 1/8. Index 0 will do because the graph has a single wire.
    const WireShape& w = app().graph_canvas.wire_shapes.at(0);
    const float t = 0.5f, u = 0.5f;
    return w.points[0] * (u * u * u) + w.points[1] * (3 * u * u * t) + w.points[2] * (3 * u * t * t) +
           w.points[3] * (t * t * t);
  }
};

// Gives "none" for a missing or non-array value, so a wrong command shows up as a failed
// comparison instead of a null dereference.
std::string num_pair(const Json* a) {
  if (a == nullptr || !a->is_array()) return "none";
  return json_text(*a);
}

// Simulates a drag by setting the payload by hand between press and release. Each payload type
// must send its own command and neither of the other two; a folder sends none of them.
TEST(GraphPanelDrops, EachPayloadAddsItsItemUpAndLeftOfTheDropPoint) {
  struct Case {
    const char* name;
    std::function<void(tk::Context&)> payload;
    const char* command;  // none: nothing is sent
  };
  const std::vector<Case> cases{
      {"library", [](tk::Context& c) { c.set_drag_payload(LibraryEntryPayload{"blur"}); }, "library.add"},
      {"graph", [](tk::Context& c) { c.set_drag_payload(GraphDragPayload{"g", 0}); }, "graph.instance.add"},
      {"resource",
       [](tk::Context& c) {
         ExplorerItem item;
         item.kind = ExplorerItem::Kind::Resource;
         item.resource = "noise";
         c.set_drag_payload(item);
       },
       "graph.resource.add"},
      {"folder",
       [](tk::Context& c) {
         ExplorerItem item;
         item.kind = ExplorerItem::Kind::Folder;
         item.folder = "x";
         c.set_drag_payload(item);
       },
       nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh panel per case, so commands and payloads do not carry over.
    Panel p;
    const std::uint64_t doc = p.app().session.package.document_id;
    p.app().session.package.selection.clear();
    const tk::Vec2 drop = p.at(100.f, 100.f);
    p.t().move(drop);
    p.step();
    p.t().press(drop);
    p.step();
    // Set after the press frame and before the release, so the next frame sees the button go up
    // over the canvas with a payload in hand.
    k.payload(p.h.ctx());
    p.t().release(drop);
    p.step();
    // The payload is taken even when nothing is sent for it, as with the folder.
    EXPECT_FALSE(p.h.ctx().has_drag_payload());
    for (const char* id : {"library.add", "graph.instance.add", "graph.resource.add"}) {
      const auto got = p.sent(id);
      // The null test has to come first: comparing a string_view with a null char pointer is
      // undefined.
      if (k.command == nullptr || std::string_view(id) != k.command) {
        EXPECT_TRUE(got.empty()) << id;
        continue;
      }
      ASSERT_EQ(got.size(), 1u) << id;
      const Json& args = got[0].args;
      // The drop at (100, 100) places the item 50 to the left and 20 up, at (50, 80).
      EXPECT_EQ(num_pair(args.get("at")), "[50.0,80.0]");
      if (std::string_view(id) == "library.add") {
        EXPECT_EQ(json_text(*args.get("entry")), "\"blur\"");
        ASSERT_NE(args.get("snapToGrid"), nullptr);
      } else if (std::string_view(id) == "graph.instance.add") {
        EXPECT_EQ(json_text(*args.get("graph")), "\"g\"");
        // The 0 is the document id from the payload, passed on as it is rather than replaced by
        // the active document's.
        EXPECT_EQ(args.get("document")->as_u64(), std::optional<std::uint64_t>(0));
      } else {
        EXPECT_EQ(json_text(*args.get("resource")), "\"noise\"");
      }
    }
    (void)doc;
  }
}

TEST(GraphPanelClicks, DoubleClicksOpenTheSearchOrInsertADot) {
  Panel p;
  // Empty canvas: the node search at the pointer's graph point.
  const tk::Vec2 empty = p.at(700.f, 500.f);
  // Far from the three nodes and the wire, so the double-click lands on bare canvas.
  p.click(empty);
  p.click(empty);
  ASSERT_TRUE(p.app().node_search);
  EXPECT_TRUE(p.sent("graph.wire.insertDot").empty());
  // Closes the search again, so the wire half starts from a plain canvas.
  p.app().node_search.reset();

  // On the wire: a dot at the pointer, no wire left selected.
  const tk::Vec2 w = p.on_wire();
  p.t().move(w);
  p.step();
  // Without the wire under the pointer the clicks below would test nothing, so the test stops
  // here.
  ASSERT_TRUE(p.app().graph_canvas.frame.hovered_wire);
  p.click(w);
  p.click(w);
  const auto dots = p.sent("graph.wire.insertDot");
  ASSERT_FALSE(dots.empty());
  // The wire is named by its receiving end: node 2, port "input".
  EXPECT_EQ(dots.back().args.get("to")->as_u64(), std::optional<std::uint64_t>(2));
  EXPECT_EQ(json_text(*dots.back().args.get("toPort")), "\"input\"");
  EXPECT_TRUE(p.app().graph_canvas.selected_wires.empty());
}

TEST(GraphPanelClicks, NodeAndOutputClicksShowThemInThe2dView) {
  Panel p;
  // node_rects follows the node order, so index 1 is the blur; the assertion on its id guards that
  // assumption.
  const NodeRect blur = p.app().graph_canvas.node_rects.at(1);
  ASSERT_EQ(blur.id, 2u);
  const tk::Vec2 c = blur.rect.center();
  p.click(c);
  p.click(c);
  const auto views = p.sent("view.2d");
  ASSERT_FALSE(views.empty());
  // The double-click adds the output port to the request, while a single click names only the
  // node.
  EXPECT_EQ(json_text(views.back().args), R"({"node":2,"port":0})");
  // The first click of the pair showed the selected node alone.
  EXPECT_EQ(json_text(views.front().args), R"({"node":2})");

  // A click on the uniform's output port shows that output.
  p.h.clear_commands();
  const auto& ports = p.app().graph_canvas.ports;
  // Side 1 holds the outputs; the uniform is node 1.
  const auto out = std::find_if(ports.begin(), ports.end(), [](const PortLayout& q) { return q.node == 1 && q.side == 1; });
  ASSERT_NE(out, ports.end());
  p.t().move(out->pos);
  p.step();
  p.click(out->pos);
  const auto port_views = p.sent("view.2d");
  ASSERT_FALSE(port_views.empty());
  EXPECT_EQ(json_text(port_views.back().args), R"({"node":1,"port":0})");
  // An unknown port name falls back to index 0 instead of failing.
  EXPECT_EQ(output_port_index(p.app(), 1, "no-such-port"), 0u);
}

TEST(GraphPanelKeys, SpaceOpensTheSearchOnlyWithoutAFocusedWidget) {
  Panel p;
  const tk::Vec2 over = p.at(600.f, 400.f);
  p.t().move(over);
  p.step();
  // Focus on any id is enough to hold the shortcut back; the panel itself draws no such field.
  p.h.ctx().request_focus(tk::Id::of("some-text-field"));
  p.t().key(tk::Key::Space, true);
  p.step();
  EXPECT_FALSE(p.app().node_search);
  p.h.ctx().surrender_focus(tk::Id::of("some-text-field"));
  // The key is still down from the first try, so it is released first to make this a new press.
  p.t().key(tk::Key::Space, false).key(tk::Key::Space, true);
  p.step();
  EXPECT_TRUE(p.app().node_search);
}

TEST(GraphPanelLayout, ToolbarRowsAboveTheCanvasAndNoPaletteInTheFxMapEditor) {
  Panel p;
  const tk::Rect canvas = p.app().graph_canvas.canvas_rect;
  EXPECT_GT(canvas.min.y, 2 * 22.f);  // two rows of 22-point buttons above it
  EXPECT_GT(canvas.height(), 800.f);
  EXPECT_NE(p.t().access().find_by_label("Frame all (F)"), nullptr);
  EXPECT_NE(p.t().access().find_by_label("Blur"), nullptr);
  EXPECT_EQ(p.app().graph_canvas.node_rects.size(), 3u);

  // The FX-map editor on node 3: no palette row.
  AppShell& shell = p.app().shell;
  // Node 3 is the graph's fx_map. The target alone names the node; active_editor brings its
  // pattern editor to the front.
  shell.fx_map_editor_target = FxMapEditorTarget{p.app().session.package.document_id, 0, 3};
  shell.active_editor = ActiveEditor::Pattern;
  p.step();
  p.step();
  EXPECT_TRUE(p.app().pattern_editor);
  EXPECT_NE(p.t().access().find_by_label("Frame all (F)"), nullptr);
  EXPECT_EQ(p.t().access().find_by_label("Blur"), nullptr);
  EXPECT_TRUE(std::holds_alternative<PatternCanvas>(shell.edit_target));

  // Its node deleted: the node graph's canvas in that very frame.
  Graph& g = p.app().session.package.document.graphs[0];
  // Changes the document behind the session's back, so the revision is raised by hand to make the
  // change noticeable.
  erase_if(g.nodes, [](const Node& n) { return n.id == 3; });
  ++p.app().session.package.revision;
  // Emptied so that the two rectangles expected below can only come from the next frame, not from
  // an earlier one.
  p.app().graph_canvas.node_rects.clear();
  p.step();
  EXPECT_FALSE(shell.fx_map_editor_target);
  EXPECT_FALSE(p.app().pattern_editor);
  EXPECT_EQ(shell.active_editor, ActiveEditor::NodeGraph);
  EXPECT_EQ(p.app().graph_canvas.node_rects.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<GraphCanvas>(shell.edit_target));
}

// However narrow the panel, the toolbar's pieces do not overlap and stay in
// the panel: the rows wrap, the breadcrumb is cut beside the parent size,
// which takes a line of its own when the breadcrumb would keep too little.
TEST(GraphPanelLayout, NarrowPanelsKeepTheToolbarPiecesApart) {
  Panel p;
  p.app().session.package.document.graphs[0].name = "a_graph_with_a_rather_long_name_for_a_breadcrumb";
  // A saved view of graph 1, "f", gives the breadcrumb a parent: it starts with "f / " followed by
  // the long name.
  p.app().shell.graph_stack.push_back(SavedGraphView{p.app().session.package.document_id, 1, {}, {}, {}, {}});
  for (const float width : {180.f, 240.f, 320.f, 420.f, 560.f, 760.f, 1000.f, 1400.f}) {
    SCOPED_TRACE(width);
    // Three frames per width let the layout settle after the change before anything is measured.
    for (int i = 0; i < 3; ++i)
      p.t().step([&](tk::Context& ctx) {
        // Takes the place of central_ui so that the panel can be narrower than the screen.
        tk::Ui root(ctx, tk::LayerId::background(), tk::Id::of("panel"), tk::Rect{{0.f, 0.f}, {width, 960.f}});
        graph_panel(p.app(), root);
      });
    const float canvas_top = p.app().graph_canvas.canvas_rect.min.y;
    std::vector<const tk::AccessNode*> pieces;
    for (const tk::AccessNode& n : p.t().access().nodes) {
      // Keeps only what ends above the canvas, which leaves the toolbar; pieces without width
      // cannot overlap anything.
      if (n.rect.max.y > canvas_top || n.rect.width() <= 0.f) continue;
      if (n.role == tk::AccessRole::Button || n.role == tk::AccessRole::ComboBox || n.role == tk::AccessRole::Label)
        pieces.push_back(&n);
    }
    const tk::AccessNode* crumb = nullptr;
    for (const tk::AccessNode* n : pieces)
      if (n->value.starts_with("f / a_graph_with")) crumb = n;
    // Proves that the breadcrumb is among the pieces, since a hidden one would pass the overlap
    // check unnoticed.
    ASSERT_NE(crumb, nullptr);
    EXPECT_NE(p.t().access().find_by_label("Parent width"), nullptr);
    for (const tk::AccessNode* a : pieces) {
      EXPECT_GE(a->rect.min.x, 0.f) << a->label << a->value;
      EXPECT_LE(a->rect.max.x, width + 0.5f) << a->label << a->value;
      for (const tk::AccessNode* b : pieces) {
        // Ordering by address visits each pair once and skips a piece against itself.
        if (a >= b) continue;
        const tk::Rect both = a->rect.intersect(b->rect);
        // Overlap counts only when it exceeds half a point in both directions, so pieces that
        // share an edge or differ by rounding pass.
        EXPECT_FALSE(both.width() > 0.5f && both.height() > 0.5f)
            << a->label << a->value << " over " << b->label << b->value;
      }
    }
  }
}

TEST(GraphPanelEditors, UndoingTheFxMapNodesAddShowsTheNodeGraphInThatFrame) {
  Panel p;
  AppShell& shell = p.app().shell;
  // Added through a command, unlike the direct edits elsewhere, so that the session has a step to
  // undo.
  const auto added =
      p.app().session.dispatch_command("graph.node.add", parse_json(R"({"def":"fx_map","at":[0,600]})").value());
  ASSERT_TRUE(added) << added.error().text();
  const std::uint64_t fx = added->get("id")->as_u64().value();
  shell.fx_map_editor_target = FxMapEditorTarget{p.app().session.package.document_id, 0, fx};
  shell.active_editor = ActiveEditor::Pattern;
  p.step();
  ASSERT_TRUE(p.app().pattern_editor);
  p.app().session.undo_active();
  // One frame only: the editor must already be gone in it, and the node graph drawn in its place
  // with the original three nodes.
  p.step();
  EXPECT_FALSE(shell.fx_map_editor_target);
  EXPECT_FALSE(p.app().pattern_editor);
  EXPECT_EQ(shell.active_editor, ActiveEditor::NodeGraph);
  EXPECT_EQ(p.app().graph_canvas.node_rects.size(), 3u);
}

TEST(GraphPanelEditors, FunctionGraphsReplaceANodeFunctionAndCloseWhenLeft) {
  Panel p;
  AppShell& shell = p.app().shell;
  // Starts with the function of an ordinary node, the blur, whose editor state is then marked with
  // a camera and a selection.
  shell.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Parameter{2, "function"}};
  p.step();
  ASSERT_TRUE(p.app().function_editor);
  p.app().function_editor->camera = {{5.f, 5.f}, 2.f};
  p.app().function_editor->selection = {4};
  // A node's function stays open on an ordinary graph.
  p.step();
  EXPECT_EQ(p.app().function_editor->camera, (GraphCamera{{5.f, 5.f}, 2.f}));

  // Graph "f" is a function graph, so making it active replaces the target with the graph's own
  // function.
  p.app().session.package.active_graph = 1;
  p.step();
  ASSERT_TRUE(shell.function_editor_target);
  EXPECT_TRUE(std::holds_alternative<FunctionGraphTarget::Graph>(shell.function_editor_target->kind));
  ASSERT_TRUE(p.app().function_editor);
  // A fresh state, which the canvas fitted to the graph on its first frame.
  EXPECT_NE(p.app().function_editor->camera, (GraphCamera{{5.f, 5.f}, 2.f}));
  EXPECT_TRUE(p.app().function_editor->view_fitted);
  EXPECT_TRUE(p.app().function_editor->selection.empty());
  EXPECT_EQ(shell.active_editor, ActiveEditor::Function);

  // The target belonged to the graph itself, so leaving the graph closes it. The earlier function
  // of node 2 does not come back.
  p.app().session.package.active_graph = 0;
  p.step();
  EXPECT_FALSE(shell.function_editor_target);
  EXPECT_FALSE(p.app().function_editor);
  EXPECT_EQ(shell.active_editor, ActiveEditor::NodeGraph);
}

TEST(GraphPanelPress, ASecondaryPressOnTheToolbarHandsPropertiesBackToTheCanvas) {
  Panel p;
  AppShell& shell = p.app().shell;
  // While a graph is inspected, Properties is not following the canvas; the press should clear
  // this.
  shell.inspected_graph = InspectedGraph{p.app().session.package.document_id, 0};
  // Beside the toolbar's buttons, in its row.
  const tk::Vec2 row{1500.f, 8.f};
  // Move and press are queued together and reach the panel in the same frame.
  p.t().move(row).press(row, tk::PointerButton::Secondary);
  p.step();
  p.t().release(row, tk::PointerButton::Secondary);
  p.step();
  EXPECT_FALSE(shell.inspected_graph);
}

TEST(GraphOutputs, OutputNodesInGraphOrderWithIdentifierAndUsage) {
  Graph g("g");
  (void)g.add_node("output", {0.f, 0.f});
  (void)g.add_node("blur", {0.f, 0.f});
  (void)g.add_node("output", {0.f, 0.f});
  (void)g.add_node("output", {0.f, 0.f});
  // Indices 2 and 3 are the second and third output nodes, as index 1 is the blur. They share an
  // identifier on purpose: both must be listed, with no merging or renaming.
  g.nodes[2].params.insert_or_assign("identifier", Value::of_text("zeta"));
  g.nodes[3].params.insert_or_assign("identifier", Value::of_text("zeta"));
  const std::vector<GraphOutputEntry> outputs = list_graph_outputs(g.nodes);
  ASSERT_EQ(outputs.size(), 3u);
  // No stored usage: the base colour Properties shows, exported as sRGB.
  EXPECT_EQ(outputs[0], (GraphOutputEntry{"output", "baseColor"}));
  EXPECT_EQ(output_color_space(ExportSettings{}, "g", outputs[0]), ColorSpace::Srgb);
  EXPECT_EQ(outputs[1].identifier, "zeta");
  EXPECT_EQ(outputs[2].identifier, "zeta");
  EXPECT_TRUE(list_graph_outputs({}).empty());
}

// The callback draws the rows and counts its calls, so rows shows whether it ran at all.
TEST(GraphOutputs, NoteWhenNoGraphHasOutputsElseTheCallersRows) {
  tk::testing::Harness t{{400.f, 400.f}};
  std::vector<int> graphs;
  int rows = 0;
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    graph_outputs_or_note(root, graphs, [&](tk::Ui& u, const std::vector<int>& list) {
      for (int g : list) tk::label(u, std::to_string(g));
      ++rows;
    });
  };
  t.step(ui);
  EXPECT_NE(t.access().find_by_label("No graph with outputs"), nullptr);
  EXPECT_EQ(rows, 0);
  // The lambda holds graphs by reference, so the next frame sees the new list and the note gives
  // way to one callback call.
  graphs = {7};
  t.step(ui);
  EXPECT_EQ(t.access().find_by_label("No graph with outputs"), nullptr);
  EXPECT_EQ(rows, 1);
}

}  // namespace graph_panel_test
}  // namespace olv::gui
