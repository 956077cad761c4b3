// The node-graph canvas's context menus (canvas, node, graph instance,
// wire), how they are opened, and the graph editor's actions.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/graph/canvas_context_menu.hpp"
#include "gui/graph/graph_actions.hpp"
#include "gui/graph/graph_instance_menu.hpp"
#include "gui/graph/wire_context_menu.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace canvas_menus_test {

namespace tk = vrell::tk;
using testing::AppHarness;

// Uniform 1, blend 2 (wired from 1 into "foreground" and "background"),
// output 3 (from 2), graph instance 4, output 5.
Session menu_session() {
  PackageDocument doc("p");
  Graph g("g");
  const std::pair<const char*, Float2> nodes[] = {{"uniform", {0.f, 0.f}},
                                                   {"blend", {250.f, 0.f}},
                                                   {"output", {500.f, 0.f}},
                                                   {"graph_instance", {0.f, 250.f}},
                                                   {"output", {500.f, 250.f}}};
  for (const auto& [def, at] : nodes) (void)g.add_node(def, at);
  (void)g.connect(1, "output", 2, "foreground");
  (void)g.connect(1, "output", 2, "background");
  (void)g.connect(2, "output", 3, "input");
  doc.graphs.push_back(std::move(g));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// The application with a menu body drawn on a harness of its own.
struct Menu {
  AppHarness h{menu_session(), UiState{}};
  tk::testing::Harness t{{800.f, 1400.f}};
  std::function<void(tk::Ui&)> body;
  std::vector<std::string> sent_log;
  OlvenicApp& app() { return h.app(); }

  void frame() {
    t.step([&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      body(root);
    });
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
    t.run(tk::testing::script::click(n->rect.center()), [&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      body(root);
    });
  }
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const auto& c : h.commands()) out.push_back(c.id + " " + json_text(c.args));
    return out;
  }
  void select(std::vector<std::uint64_t> ids) {
    app().session.package.selection = std::move(ids);
    h.clear_commands();
  }
};

TEST(CanvasContextMenu, RightClickedNodeBecomesThePrimarySelection) {
  struct Case {
    std::vector<std::uint64_t> selection;
    std::optional<std::vector<std::uint64_t>> want;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3}, std::vector<std::uint64_t>{9}},     // not selected: alone
      {{1, 9, 3}, std::vector<std::uint64_t>{1, 3, 9}},  // selected: moved last
      {{1, 3, 9}, std::nullopt},                       // already last: nothing
      {{}, std::vector<std::uint64_t>{9}},
  };
  for (const Case& c : cases) EXPECT_EQ(context_selection(c.selection, 9), c.want);

  // Drawn on node 2 with 1, 2, 3 selected: one "graph.select", then none.
  Menu m;
  m.select({1, 2, 3});
  m.body = [&](tk::Ui& ui) { canvas_context_menu(m.app(), ui, MenuTarget::on_node(2), 10.f, 20.f); };
  m.frame();
  m.frame();
  EXPECT_EQ(m.sent(), std::vector<std::string>{R"(graph.select {"ids":[1,3,2]})"});
  EXPECT_EQ(m.app().session.package.selection, (std::vector<std::uint64_t>{1, 3, 2}));
}

