/*
 * Checks the toolbar above a graph canvas and the palette that adds nodes, on the headless
 * application. The toolbar works from a GraphToolbarData snapshot, which a test has to rebuild
 * after changing the selection, while the argument builders are called directly with cameras and
 * rectangles. The palette tests go through the shell instead: adding a function node sends an edit
 * command, selects the new node and may send a second command to wire it. Most checks compare the
 * JSON text of commands, so the place, order and ids of the nodes all count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/function/function_edits.hpp"
#include "gui/graph/graph_toolbar.hpp"
#include "gui/graph/node_palette.hpp"
#include "gui/shell/app.hpp"
#include "gui/testing/app_harness.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/function/operations.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace graph_toolbar_test {

namespace tk = vrell::tk;
using testing::AppHarness;

// Graph "a" with blend nodes 1 and 2; graph "f" is a function graph whose
// nodes 1 to 7 are constants, node 7 at (100, 40).
Session toolbar_session() {
  PackageDocument doc("p");
  Graph a("a");
  (void)a.add_node("blend", {0.f, 0.f});
  (void)a.add_node("blend", {200.f, 0.f});
  doc.graphs.push_back(std::move(a));
  Graph f("f");
  // The constant graph already holds its first node. The loop goes on until the next free id is 8,
  // so that node 7 exists whatever number of nodes from_constant made.
  FunctionGraph fg = FunctionGraph::from_constant(Value::of_float(1.f));
  while (fg.next_node_id() <= 7) (void)fg.add_constant_node(Value::of_float(2.f));
  for (FunctionNode& n : fg.nodes)
    if (n.id == 7) n.pos = {100.f, 40.f};
  f.function = std::move(fg);
  doc.graphs.push_back(std::move(f));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// The data of the node-graph canvas as the application holds it.
GraphToolbarData node_graph_toolbar_data(const OlvenicApp& app) {
  // Copies the state at the time of the call; later changes to the application do not reach the
  // returned data.
  GraphToolbarData data;
  const Session& s = app.session;
  data.graph = s.package.active_graph;
  data.selection.assign(s.package.selection.begin(), s.package.selection.end());
  data.camera = app.ui_state.graph_camera;
  data.canvas_rect = app.graph_canvas.canvas_rect;
  // Keeps the order of the selection. An id without a rectangle on the canvas is passed over, so
  // `selected_rects` can be shorter than `selection`.
  for (std::uint64_t id : data.selection)
    for (const NodeRect& r : app.graph_canvas.node_rects)
      if (r.id == id) {
        data.selected_rects.push_back(r.rect);
        break;
      }
  return data;
}

std::vector<std::string> sent(const AppHarness& h) {
  std::vector<std::string> out;
  for (const auto& c : h.commands()) out.push_back(c.id + " " + json_text(c.args));
  return out;
}

TEST(GraphToolbar, AlignNeedsTwoNodesAndSendsThemInSelectionOrder) {
  AppHarness h(toolbar_session(), UiState{});
  OlvenicApp& app = h.app();
  // Captured by reference, so each new snapshot assigned below is used from the next frame on.
  GraphToolbarData data;
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    graph_toolbar(app, root, data);
  };
  app.session.package.selection = {1};
  data = node_graph_toolbar_data(app);
  h.toolkit().step(ui);
  for (const AlignButton& b : kAlignButtons) {
    const tk::AccessNode* n = h.toolkit().access().find_by_label(b.tooltip);
    ASSERT_NE(n, nullptr) << b.tooltip;
    EXPECT_FALSE(n->enabled) << b.tooltip;
  }
  // A copy of the rectangle, since it serves for a second click after more frames. The first click
  // lands on the disabled button and must send nothing.
  const tk::Rect left = h.toolkit().access().find_by_label("Align left")->rect;
  h.toolkit().run(tk::testing::script::click(left.center()), ui);
  EXPECT_TRUE(h.commands().empty());

  app.session.package.selection = {2, 1};
  data = node_graph_toolbar_data(app);
  h.toolkit().step(ui);
  EXPECT_TRUE(h.toolkit().access().find_by_label("Align left")->enabled);
  h.toolkit().run(tk::testing::script::click(left.center()), ui);
  ASSERT_EQ(h.commands().size(), 1u);
  EXPECT_EQ(h.commands()[0].id, "graph.align");
  // The ids stay in the order of selection, 2 before 1, and are not sorted.
  EXPECT_EQ(json_text(h.commands()[0].args), R"({"graph":0,"ids":[2,1],"mode":"left"})");
}

TEST(GraphToolbar, AlignArgumentsNameTheShownCanvas) {
  GraphToolbarData data;
  data.selection = {4, 9};
  data.graph = 3;
  data.pattern_owner = 7;
  data.pattern_mode = true;
  EXPECT_EQ(json_text(graph_align_arguments(data, "vdistribute")),
            R"({"graph":3,"ids":[4,9],"mode":"vdistribute","pattern":7})");
  // The pattern owner stays set on purpose: the mode decides whether it is sent, not the presence
  // of a value.
  data.pattern_mode = false;
  data.function_mode = true;
  data.function_target = FunctionGraphTarget{FunctionGraphTarget::Graph{}};
  const std::string text = json_text(graph_align_arguments(data, "top"));
  EXPECT_NE(text.find(R"("function":)"), std::string::npos) << text;
  EXPECT_EQ(text.find("pattern"), std::string::npos) << text;
}

TEST(GraphToolbar, FrameAroundTheSelectionAndPinAtTheViewCentre) {
  // A 100 x 70 node at (10, 20), seen unzoomed and at zoom 2.
  const tk::Rect canvas{{0.f, 0.f}, {400.f, 300.f}};
  // The frame adds 24 points on the left, right and bottom and 44 at the top: 10 - 24 = -14, 20 -
  // 44 = -24, 100 + 48 = 148 and 70 + 68 = 138.
  const std::vector<tk::Rect> plain{{{10.f, 20.f}, {110.f, 90.f}}};
  EXPECT_EQ(json_text(selection_frame_arguments(plain, GraphCamera{{0.f, 0.f}, 1.f}, canvas)),
            R"({"rect":[-14.0,-24.0,148.0,138.0]})");
  const tk::Rect shifted{{100.f, 50.f}, {500.f, 350.f}};
  // The same node on screen: x is (110 - 100) / 2 + 5 = 10 and y is (80 - 50) / 2 + 5 = 20, so the
  // canvas origin, the zoom and the camera are all undone before the margin is added.
  const std::vector<tk::Rect> zoomed{{{110.f, 80.f}, {310.f, 220.f}}};
  EXPECT_EQ(json_text(selection_frame_arguments(zoomed, GraphCamera{{5.f, 5.f}, 2.f}, shifted)),
            R"({"rect":[-14.0,-24.0,148.0,138.0]})");
  EXPECT_EQ(json_text(selection_frame_arguments({}, GraphCamera{}, canvas)), "{}");

  // The centre (200, 150) divided by the zoom of 2 and moved by the camera gives (110, 95). With
  // zoom 0 the division has no finite result, which JSON can only write as null.
  EXPECT_EQ(json_text(navigation_pin_arguments(GraphCamera{{10.f, 20.f}, 2.f}, canvas)), R"({"at":[110.0,95.0]})");
  EXPECT_EQ(json_text(navigation_pin_arguments(GraphCamera{{10.f, 20.f}, 0.f}, canvas)), R"({"at":[null,null]})");
}

// Points both the session and the editor state at graph 1, the function graph. The fixed camera
// and canvas in add() put the view centre at (200, 150).
struct PaletteFixture {
  AppHarness h{toolbar_session(), UiState{}};
  FunctionEditorState st;
  PaletteFixture() {
    h.app().session.package.active_graph = 1;
    st.graph = 1;
  }
  void add(std::string_view op) {
    palette_add_function_node(h.app().shell, st, op, GraphCamera{{0.f, 0.f}, 1.f},
                              tk::Rect{{0.f, 0.f}, {400.f, 300.f}});
  }
};

TEST(NodePalette, FunctionNodeGoesRightOfTheSelectedNodeAndIsWiredFromIt) {
  PaletteFixture f;
  f.st.selection = {7};
  f.add("add");
  const std::vector<std::string> s = sent(f.h);
  ASSERT_EQ(s.size(), 2u);
  // Node 7 is at (100, 40), so the new node lands 180 points to its right at the same height.
  EXPECT_EQ(s[0], R"(graph.function.edit {"edit":{"action":"add","at":[280.0,40.0],"operation":"add","snap":true},)"
                  R"("merge":false,"target":{"kind":"graph"}})");
  ASSERT_EQ(f.st.selection.size(), 1u);
  // The id is known only after the add, and the new node being the selection is how the test
  // learns it.
  const std::uint32_t added = f.st.selection[0];
  EXPECT_EQ(s[1], "graph.function.edit {\"edit\":{\"action\":\"connect\",\"from\":7,\"input\":0,\"to\":" +
                      std::to_string(added) + R"(},"merge":false,"target":{"kind":"graph"}})");
  const FunctionGraph* g = resolve_function_target(f.st, f.h.app().shell);
  // The command text alone does not prove the wiring, so the graph itself is looked up and the new
  // node's first input read.
  ASSERT_NE(g, nullptr);
  for (const FunctionNode& n : g->nodes)
    if (n.id == added) {
      EXPECT_EQ(n.inputs.at(0), std::optional<std::uint32_t>(7));
    }
}

TEST(NodePalette, OtherwiseItGoesToTheViewCentreOrIsLeftUnwired) {
  PaletteFixture two;
  // With two nodes selected there is no single one to place beside or wire from. The node goes to
  // (150, 110), which is the view centre less 50 and 40.
  two.st.selection = {6, 7};
  two.add("add");
  std::vector<std::string> s = sent(two.h);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_NE(s[0].find(R"("at":[150.0,110.0])"), std::string::npos) << s[0];

  // A constant has no input: placed to the right, not connected.
  PaletteFixture constant;
  constant.st.selection = {7};
  constant.add("const_float1");
  s = sent(constant.h);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_NE(s[0].find(R"("at":[280.0,40.0])"), std::string::npos) << s[0];
  EXPECT_EQ(constant.st.selection.size(), 1u);
  // The selection moves to the new node even when nothing was connected.
  EXPECT_NE(constant.st.selection[0], 7u);
}

TEST(NodePalette, TablesAndTooltips) {
  EXPECT_EQ(NODE_PALETTE.front().node, "bitmap");
  EXPECT_EQ(NODE_PALETTE.back().node, "dot");
  EXPECT_EQ(FUNCTION_PALETTE.back().node, "passthrough");
  EXPECT_EQ(function_palette_tooltip("passthrough"), "New Dot node");
  EXPECT_EQ(function_palette_tooltip("lerp"), "New Linear interpolation node");
  // An unknown name is given back as it is, so a tooltip is never empty for it.
  EXPECT_EQ(node_palette_tooltip("no_such_definition"), "no_such_definition");
  EXPECT_EQ(node_palette_tooltip("blur"), std::string(node_definition("blur")->label));
  // Every function button names an operation the catalogue has.
  for (const PaletteEntry& e : FUNCTION_PALETTE) EXPECT_NE(find_function_operation(e.node), nullptr) << e.node;
  // An entry without a definition would show its bare name as the tooltip.
  for (const PaletteEntry& e : NODE_PALETTE) EXPECT_NE(node_definition(e.node), nullptr) << e.node;
}

}  // namespace graph_toolbar_test
}  // namespace olv::gui
