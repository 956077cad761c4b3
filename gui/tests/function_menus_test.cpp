// The function editor's node and canvas context menus.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/function_graph.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/function/function_menus.hpp"
#include "gui/graph/graph_panel.hpp"
#include "gui/property/edit_target.hpp"
#include "gui/shell/app.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/core/constants.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace function_menus_test {

namespace tk = vrell::tk;
using testing::AppHarness;

// Graph "f" is a function graph: 1 a Float constant (the output), 2 an
// Add, 3 a Dot, 4 another Float constant; one navigation pin at (500, 300)
// on its canvas.
Session function_session() {
  PackageDocument doc("p");
  Graph f("f");
  FunctionGraph fg = FunctionGraph::from_constant(Value::of_float(1.f));
  (void)fg.add_node("add", {}, std::nullopt);
  (void)fg.add_node("passthrough", {}, std::nullopt);
  (void)fg.add_constant_node(Value::of_float(2.f));
  Pin pin;
  pin.id = 1;
  pin.pos = {500.f, 300.f};
  f.pins.push_back(pin);
  f.function = std::move(fg);
  doc.graphs.push_back(std::move(f));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// The editor on graph "f" and a menu body drawn on a harness of its own.
struct Menu {
  AppHarness h;
  tk::testing::Harness t{{800.f, 1400.f}};
  FunctionEditorState state;
  FunctionMenuKind kind = FunctionMenuKind::Canvas;
  std::uint32_t node = 0;
  // Drawn inside a menu opened from a "Menu" button (submenus need one).
  bool in_menu = false;

  explicit Menu(Session session = function_session(),
                FunctionGraphTarget target = FunctionGraphTarget{FunctionGraphTarget::Graph{}})
      : h(std::move(session), UiState{}) {
    app().shell.function_editor_target = target;
    refresh_edit_target(app().shell);
    state = function_editor_state_for(target, 0);
  }
  OlvenicApp& app() { return h.app(); }
  void draw(tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    if (in_menu)
      tk::menu_button(root, "Menu", [&](tk::Ui& menu) { function_context_menu(app(), state, menu, kind, node); });
    else
      function_context_menu(app(), state, root, kind, node);
  }
  void frame() {
    t.step([&](tk::Context& ctx) { draw(ctx); });
  }
  const tk::AccessNode* entry(std::string_view label) {
    frame();
    return t.access().find_by_label(label);
  }
  bool enabled(std::string_view label) {
    const tk::AccessNode* n = entry(label);
    return n != nullptr && n->enabled;
  }
  void click(std::string_view label) {
    const tk::AccessNode* n = entry(label);
    ASSERT_NE(n, nullptr) << label;
    t.run(tk::testing::script::click(n->rect.center()), [&](tk::Context& ctx) { draw(ctx); });
  }
  // The tooltip shown once the pointer rests on the entry, or "".
  std::string hover_text(std::string_view label) {
    const tk::AccessNode* n = entry(label);
    if (n == nullptr) return "<no " + std::string(label) + ">";
    t.move(n->rect.center());
    t.run_idle(static_cast<int>(tk::constants::kTooltipDelay / t.frame_time()) + 2, [&](tk::Context& ctx) { draw(ctx); });
    for (const tk::AccessNode& a : t.access().nodes)
      if (a.role == tk::AccessRole::Tooltip) return a.label;
    return "";
  }
  void key(tk::Key k) {
    t.key(k, true, {});
    frame();
    t.key(k, false, {});
  }
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const auto& c : h.commands()) out.push_back(c.id + " " + json_text(c.args));
    return out;
  }
  const FunctionGraph& graph() { return *app().session.package.document.graphs[0].function; }
};