TEST(CanvasContextMenu, EntriesFollowTargetAndSelection) {
  Menu m;
  MenuTarget target = MenuTarget::canvas();
  m.body = [&](tk::Ui& ui) { canvas_context_menu(m.app(), ui, target, 0.f, 0.f); };
  m.select({});
  EXPECT_EQ(m.entry("Edit graph"), nullptr);
  EXPECT_NE(m.entry("View outputs in 3D view"), nullptr);
  EXPECT_TRUE(m.enabled("View output in 2D view"));  // two output nodes
  EXPECT_FALSE(m.enabled("Copy selection"));
  EXPECT_FALSE(m.enabled("Paste"));
  EXPECT_TRUE(m.enabled("Select all"));
  EXPECT_EQ(m.entry("Swap links"), nullptr);
  // The shortcut comes from the menu table.
  const tk::AccessNode* clear = m.entry("Clear nodes thumbnails");
  ASSERT_NE(clear, nullptr);

  // On a node: no output-wide 3D entries, the selection's commands enabled.
  target = MenuTarget::on_node(1);
  m.frame();
  EXPECT_EQ(m.entry("View outputs in 3D view"), nullptr);
  EXPECT_TRUE(m.enabled("Copy selection"));
  EXPECT_TRUE(m.enabled("Delete selection"));
  EXPECT_EQ(m.entry("Edit graph"), nullptr);  // a uniform edits nothing

  // A node that edits something offers "Edit graph", which opens it.
  (void)m.app().run_engine_command("graph.node.add", parse_json(R"({"def":"fx_map","at":[0,600]})").value(), true);
  target = MenuTarget::on_node(6);
  m.select({6});
  m.click("Edit graph");
  ASSERT_FALSE(m.sent().empty());
  EXPECT_EQ(m.sent().back(), "graph.node.edit {}");
  ASSERT_TRUE(m.app().shell.fx_map_editor_target.has_value());
  EXPECT_EQ(m.app().shell.fx_map_editor_target->node, 6u);
  m.app().shell.fx_map_editor_target.reset();
  m.app().shell.active_editor = ActiveEditor::NodeGraph;
  // With nothing selected the action runs nothing at all.
  m.select({});
  run_ui_action(m.app().shell, m.t.ctx(), "graph.node.edit");
  EXPECT_TRUE(m.sent().empty());

  // Two swappable wires offer "Swap links"; a click swaps them.
  target = MenuTarget::on_node(1);
  m.app().graph_canvas.selected_wires = {{2, "foreground"}, {2, "background"}};
  EXPECT_EQ(m.entry("Swap links"), nullptr);  // both start at one output
  (void)m.app().run_engine_command("graph.node.add", parse_json(R"({"def":"uniform","at":[0,0]})").value(), true);
  (void)m.app().run_engine_command("graph.connect",
                                   parse_json(R"({"from":7,"fromPort":"output","to":2,"toPort":"background"})").value(),
                                   true);
  m.select({1});
  m.click("Swap links");
  ASSERT_EQ(m.sent().size(), 1u);
  EXPECT_TRUE(m.sent()[0].starts_with("graph.wire.swap "));
}

TEST(CanvasContextMenu, EntriesSendTheMenuPosition) {
  Menu m;
  float x = 120.f, y = -40.f;
  m.body = [&](tk::Ui& ui) { canvas_context_menu(m.app(), ui, MenuTarget::canvas(), x, y); };
  m.select({});
  m.click("Add Frame");
  m.click("Add Comment");
  y = std::numeric_limits<float>::infinity();
  m.click("Add Navigation pin");
  m.click("Add Dot node");
  EXPECT_EQ(m.sent(), (std::vector<std::string>{
                          R"(graph.frame.add {"rect":[120.0,-40.0,400.0,260.0]})",
                          R"(graph.comment.add {"at":[120.0,-40.0]})",
                          R"(graph.pin.add {"at":[120.0,null]})",
                          R"(graph.node.add {"at":[120.0,null],"def":"dot","snapToGrid":true})",
                      }));

  // "Paste" pastes at the menu position, "Copy selection" gets null.
  y = 5.f;
  m.select({1});
  m.click("Copy selection");
  m.click("Paste");
  const std::vector<std::string> sent = m.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "edit.copy null");
  EXPECT_EQ(sent[1], R"(edit.paste {"at":[120.0,5.0],"snapToGrid":true})");
}

TEST(CanvasContextMenu, DeleteSelectionDeletesSelectedWiresFirst) {
  Menu m;
  m.body = [&](tk::Ui& ui) { canvas_context_menu(m.app(), ui, MenuTarget::canvas(), 0.f, 0.f); };
  m.select({1});
  m.app().graph_canvas.selected_wires = {{2, "foreground"}};
  m.click("Delete selection");
  EXPECT_EQ(m.sent(),
            std::vector<std::string>{R"(graph.wire.delete {"graph":0,"wires":[{"to":2,"toPort":"foreground"}]})"});
  EXPECT_TRUE(m.app().graph_canvas.selected_wires.empty());
  EXPECT_NE(m.app().session.package.document.graphs[0].find_node(1), nullptr);
  m.h.clear_commands();
  m.click("Delete selection");
  EXPECT_EQ(m.sent(), std::vector<std::string>{"edit.delete null"});
}

