/*
 * Feeds presses, moves and releases to subgraph_annotation_input and checks the drag it starts and
 * the graph commands it sends. Canvas supplies the hit lists by hand, and its step runs one frame
 * over them. A press picks a target and starts a drag, later frames update its offset, and a
 * release commits it while Escape drops it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/session.hpp"
#include "gui/canvas/subgraph_annotation_input.hpp"
#include "gui/property/edit_target.hpp"
#include "gui/shell/app.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace subgraph_annotation_input_test {

namespace tk = vrell::tk;
using testing::AppHarness;

// FX-map node 1 whose pattern holds a big frame 1, a small frame 2 inside
// it, comment 3 and pin 4; the canvas is the whole 800 × 600 screen, the
// hit lists are given in screen points.
Session annotated_session() {
  Session s = Session::new_untitled();
  Node fx;
  fx.id = 1;
  fx.def = "fx_map";
  PatternGraph pattern;
  Frame big;
  big.id = 1;
  // A frame's rect is x, y, width and height: this one spans (0, 40) to (400, 400), the same
  // corners as its hit area in Canvas. Keep the two in step when changing either.
  big.rect = {0, 40, 400, 360};
  Frame small;
  small.id = 2;
  small.rect = {100, 100, 100, 100};
  pattern.annotations.frames = {big, small};
  Comment c;
  c.id = 3;
  c.pos = {300, 300};
  pattern.annotations.comments = {c};
  Pin p;
  p.id = 4;
  p.pos = {50, 50};
  pattern.annotations.pins = {p};
  fx.params.insert_or_assign("pattern", Value::of_pattern_graph(std::move(pattern)));
  s.package.document.graphs.at(0).nodes = {fx};
  return s;
}

// Screen hit lists as the drawing would give them at zoom 1.
struct Canvas {
  AppHarness h{annotated_session(), UiState{}};
  tk::testing::Harness t{{800.f, 600.f}};
  // Each entry is body, title strip, resize corner and frame id. The title of frame 1 lies above
  // its body, from y 10 to 40; frame 2 has no title to hit.
  std::vector<FrameHitArea> frames{
      {tk::Rect{{0, 40}, {400, 400}}, tk::Rect{{0, 10}, {400, 40}}, tk::Rect{{388, 388}, {400, 400}}, 1},
      {tk::Rect{{100, 100}, {200, 200}}, tk::Rect::nothing(), tk::Rect{{188, 188}, {200, 200}}, 2}};
  std::vector<AnnotationHitTarget> comments{{3, tk::Rect{{300, 300}, {340, 320}}}};
  std::vector<AnnotationHitTarget> pins{{4, tk::Rect{{40, 30}, {60, 50}}}};
  float zoom = 1.f;
  OlvenicApp& app() { return h.app(); }
  Canvas() {
    AppShell& shell = app().shell;
    // Document, graph index 0 and node 1: the node id is what the commands carry as "pattern":1.
    // The refresh comes after the target is set, so that the edit target follows it.
    shell.fx_map_editor_target = FxMapEditorTarget{app().session.package.document_id, 0, 1};
    refresh_edit_target(shell);
    app().subgraph_canvas.canvas_rect = tk::Rect{{0, 0}, {800, 600}};
    // Node 9 lies inside both frames, which lets a test press a node where a frame would also be
    // hit.
    app().subgraph_canvas.nodes = {{9, tk::Rect{{120, 150}, {150, 180}}}};
    step();
  }
  void step() {
    t.step([&](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("canvas"), {{0, 0}, {800, 600}});
      subgraph_annotation_input(app(), ui, frames, comments, pins, zoom);
    });
  }
  // The button stays down afterwards, so a drag is still running when this returns; tests release
  // it themselves.
  void press(tk::Vec2 at, tk::PointerButton b = tk::PointerButton::Primary) {
    t.move(at).press(at, b);
    step();
  }
  std::string drag_text() {
    // The drag is kept in graph_canvas, even though the input here belongs to the subgraph canvas.
    const CanvasDrag& d = app().graph_canvas.drag;
    if (const auto* p = std::get_if<drag::PinDrag>(&d)) return "pin " + std::to_string(p->id);
    if (const auto* c = std::get_if<drag::CommentDrag>(&d)) return "comment " + std::to_string(c->id);
    if (const auto* f = std::get_if<drag::FrameDrag>(&d))
      return (f->resize ? "resize " : "move ") + std::to_string(f->id);
    return "none";
  }
};

TEST(SubgraphAnnotationInput, PressStartsTheTopmostDrag) {
  const struct {
    tk::Vec2 at;
    std::string drag;
  } cases[] = {
      {{50, 40}, "pin 4"},        // a pin inside a frame
      {{320, 310}, "comment 3"},  // a comment inside a frame
      {{200, 20}, "move 1"},      // the title above the frame
      {{395, 395}, "resize 1"},   // the bottom-right 12 × 12 handle
      {{150, 120}, "move 2"},     // nested: the smaller, drawn later
      {{194, 194}, "resize 2"},
      {{130, 160}, "none"},       // a node inside a frame takes the press
      {{600, 500}, "none"},       // empty canvas
  };
  for (const auto& c : cases) {
    // A new Canvas for each case, so no drag or sent command carries over.
    Canvas canvas;
    canvas.press(c.at);
    EXPECT_EQ(canvas.drag_text(), c.drag) << c.at.x << "," << c.at.y;
    const auto& sent = canvas.h.commands();
    // Two cases expect no drag, and x tells them apart. Empty canvas sends a select that names no
    // annotation; the press on the node sends nothing.
    if (c.drag == "none" && c.at.x == 600.f) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].id + json_text(sent[0].args), R"(graph.annotation.select{"pattern":1})");
    } else if (c.drag == "none") {
      EXPECT_TRUE(sent.empty());
    } else {
      // Only the first command is checked: whatever is grabbed is selected before anything else is
      // sent.
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent[0].id, "graph.annotation.select");
    }
  }
}

TEST(SubgraphAnnotationInput, RightClickSelectsPinsOnly) {
  Canvas c;
  c.press({320, 310}, tk::PointerButton::Secondary);
  c.t.release({320, 310}, tk::PointerButton::Secondary);
  c.step();
  EXPECT_TRUE(c.h.commands().empty());
  // The pin is selected by the right button but not dragged, and press and release together send
  // one command.
  c.press({50, 40}, tk::PointerButton::Secondary);
  c.t.release({50, 40}, tk::PointerButton::Secondary);
  c.step();
  ASSERT_EQ(c.h.commands().size(), 1u);
  EXPECT_EQ(json_text(c.h.commands()[0].args), R"({"id":4,"kind":"pin","pattern":1})");
  EXPECT_EQ(c.drag_text(), "none");
}

TEST(SubgraphAnnotationInput, MotionInCanvasUnitsCommitOrCancel) {
  Canvas c;
  c.zoom = 2.f;
  c.press({50, 40});
  // 10 screen points at zoom 2 are 5 canvas units, which is the offset expected below.
  c.t.move({60, 40});
  c.step();
  // This points into the drag variant, so it must not be used after the release below has ended
  // the drag.
  const auto* pin = std::get_if<drag::PinDrag>(&c.app().graph_canvas.drag);
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->offset, (std::array<float, 2>{5.f, 0.f}));
  c.t.release({60, 40});
  c.step();
  EXPECT_EQ(c.drag_text(), "none");
  EXPECT_EQ(c.h.commands().back().id, "graph.pin.edit");

  // Escape drops a drag without a command.
  c.h.clear_commands();
  c.press({50, 40});
  c.t.move({90, 40});
  c.step();
  // Escape comes while the button is still down; the release that follows must not commit the
  // dropped move.
  c.t.key(tk::Key::Escape, true);
  c.step();
  EXPECT_EQ(c.drag_text(), "none");
  c.t.release({90, 40});
  c.step();
  ASSERT_EQ(c.h.commands().size(), 1u);  // the selecting press only
  EXPECT_EQ(c.h.commands()[0].id, "graph.annotation.select");
}

}  // namespace subgraph_annotation_input_test
}  // namespace olv::gui