TEST(FunctionCanvasMenu, EntriesInOrderWithTheirShortcuts) {
  Menu m;
  m.frame();
  const char* labels[] = {"Add node",       "Add Comment", "Add Frame",          "Add Navigation pin",
                          "Add Dot node",   "Save package", "Paste",             "Paste without link",
                          "Select all",     "Previous pin", "Next pin",          "Copy selection",
                          "Delete selection", "Delete and relink", "Duplicate selection",
                          "Duplicate selection without link", "Select upstream nodes", "Select downstream nodes",
                          "Disable selection"};
  float last = -1.f;
  for (const char* l : labels) {
    const tk::AccessNode* n = m.t.access().find_by_label(l);
    ASSERT_NE(n, nullptr) << l;
    EXPECT_GT(n->rect.min.y, last) << l;
    last = n->rect.min.y;
  }
  // No node entries on the canvas, no "Swap links" without two wires.
  EXPECT_EQ(m.t.access().find_by_label("Copy info to clipboard"), nullptr);
  EXPECT_EQ(m.t.access().find_by_label("Swap links"), nullptr);
  // With nothing selected the selection entries are off, "Disable" always.
  EXPECT_FALSE(m.enabled("Copy selection"));
  EXPECT_FALSE(m.enabled("Disable selection"));
  EXPECT_TRUE(m.enabled("Add Navigation pin"));
}

TEST(FunctionCanvasMenu, AnnotationsLandOnTheFunctionAtTheMenuPosition) {
  Menu m;
  m.state.menu_position = {100.f, 50.f};
  m.state.selection = {2, 4};
  m.click("Add Frame");
  ASSERT_EQ(m.sent().size(), 1u);
  EXPECT_EQ(m.sent()[0], R"(graph.frame.add {"rect":[100.0,50.0,400,260]})");
  EXPECT_TRUE(m.state.selection.empty());
  // A whole function graph keeps its annotations on its own canvas.
  EXPECT_EQ(m.app().session.package.document.graphs[0].frames.size(), 1u);

  m.h.clear_commands();
  m.state.menu_position = {-8.f, std::numeric_limits<float>::quiet_NaN()};
  m.state.selection = {2};
  m.click("Add Comment");
  m.click("Add Navigation pin");
  EXPECT_EQ(m.sent(), (std::vector<std::string>{
                          R"(graph.comment.add {"at":[-8.0,null]})",
                          R"(graph.pin.add {"at":[-8.0,null]})",
                      }));
  EXPECT_TRUE(m.state.selection.empty());
}

TEST(FunctionCanvasMenu, AddsTheTypedOperationOrADotAndSelectsIt) {
  Menu m;
  m.app().shell.ui.prefs.snap_to_grid = false;
  m.state.menu_position = {120.f, 80.f};
  m.in_menu = true;
  m.click("Menu");
  m.click("Add node");
  ASSERT_NE(m.entry("String"), nullptr);
  EXPECT_EQ(m.t.access().find_by_label("Dot"), nullptr);
  m.key(tk::Key::S);
  EXPECT_FALSE(m.enabled("Float"));
  EXPECT_TRUE(m.enabled("String"));
  m.key(tk::Key::Enter);
  m.frame();
  ASSERT_EQ(m.sent().size(), 1u);
  EXPECT_EQ(m.sent()[0], R"(graph.function.edit {"edit":{"action":"add","at":[120.0,80.0],"operation":"const_string",)"
                         R"("snap":false},"merge":false,"target":{"kind":"graph"}})");
  ASSERT_EQ(m.state.selection.size(), 1u);
  EXPECT_EQ(m.graph().nodes.back().op, "const_string");
  EXPECT_EQ(m.state.selection[0], m.graph().nodes.back().id);

  m.h.clear_commands();
  m.in_menu = false;
  m.click("Add Dot node");
  m.frame();
  ASSERT_EQ(m.sent().size(), 1u);
  EXPECT_NE(m.sent()[0].find(R"("operation":"passthrough")"), std::string::npos);
  EXPECT_EQ(m.graph().nodes.back().op, "passthrough");
}

TEST(FunctionCanvasMenu, PinJumpsMoveTheEditorCamera) {
  Menu m;
  m.app().subgraph_canvas.canvas_rect = tk::Rect::from_min_size({0.f, 0.f}, {600.f, 400.f});
  const GraphCamera graph_camera = m.app().shell.ui.graph_camera;
  m.click("Next pin");
  EXPECT_EQ(m.state.camera.pan, (std::array<float, 2>{200.f, 100.f}));
  EXPECT_EQ(m.state.camera.zoom, 1.f);
  EXPECT_EQ(m.app().shell.ui.graph_camera.pan, graph_camera.pan);
  EXPECT_TRUE(m.sent().empty());
}