TEST(CanvasContextMenu, OutputsOfTheViewSubmenu) {
  Menu m;
  const std::vector<OutputEntry> canvas = view_output_2d_entries(m.app().shell, MenuTarget::canvas());
  ASSERT_EQ(canvas.size(), 2u);
  EXPECT_EQ(canvas[0].node, 3u);
  EXPECT_EQ(canvas[1].node, 5u);
  EXPECT_EQ(canvas[0].port, 0u);
  const std::vector<OutputEntry> blend = view_output_2d_entries(m.app().shell, MenuTarget::on_node(2));
  ASSERT_EQ(blend.size(), 1u);
  EXPECT_EQ(blend[0].label, "Blend / Output");
  EXPECT_TRUE(view_output_2d_entries(m.app().shell, MenuTarget::on_node(99)).empty());
  // A graph without outputs greys the submenu.
  m.app().session.package.document.graphs[0].nodes.clear();
  m.body = [&](tk::Ui& ui) { canvas_context_menu(m.app(), ui, MenuTarget::canvas(), 0.f, 0.f); };
  const tk::AccessNode* entry = m.entry("View output in 2D view");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->enabled);
}

TEST(GraphInstanceNodeMenu, ReplacesTheNodeMenuAndActsAtThePosition) {
  Menu m;
  float x = 120.f, y = -40.f;
  m.body = [&](tk::Ui& ui) { canvas_context_menu(m.app(), ui, MenuTarget::on_node(4), x, y); };
  m.select({});
  m.frame();
  EXPECT_EQ(m.sent(), std::vector<std::string>{R"(graph.select {"ids":[4]})"});
  EXPECT_NE(m.entry("Create graph from selection (1)"), nullptr);
  EXPECT_NE(m.entry("Copy info to clipboard"), nullptr);
  EXPECT_EQ(m.entry("Add Navigation pin"), nullptr);  // inside "Create"
  EXPECT_EQ(m.entry("Edit graph"), nullptr);
  m.h.clear_commands();
  m.click("Add Frame");
  x = std::numeric_limits<float>::quiet_NaN();
  m.click("Add Comment");
  m.sent_log = m.sent();
  // (A new annotation drops the node selection; the menu, still drawn
  // here, selects the node again.)
  std::erase_if(m.sent_log, [](const std::string& c) { return c.starts_with("graph.select "); });
  EXPECT_EQ(m.sent_log, (std::vector<std::string>{
                          R"(graph.frame.add {"rect":[120.0,-40.0,400.0,260.0]})",
                          R"(graph.comment.add {"at":[null,-40.0]})",
                      }));
  // An instance that names no graph cannot be opened.
  EXPECT_FALSE(m.enabled("Open reference"));
  m.h.clear_commands();
  m.click("Open reference");
  EXPECT_TRUE(m.sent().empty());

  // The info text goes to the clipboard; a failing reply copies nothing.
  m.click("Copy info to clipboard");
  ASSERT_EQ(m.sent().size(), 1u);
  EXPECT_EQ(m.sent()[0], R"(graph.node.info {"id":4})");
  ASSERT_TRUE(m.app().shell.pending_clipboard_text.has_value());
  EXPECT_FALSE(m.app().shell.pending_clipboard_text->empty());
  m.app().shell.pending_clipboard_text.reset();
  m.body = [&](tk::Ui& ui) { graph_instance_node_menu(m.app(), ui, 77, 0.f, 0.f); };
  m.click("Copy info to clipboard");
  EXPECT_FALSE(m.app().shell.pending_clipboard_text.has_value());
}

