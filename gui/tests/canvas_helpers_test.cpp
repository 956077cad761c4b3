/*
 * Checks the helpers that decide which editor is active, read canvas input and store the subgraph
 * canvas cache. The editor test mutates one session step by step, so each expectation depends on
 * the targets left by the steps before it. The input tests build a new harness per case, place the
 * pointer in a frame of its own, queue events and call the helper inside the next frame. The cache
 * test works on plain data without a frame.
 */
#include <gtest/gtest.h>

#include "gui/canvas/canvas_helpers.hpp"
#include "gui/graph/canvas_camera.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace canvas_helpers_test {

namespace tk = vrell::tk;
using tk::testing::Harness;

TEST(ActiveEditor, FallsBackStepByStep) {
  Session session = Session::new_untitled();
  UiState state;
  AppShell app(session, state);
  // A reference into the document: the later changes to `g` are what active_editor sees.
  Graph& g = session.package.document.graphs.at(0);
  Node fx;
  fx.id = 7;
  fx.def = "fx_map";
  Node blur;
  blur.id = 8;
  blur.def = "blur";
  g.nodes = {fx, blur};
  EXPECT_EQ(active_editor(app), EditorKind::NodeGraph);

  const std::uint64_t doc = session.package.document_id;
  // A target names document, graph and node. Here all three match and node 7 is an "fx_map"; the
  // next steps break one condition at a time.
  app.fx_map_editor_target = FxMapEditorTarget{doc, 0, 7};
  EXPECT_EQ(active_editor(app), EditorKind::FxMap);
  app.fx_map_editor_target = FxMapEditorTarget{doc, 0, 8};  // no longer an FX-map
  EXPECT_EQ(active_editor(app), EditorKind::NodeGraph);
  app.fx_map_editor_target = FxMapEditorTarget{doc, 1, 7};  // left on another graph
  EXPECT_EQ(active_editor(app), EditorKind::NodeGraph);

  // A parameter function whose node is gone does not resolve: the FX-map test follows.
  app.fx_map_editor_target = FxMapEditorTarget{doc, 0, 7};
  app.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Parameter{99, "x"}};
  EXPECT_EQ(active_editor(app), EditorKind::FxMap);

  g.function.emplace();
  app.fx_map_editor_target.reset();
  // The parameter target for missing node 99 is still set here; the function held by the active
  // graph decides regardless.
  EXPECT_EQ(active_editor(app), EditorKind::FunctionGraph);  // a standalone function graph
  app.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Graph{}};
  EXPECT_EQ(active_editor(app), EditorKind::FunctionGraph);

  session.package.active_graph = 3;
  app.function_editor_target.reset();
  // The function belongs to graph 0, so with graph 3 active and no targets left nothing selects
  // another editor.
  EXPECT_EQ(active_editor(app), EditorKind::NodeGraph);
}

// One frame-key case: where the pointer is, whether another widget takes the focus, and how many
// key presses arrive before the frame.
struct KeyCase {
  tk::Modifiers mods;
  tk::Vec2 pointer;
  bool focus_elsewhere;
  int presses;
  bool want;
};