TEST(FunctionNodeMenu, OutputReferenceAndCreateGraphEntries) {
  Menu m;
  m.kind = FunctionMenuKind::Node;
  // A constant alone in the selection may become the output.
  m.node = 4;
  m.state.selection = {4};
  EXPECT_TRUE(m.enabled("Set as output node"));
  EXPECT_EQ(m.t.access().find_by_label("Open reference"), nullptr);
  // Not with two selected nodes.
  m.state.selection = {4, 2};
  EXPECT_FALSE(m.enabled("Set as output node"));
  // The current output: shown, disabled.
  m.node = 1;
  m.state.selection = {1};
  EXPECT_FALSE(m.enabled("Set as output node"));
  // A Dot: absent.
  m.node = 3;
  m.state.selection = {3};
  m.frame();
  EXPECT_EQ(m.entry("Set as output node"), nullptr);
  EXPECT_NE(m.t.access().find_by_label("Copy info to clipboard"), nullptr);

  m.state.selection = {1, 2, 4};
  const tk::AccessNode* create = m.entry("Create graph from selection (3)");
  ASSERT_NE(create, nullptr);
  EXPECT_FALSE(create->enabled);

  // A click makes node 4 the output.
  m.node = 4;
  m.state.selection = {4};
  m.h.clear_commands();
  m.click("Set as output node");
  EXPECT_EQ(m.sent(), std::vector<std::string>{
                          R"(graph.function.edit {"edit":{"action":"output","id":4},"merge":false,"target":{"kind":"graph"}})"});
  EXPECT_EQ(m.graph().output, std::optional<std::uint32_t>(4));
}

// A greyed "Set as output node" says why on hover; an enabled one shows nothing.
TEST(FunctionNodeMenu, AGreyedOutputEntrySaysWhy) {
  // Graph "g": a blend node 1 whose opacity (a Float) is driven by a
  // function of a Float constant 1 (its output) and a Float2 constant 2.
  PackageDocument doc("p");
  Graph g("g");
  const NodeId blend = *g.add_node("blend", {0.f, 0.f});
  FunctionGraph opacity = FunctionGraph::from_constant(Value::of_float(1.f));
  (void)opacity.add_constant_node(Value::of_float2({1.f, 2.f}));
  (void)opacity.add_constant_node(Value::of_float(3.f));
  g.find_node(blend)->functions.insert_or_assign("opacity", std::move(opacity));
  doc.graphs.push_back(std::move(g));
  const FunctionGraphTarget target{FunctionGraphTarget::Dynamic{blend, "opacity"}};

  struct Case {
    std::uint32_t node;
    std::vector<std::uint32_t> selection;
    std::string why;
  };
  const Case cases[] = {
      {1, {1}, "This node is the output already"},
      {3, {3, 2}, "Select only this node"},
      {2, {2}, "Output node returns Float2; expected Float"},
      {3, {3}, ""},
  };
  for (const Case& c : cases) {
    Menu m(Session(doc, std::make_shared<SbsLibrary>()), target);
    m.kind = FunctionMenuKind::Node;
    m.node = c.node;
    m.state.selection = c.selection;
    EXPECT_EQ(m.enabled("Set as output node"), c.why.empty()) << c.node;
    EXPECT_EQ(m.hover_text("Set as output node"), c.why) << c.node;
  }
}

// One frame of the Graph panel alone.
void panel_frame(AppHarness& h) {
  h.toolkit().step([&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    graph_panel(h.app(), root);
  });
}

// The pointer moved to p, the secondary button pressed and released there,
// a frame after each and one more for the menu it opens.
void right_click(AppHarness& h, tk::Vec2 p) {
  tk::testing::Harness& t = h.toolkit();
  t.move(p);
  panel_frame(h);
  t.press(p, tk::PointerButton::Secondary);
  panel_frame(h);
  t.release(p, tk::PointerButton::Secondary);
  panel_frame(h);
  panel_frame(h);
}