TEST(GraphWireContextMenu, InsertsADotAndDeletesTheWireOrTheSelection) {
  Menu m;
  GraphCanvasState& canvas = m.app().graph_canvas;
  m.body = [&](tk::Ui& ui) { graph_wire_context_menu(m.app(), 300.f, 120.f, ui); };
  // Without a context wire: the canvas menu.
  EXPECT_NE(m.entry("Add Frame"), nullptr);

  canvas.context_wire = WireRef{2, "foreground"};
  canvas.selected_wires = {{2, "foreground"}};
  m.select({});
  m.click("\uECE0  Insert reroute dot");
  EXPECT_EQ(m.sent(), std::vector<std::string>{R"(graph.wire.insertDot {"at":[300.0,120.0],"snapToGrid":true,"to":2,"toPort":"foreground"})"});
  EXPECT_TRUE(canvas.selected_wires.empty());

  // Two selected: "Delete selected links" deletes both in one command.
  canvas.context_wire = WireRef{2, "background"};
  canvas.selected_wires = {{2, "background"}, {3, "input"}};
  m.h.clear_commands();
  EXPECT_EQ(m.entry("\uE4A6  Delete link"), nullptr);
  m.click("\uE4A6  Delete selected links");
  ASSERT_EQ(m.sent().size(), 1u);
  EXPECT_EQ(m.sent()[0],
            R"(graph.wire.delete {"graph":0,"wires":[{"to":2,"toPort":"background"},{"to":3,"toPort":"input"}]})");
}

TEST(GraphActions, TableOfIds) {
  AppHarness h(menu_session(), UiState{});
  OlvenicApp& app = h.app();
  const bool snap = app.ui_state.prefs.snap_to_grid;
  EXPECT_TRUE(handle_graph_action(app, "ui.graph.snapToGrid"));
  EXPECT_NE(app.ui_state.prefs.snap_to_grid, snap);
  EXPECT_TRUE(handle_graph_action(app, "ui.graph.snapToGrid"));
  EXPECT_EQ(app.ui_state.prefs.snap_to_grid, snap);

  EXPECT_TRUE(handle_graph_action(app, "ui.graph.clearThumbnails"));  // an empty cache all the same
  EXPECT_TRUE(app.graph_canvas.thumbnails_cleared);
  app.ui_state.prefs.thumbnails = false;
  app.session.cook_pending = false;
  EXPECT_TRUE(handle_graph_action(app, "ui.graph.computeThumbnails"));
  EXPECT_FALSE(app.graph_canvas.thumbnails_cleared);
  EXPECT_TRUE(app.ui_state.prefs.thumbnails);
  EXPECT_TRUE(app.session.cook_pending);

  h.clear_commands();
  EXPECT_TRUE(handle_graph_action(app, "ui.graph.viewOutputs"));
  EXPECT_TRUE(handle_graph_action(app, "ui.graph.resetViewOutputs"));
  ASSERT_EQ(h.commands().size(), 2u);
  EXPECT_EQ(h.commands()[0].id + json_text(h.commands()[0].args), R"(view.3d.outputs{"reset":false})");
  EXPECT_EQ(h.commands()[1].id + json_text(h.commands()[1].args), R"(view.3d.outputs{"reset":true})");

  // No wires selected: the wire ids are taken and run nothing.
  h.clear_commands();
  EXPECT_TRUE(handle_graph_action(app, "graph.wire.delete"));
  EXPECT_TRUE(h.commands().empty());
  EXPECT_FALSE(handle_graph_action(app, "ui.graph.parent"));
  EXPECT_FALSE(handle_graph_action(app, "edit.copy"));

  // Through the shell's runner: the pins move the node graph's camera.
  CanvasAnnotations a;
  a.pins.push_back(Pin{30, "p", {500.f, 700.f}});
  ASSERT_TRUE(app.session.store_canvas_annotations(GraphCanvas{}, std::move(a)));
  app.graph_canvas.canvas_rect = tk::Rect::from_min_size({0.f, 0.f}, {200.f, 100.f});
  app.ui_state.graph_camera = GraphCamera{};
  app.ui_state.graph_camera.zoom = 1.f;
  run_ui_action(app.shell, h.ctx(), "ui.graph.nextPin");
  EXPECT_EQ(app.ui_state.graph_camera.pan, (std::array<float, 2>{400.f, 650.f}));
  EXPECT_TRUE(h.commands().empty());
}

void right_click(AppHarness& h, tk::Vec2 at) {
  h.toolkit().move(at);
  h.step();
  h.toolkit().press(at, tk::PointerButton::Secondary);
  h.step();
  h.toolkit().release(at, tk::PointerButton::Secondary);
  h.step();
  h.step();
}