TEST(CanvasInputTriggers, FrameKeyPanAndCancel) {
  const tk::Rect canvas{{100, 100}, {500, 400}};
  // The key counts when pressed at least once without modifiers, with the pointer over the canvas
  // and the focus not elsewhere. Two presses in one frame still give one true.
  const KeyCase cases[] = {
      {{}, {200, 200}, false, 1, true},
      {{}, {200, 200}, false, 2, true},
      {{}, {50, 50}, false, 1, false},
      {tk::Modifiers::with_ctrl(), {200, 200}, false, 1, false},
      {tk::Modifiers::with_shift(), {200, 200}, false, 1, false},
      {tk::Modifiers::with_alt(), {200, 200}, false, 1, false},
      {{}, {200, 200}, true, 1, false},
      {{}, {200, 200}, false, 0, false},
  };
  for (const KeyCase& c : cases) {
    Harness h{{800, 600}};
    bool got = false;
    h.move(c.pointer);
    // An empty frame lets the harness take in the pointer position before the key events arrive.
    h.step([](tk::Context&) {});
    for (int i = 0; i < c.presses; ++i) h.key(tk::Key::F, true, c.mods);
    h.step([&](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("panel"), {{0, 0}, {800, 600}});
      // Requested before the canvas is registered and the key is read, so the helper already finds
      // the focus on another widget.
      if (c.focus_elsewhere) ctx.request_focus(tk::Id::of("field"));
      ui.interact(canvas, ui.make_id("canvas"), tk::Sense::click_and_drag());
      got = canvas_frame_key_pressed(ui, canvas);
    });
    EXPECT_EQ(got, c.want) << c.pointer.x << " " << c.presses << " " << c.mods.ctrl << c.mods.shift << c.mods.alt;
  }

  // Pan: a middle press, or a primary press with Alt; Escape cancels.
  struct PanCase {
    tk::PointerButton button;
    tk::Modifiers mods;
    bool want;
  };
  const PanCase pans[] = {{tk::PointerButton::Middle, {}, true},
                          {tk::PointerButton::Primary, tk::Modifiers::with_alt(), true},
                          {tk::PointerButton::Primary, {}, false}};
  for (const PanCase& c : pans) {
    Harness h{{800, 600}};
    h.move({200, 200});
    h.step([](tk::Context&) {});
    // The button is not released: the helper has to report the start in the frame that receives
    // the press.
    h.press({200, 200}, c.button, c.mods);
    bool got = false;
    h.step([&](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("panel"), {{0, 0}, {800, 600}});
      got = canvas_pan_drag_started(ui, canvas);
    });
    EXPECT_EQ(got, c.want);
  }
  Harness h{{800, 600}};
  // Starts as true so that the first check passes only if the helper really returned false.
  bool cancelled = true;
  h.step([&](tk::Context& ctx) { cancelled = canvas_cancel_requested(ctx); });
  EXPECT_FALSE(cancelled);
  h.key(tk::Key::Escape, true);
  h.step([&](tk::Context& ctx) { cancelled = canvas_cancel_requested(ctx); });
  EXPECT_TRUE(cancelled);
}

TEST(CanvasZoom, OnlyOverTheCanvasAndAlwaysClamped) {
  const tk::Rect canvas{{100, 100}, {500, 400}};
  for (const bool over : {true, false}) {
    Harness h{{800, 600}};
    // The canvas ends at (500, 400), so the second position is inside the panel but outside the
    // canvas.
    h.move(over ? tk::Vec2{300, 250} : tk::Vec2{600, 500});
    h.step([](tk::Context&) {});
    h.push(tk::ev::MouseWheel{{0.f, 100.f}});
    // Starts above the limit of 4, so even the case without wheel zoom has something to clamp.
    CanvasTransform t{canvas.min, {0, 0}, 10.f};
    h.step([&](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("panel"), {{0, 0}, {800, 600}});
      canvas_zoom_at_pointer(t, ui, canvas);
    });
    EXPECT_EQ(t.zoom, 4.f);  // clamped first; 4 × e^0.25 clamps to 4 again
    t.zoom = 1.f;
    h.move(over ? tk::Vec2{300, 250} : tk::Vec2{600, 500});
    h.push(tk::ev::MouseWheel{{0.f, 100.f}});
    h.step([&](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("panel"), {{0, 0}, {800, 600}});
      canvas_zoom_at_pointer(t, ui, canvas);
    });
    // A wheel step of 100 multiplies the zoom by e^0.25, about 1.284. Starting from 1 keeps the
    // result below the limit, so the factor itself is visible; outside the canvas the wheel
    // changes nothing.
    if (over) EXPECT_NEAR(t.zoom, std::exp(0.25f), 1e-5f);
    else EXPECT_EQ(t.zoom, 1.f);
  }
}

TEST(SubgraphCanvasCacheStore, ReplacesEveryList) {
  SubgraphCanvasCache cache;
  // Old contents that must disappear: two nodes and one port.
  cache.nodes = {{1, {}}, {2, {}}};
  cache.ports = {{"a", "A", 1, {}, false}};
  // The arguments are nodes, ports, wires, the cache to fill and the canvas rectangle. One node
  // must replace two rather than join them, and the empty port list must clear the old port.
  SubgraphCanvasCache::store({{3, {}}}, {}, {{"p", {}}}, cache, {{1, 2}, {3, 4}});
  EXPECT_EQ(cache.canvas_rect, (tk::Rect{{1, 2}, {3, 4}}));
  ASSERT_EQ(cache.nodes.size(), 1u);
  EXPECT_EQ(cache.nodes[0].node, 3u);
  EXPECT_TRUE(cache.ports.empty());
  EXPECT_EQ(cache.wires.size(), 1u);
}

}  // namespace canvas_helpers_test
}  // namespace olv::gui