// In the Graph panel: a right click on the empty function canvas opens the
// canvas menu, one on a node the node menu.
TEST(FunctionContextMenus, OpenOnTheCanvasAndOnANode) {
  AppHarness h{function_session(), UiState{}};
  OlvenicApp& app = h.app();
  tk::testing::Harness& t = h.toolkit();
  const auto step = [&] { panel_frame(h); };
  t.move({1500.f, 900.f});
  step();
  step();
  ASSERT_TRUE(app.function_editor.has_value());
  const tk::Rect canvas = app.subgraph_canvas.canvas_rect;
  right_click(h, {canvas.max.x - 20.f, canvas.max.y - 20.f});
  EXPECT_NE(t.access().find_by_label("Add Navigation pin"), nullptr);
  EXPECT_EQ(t.access().find_by_label("Copy info to clipboard"), nullptr);
  t.key(tk::Key::Escape, true);
  step();
  t.key(tk::Key::Escape, false);
  step();
  ASSERT_FALSE(app.subgraph_canvas.nodes.empty());
  right_click(h, app.subgraph_canvas.nodes[0].rect.center());
  EXPECT_NE(t.access().find_by_label("Copy info to clipboard"), nullptr);
  EXPECT_EQ(t.access().find_by_label("Add Navigation pin"), nullptr);
}

// From the keyboard (the Menu key with the keyboard on the canvas) the
// canvas menu opens at the first selected node below its header, without
// a selection at the canvas's centre (the pointer away from it), and not
// at the last right click; what it adds goes to that point.
TEST(FunctionContextMenus, TheMenuKeyOpensTheCanvasMenuAtTheSelectionOrTheCentre) {
  AppHarness h{function_session(), UiState{}, {1600.f, 2400.f}};
  OlvenicApp& app = h.app();
  tk::testing::Harness& t = h.toolkit();
  const auto step = [&] { panel_frame(h); };
  const auto key = [&](tk::Key k) {
    t.key(k, true);
    step();
    t.key(k, false);
    step();
    step();
  };
  step();
  step();
  ASSERT_TRUE(app.function_editor.has_value());
  const tk::Rect canvas = app.subgraph_canvas.canvas_rect;
  // The pointer on the panel's toolbar above the canvas.
  const tk::Vec2 away{canvas.min.x + 5.f, canvas.min.y - 3.f};
  ASSERT_GT(away.y, 0.f);
  // A right click at a corner leaves its point behind.
  const tk::Vec2 corner = canvas.max - tk::Vec2{20.f, 20.f};
  right_click(h, corner);
  key(tk::Key::Escape);
  t.move(away);
  step();
  tk::Id canvas_id;
  for (const tk::AccessNode& n : t.access().nodes)
    if (n.rect == canvas) canvas_id = n.id;
  ASSERT_FALSE(canvas_id.is_null());
  ASSERT_GE(app.subgraph_canvas.nodes.size(), 2u);
  const SubgraphCanvasCache::NodeRect add = app.subgraph_canvas.nodes[1];
  ASSERT_EQ(add.node, 2u);

  for (const bool selected : {true, false}) {
    SCOPED_TRACE(selected ? "selected Add" : "nothing selected");
    // The graph's own body shares the session's selection.
    app.session.package.selection = selected ? std::vector<std::uint64_t>{2} : std::vector<std::uint64_t>{};
    step();
    h.ctx().request_focus(canvas_id);
    step();
    key(tk::Key::ContextMenu);
    const tk::AccessNode* pin = t.access().find_by_label("Add Navigation pin");
    ASSERT_NE(pin, nullptr);
    const tk::Rect menu = t.access().find(pin->parent)->rect;
    EXPECT_TRUE(canvas.contains_rect(menu));
    const CanvasTransform at{canvas.min, app.function_editor->camera.pan, app.function_editor->camera.zoom};
    const Float2 g = app.function_editor->menu_position;
    const tk::Vec2 point = at.to_screen(g[0], g[1]);
    EXPECT_TRUE(menu.contains(point)) << point.x << "," << point.y;
    if (selected) {
      EXPECT_TRUE(rect_holds(add.rect, point));
      EXPECT_LT(point.y, add.rect.center().y);
      EXPECT_GT(point.y, add.rect.min.y);
      EXPECT_FLOAT_EQ(menu.min.x, point.x);
    } else {
      EXPECT_LT(tk::distance(point, canvas.center()), 0.5f);
    }
    key(tk::Key::Escape);
    EXPECT_EQ(t.access().find_by_label("Add Navigation pin"), nullptr);
  }

  // After a click on the canvas no widget has the keyboard: the key over
  // the canvas opens its menu at the pointer.
  h.ctx().surrender_focus(h.ctx().focused());
  t.move(corner);
  step();
  t.press(corner);
  step();
  t.release(corner);
  step();
  ASSERT_EQ(h.ctx().focused(), tk::Id{});
  key(tk::Key::ContextMenu);
  const tk::AccessNode* pin = t.access().find_by_label("Add Navigation pin");
  ASSERT_NE(pin, nullptr);
  EXPECT_TRUE(canvas.contains_rect(t.access().find(pin->parent)->rect));
  const CanvasTransform at{canvas.min, app.function_editor->camera.pan, app.function_editor->camera.zoom};
  const Float2 g = app.function_editor->menu_position;
  EXPECT_LT(tk::distance(at.to_screen(g[0], g[1]), corner), 0.5f);
  key(tk::Key::Escape);
}