TEST(CanvasContextMenuOpening, RightClicksOnTheCanvasAndOnANode) {
  AppHarness h(menu_session(), UiState{});
  OlvenicApp& app = h.app();
  h.run(3);
  const tk::Rect rect = app.graph_canvas.canvas_rect;
  ASSERT_GT(rect.width(), 100.f);
  // A point of the canvas away from every node.
  tk::Vec2 empty = rect.max - tk::Vec2{20.f, 20.f};
  for (const NodeRect& n : app.graph_canvas.node_rects) ASSERT_FALSE(rect_holds(n.rect, empty));
  const CanvasTransform t = app.graph_canvas.frame.transform;
  const tk::Vec2 anchor = t.to_graph(empty);
  right_click(h, empty);
  EXPECT_EQ(app.graph_canvas.context_menu_anchor, (std::array<float, 2>{anchor.x, anchor.y}));
  EXPECT_FALSE(app.graph_canvas.context_wire.has_value());
  const tk::AccessNode* frame = h.toolkit().access().find_by_label("Add Frame");
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(h.toolkit().access().find_by_label("View outputs in 3D view"), nullptr);
  const tk::Vec2 entry = frame->rect.center();
  h.clear_commands();
  h.toolkit().move(entry);
  h.step();
  h.toolkit().press(entry);
  h.step();
  h.toolkit().release(entry);
  h.step();
  ASSERT_EQ(h.commands().size(), 1u);
  EXPECT_EQ(h.commands()[0].id, "graph.frame.add");
  EXPECT_EQ(json_text(h.commands()[0].args),
            json_text(Json(JsonObject::from_sorted_entries({{"rect", Json(JsonArray{Json(static_cast<double>(anchor.x)),
                                                                                     Json(static_cast<double>(anchor.y)),
                                                                                     Json(400.0), Json(260.0)})}}))));
  h.step();
  EXPECT_EQ(h.toolkit().access().find_by_label("Add Frame"), nullptr);  // closed

  // On a node: the node menu with the node made the selection.
  ASSERT_FALSE(app.graph_canvas.node_rects.empty());
  const NodeRect node = app.graph_canvas.node_rects[0];
  h.clear_commands();
  right_click(h, node.rect.center());
  EXPECT_EQ(app.session.package.selection, std::vector<std::uint64_t>{node.id});
  EXPECT_NE(h.toolkit().access().find_by_label("Copy selection"), nullptr);
  EXPECT_EQ(h.toolkit().access().find_by_label("View outputs in 3D view"), nullptr);
}

// The rectangle of the open menu holding `item`.
std::optional<tk::Rect> menu_rect(AppHarness& h, std::string_view item) {
  const tk::AccessNode* n = h.toolkit().access().find_by_label(item);
  if (n == nullptr) return std::nullopt;
  const tk::AccessNode* menu = h.toolkit().access().find(n->parent);
  if (menu == nullptr || menu->role != tk::AccessRole::Menu) return std::nullopt;
  return menu->rect;
}

void press_key(AppHarness& h, tk::Key k, tk::Modifiers m = {}) {
  h.toolkit().key(k, true, m);
  h.step();
  h.toolkit().key(k, false, m);
  h.step();
  h.step();
}

// From the keyboard (the Menu key or Shift+F10) the canvas's menus open
// where the user is looking, not at the last right click: at the first
// selected node below its header, else at the pointer over the canvas,
// else at the canvas's centre; a node's own menu at that node. With no
// widget holding the keyboard (after a click on the canvas), the keys over
// the canvas open its menu at the pointer. The menu lies inside the
// canvas, and what it adds goes where it opened.
TEST(CanvasContextMenuOpening, TheKeyboardOpensThemWhereTheUserIsLooking) {
  // Tall enough for the canvas to hold the whole canvas menu.
  AppHarness h(menu_session(), UiState{}, {1600.f, 2400.f});
  OlvenicApp& app = h.app();
  h.toolkit().move({5.f, 500.f});
  h.run(3);
  const tk::Rect canvas = app.graph_canvas.canvas_rect;
  ASSERT_GT(canvas.width(), 400.f);
  ASSERT_GT(canvas.height(), 900.f);
  ASSERT_FALSE(rect_holds(canvas, {5.f, 500.f}));
  const auto node_rect = [&](std::uint64_t id) {
    for (const NodeRect& n : app.graph_canvas.node_rects)
      if (n.id == id) return n.rect;
    return tk::Rect::nothing();
  };
  const auto node_widget = [&](std::uint64_t id) {
    for (const NodeWidget& w : app.graph_canvas.frame.node_widgets)
      if (w.node == id) return w.response.id;
    return tk::Id{};
  };
  // A right click far from everything leaves an anchor behind, which a
  // keyboard-opened menu must not use.
  const tk::Vec2 corner = canvas.max - tk::Vec2{10.f, 10.f};
  right_click(h, corner);
  press_key(h, tk::Key::Escape);
  const tk::Id canvas_id = app.graph_canvas.frame.response.id;
  const tk::Vec2 empty = canvas.min + tk::Vec2{canvas.width() * 0.45f, canvas.height() * 0.8f};
  for (const NodeRect& n : app.graph_canvas.node_rects) ASSERT_FALSE(rect_holds(n.rect, empty));

  enum class Want { TopLeftOfNode, At, InsideNode };
  constexpr std::uint64_t kClickedCanvas = ~std::uint64_t{0};
  struct Case {
    const char* name;
    std::vector<std::uint64_t> selection;
    // A node with the keyboard, else the canvas; kClickedCanvas: no widget,
    // the canvas clicked at the pointer.
    std::uint64_t focus = 0;
    std::optional<tk::Vec2> pointer;
    tk::Key key = tk::Key::ContextMenu;
    Want want = Want::At;
    tk::Vec2 at{};
  };
  const Case cases[] = {
      {"selected node", {1}, 0, std::nullopt, tk::Key::ContextMenu, Want::TopLeftOfNode},
      {"selected node, pointer over the canvas", {1}, 0, empty, tk::Key::F10, Want::TopLeftOfNode},
      {"pointer over the canvas", {}, 0, empty, tk::Key::ContextMenu, Want::At, empty},
      {"pointer outside", {}, 0, std::nullopt, tk::Key::F10, Want::At, canvas.center()},
      {"a click on the canvas", {1}, kClickedCanvas, empty, tk::Key::ContextMenu, Want::At, empty},
      {"a click on the canvas, Shift+F10", {}, kClickedCanvas, empty, tk::Key::F10, Want::At, empty},
      // The bottom-right node: its menu is moved in to stay on the canvas.
      {"focused node", {}, 5, std::nullopt, tk::Key::ContextMenu, Want::InsideNode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.toolkit().move(c.pointer.value_or(tk::Vec2{5.f, 500.f}));
    app.session.package.selection = c.selection;
    h.step();
    if (c.focus == kClickedCanvas) {
      h.ctx().surrender_focus(h.ctx().focused());
      h.step();
      h.toolkit().press(*c.pointer);
      h.step();
      h.toolkit().release(*c.pointer);
      h.step();
      ASSERT_EQ(h.ctx().focused(), tk::Id{});
    } else {
      h.ctx().request_focus(c.focus != 0 ? node_widget(c.focus) : canvas_id);
    }
    h.step();
    h.clear_commands();
    press_key(h, c.key, c.key == tk::Key::F10 ? tk::Modifiers::with_shift() : tk::Modifiers{});
    const std::optional<tk::Rect> menu = menu_rect(h, "Copy selection");
    ASSERT_TRUE(menu.has_value()) << "no menu";
    EXPECT_TRUE(canvas.contains_rect(*menu)) << menu->min.x << "," << menu->min.y << " " << menu->max.x << ","
                                             << menu->max.y;
    const CanvasTransform t = app.graph_canvas.frame.transform;
    const std::array<float, 2> anchor = app.graph_canvas.context_menu_anchor;
    const tk::Vec2 anchor_on_screen = t.to_screen(anchor[0], anchor[1]);
    if (c.want == Want::TopLeftOfNode) {
      const tk::Rect n = node_rect(c.selection[0]);
      // Just below the header and in from the node's left edge.
      EXPECT_GT(menu->min.y, n.min.y + 10.f * t.zoom);
      EXPECT_LT(menu->min.y, n.center().y);
      EXPECT_GT(menu->min.x, n.min.x);
      EXPECT_LT(menu->min.x, n.center().x);
      EXPECT_LT(tk::distance(anchor_on_screen, menu->min), 0.01f);
    } else if (c.want == Want::At) {
      // Its corner there, moved up as far as it must to stay on the canvas.
      EXPECT_FLOAT_EQ(menu->min.x, c.at.x);
      EXPECT_TRUE(menu->min.y == c.at.y || menu->max.y == canvas.max.y) << menu->min.y;
      EXPECT_TRUE(menu->contains(c.at));
      EXPECT_LT(tk::distance(anchor_on_screen, c.at), 0.01f);
    } else {
      const tk::Rect n = node_rect(c.focus);
      EXPECT_TRUE(rect_holds(n, anchor_on_screen));
      EXPECT_LT(anchor_on_screen.y, n.center().y);
      EXPECT_TRUE(menu->intersects(n));
    }
    // The first item has the keyboard; what the menu adds goes to its point.
    const tk::AccessNode* comment = h.toolkit().access().find_by_label("Add Comment");
    if (c.focus == 0 && comment != nullptr) {
      h.clear_commands();
      h.toolkit().move(comment->rect.center());
      h.step();
      h.toolkit().press(comment->rect.center());
      h.step();
      h.toolkit().release(comment->rect.center());
      h.step();
      ASSERT_FALSE(h.commands().empty());
      EXPECT_EQ(h.commands().back().id, "graph.comment.add");
      EXPECT_EQ(json_text(h.commands().back().args),
                json_text(Json(JsonObject::from_sorted_entries(
                    {{"at", Json(JsonArray{Json(static_cast<double>(anchor[0])), Json(static_cast<double>(anchor[1]))})}}))));
      continue;
    }
    press_key(h, tk::Key::Escape);
    EXPECT_EQ(menu_rect(h, "Copy selection"), std::nullopt);
  }
}

// Tab onto a node of the canvas, or onto the canvas, shows a ring there,
// as the toolkit's widgets show the keyboard on them; Space on the node
// with the keyboard selects it alone.
TEST(GraphCanvasFocus, TheNodeOrCanvasWithTheKeyboardShowsARingAndSpaceSelectsTheNode) {
  AppHarness h(menu_session(), UiState{});
  OlvenicApp& app = h.app();
  h.toolkit().move({5.f, 500.f});
  h.run(3);
  const auto rings_in = [&](const tk::Rect& r) {
    int n = 0;
    for (const tk::PaintRecord& p : h.toolkit().records())
      if (p.kind == tk::PaintKind::Rect && !p.stroke.is_empty() && r.contains_rect(p.rect) &&
          p.rect.width() >= r.width() - 4.f && p.rect.height() >= r.height() - 4.f)
        ++n;
    return n;
  };
  ASSERT_FALSE(app.graph_canvas.frame.node_widgets.empty());
  const NodeWidget uniform = app.graph_canvas.frame.node_widgets[0];
  const NodeWidget blend = app.graph_canvas.frame.node_widgets[1];
  const tk::Rect canvas = app.graph_canvas.canvas_rect;
  const int node_unfocused = rings_in(uniform.response.rect);
  const int canvas_unfocused = rings_in(canvas);
  h.ctx().request_focus(uniform.response.id);
  h.run(2);
  ASSERT_TRUE(h.ctx().has_focus(uniform.response.id));
  EXPECT_GT(rings_in(uniform.response.rect), node_unfocused);
  EXPECT_EQ(rings_in(blend.response.rect), node_unfocused) << "a ring on a node without the keyboard";
  app.session.package.selection = {blend.node};
  press_key(h, tk::Key::Space);
  EXPECT_EQ(app.session.package.selection, std::vector<std::uint64_t>{uniform.node});
  h.ctx().request_focus(app.graph_canvas.frame.response.id);
  h.run(2);
  EXPECT_GT(rings_in(canvas), canvas_unfocused);
  EXPECT_EQ(rings_in(uniform.response.rect), node_unfocused);
}

}  // namespace canvas_menus_test
}  // namespace olv::gui