// Tab onto a function node, or onto the canvas, shows a ring there, as the
// toolkit's widgets show the keyboard on them; Space on the node with the
// keyboard selects it alone.
TEST(FunctionCanvasFocus, TheNodeOrCanvasWithTheKeyboardShowsARingAndSpaceSelectsTheNode) {
  AppHarness h{function_session(), UiState{}};
  OlvenicApp& app = h.app();
  tk::testing::Harness& t = h.toolkit();
  const auto step = [&] { panel_frame(h); };
  step();
  step();
  const tk::Rect canvas = app.subgraph_canvas.canvas_rect;
  ASSERT_FALSE(app.subgraph_canvas.nodes.empty());
  const tk::Rect node = app.subgraph_canvas.nodes[0].rect;
  tk::Id node_id, canvas_id;
  for (const tk::AccessNode& n : t.access().nodes) {
    if (n.rect == node) node_id = n.id;
    if (n.rect == canvas) canvas_id = n.id;
  }
  ASSERT_FALSE(node_id.is_null());
  ASSERT_FALSE(canvas_id.is_null());
  const auto rings_in = [&](const tk::Rect& r) {
    int n = 0;
    for (const tk::PaintRecord& p : t.records())
      if (p.kind == tk::PaintKind::Rect && !p.stroke.is_empty() && r.contains_rect(p.rect) &&
          p.rect.width() >= r.width() - 4.f && p.rect.height() >= r.height() - 4.f)
        ++n;
    return n;
  };
  const int node_unfocused = rings_in(node), canvas_unfocused = rings_in(canvas);
  h.ctx().request_focus(node_id);
  step();
  step();
  ASSERT_TRUE(h.ctx().has_focus(node_id));
  EXPECT_GT(rings_in(node), node_unfocused);
  ASSERT_GE(app.subgraph_canvas.nodes.size(), 2u);
  ASSERT_TRUE(app.function_editor.has_value());
  const auto id = [&](std::size_t k) { return static_cast<std::uint32_t>(app.subgraph_canvas.nodes[k].node); };
  app.function_editor->selection = {id(1)};
  t.key(tk::Key::Space, true);
  step();
  t.key(tk::Key::Space, false);
  step();
  EXPECT_EQ(app.function_editor->selection, std::vector<std::uint32_t>{id(0)});
  h.ctx().request_focus(canvas_id);
  step();
  step();
  EXPECT_EQ(rings_in(node), node_unfocused);
  EXPECT_GT(rings_in(canvas), canvas_unfocused);
}

}  // namespace function_menus_test
}  // namespace olv::gui
