/*
 * Decides where a canvas context menu opens and what it is bound to, then draws whichever menu is
 * open. The opening place is converted to graph units and stored in context_menu_anchor, which the
 * menu builders read back on later frames, so entries act where the menu was opened and not where
 * the pointer has moved since. Nodes are handled first, then the background, whose menu may be
 * bound to a wire through context_wire. That binding has to be set or cleared before the
 * background menu is drawn.
 */
#include "gui/graph/canvas_context_open.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/json.hpp"
#include "gui/graph/canvas_camera.hpp"
#include "gui/graph/canvas_context_menu.hpp"
#include "gui/graph/canvas_state.hpp"
#include "gui/graph/wire_context_menu.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace canvas_context_open_detail {

// Searches from the back, so the later of two overlapping rectangles wins. The cast gives the null
// result the same pointer type as the hit, which the deduced return type requires.
template <class Rects>
const auto* last_rect_holding(const Rects& rects, tk::Vec2 p) {
  for (auto it = rects.rbegin(); it != rects.rend(); ++it)
    if (rect_holds(it->rect, p)) return &*it;
  return static_cast<decltype(&*rects.rbegin())>(nullptr);
}

void select_annotation(OlvenicApp& app, std::string_view kind, std::uint64_t id) {
  (void)run_document_command(app.shell, "graph.annotation.select",
                             Json(JsonObject::from_sorted_entries({{"id", Json(id)}, {"kind", Json(kind)}})));
}

// A node's header height in graph units (a dot has none).
constexpr float kHeaderUnits = 18.f;

// The first selected node with a part on the shown canvas, while the
// keyboard is on the canvas (only then can a key open its menu, and the
// search is not made in every frame).
const NodeRect* shown_selected_node(const OlvenicApp& app, const GraphCanvasFrame& frame, const tk::Rect& shown) {
  if (!frame.response.has_focus) return nullptr;
  return first_selected_on_canvas<std::uint64_t>(app.session.package.selection, app.graph_canvas.node_rects, shown);
}

// The height in screen units: at zoom 2 a normal node gives 36 and a dot 0. A node that is not
// found counts as a normal one, while a missing active graph gives 0.
float header_height(const OlvenicApp& app, const GraphCanvasFrame& frame, std::uint64_t node) {
  const PackageState& pkg = app.session.package;
  if (pkg.active_graph >= pkg.document.graphs.size()) return 0.f;
  const Node* n = pkg.document.graphs[pkg.active_graph].find_node(node);
  return n != nullptr && n->def == "dot" ? 0.f : kHeaderUnits * frame.transform.zoom;
}

// Takes a screen point and keeps it in graph units, so a later pan or zoom does not change the
// place it names.
void anchor_at(OlvenicApp& app, const GraphCanvasFrame& frame, tk::Vec2 pointer) {
  const tk::Vec2 at = frame.transform.to_graph(pointer);
  app.graph_canvas.context_menu_anchor = {at.x, at.y};
}

// One annotation at most is selected, tried in the order pin, comment, frame. Each hit, like a
// node under the pointer, also keeps the wire below it from being bound.
void background_secondary_click(OlvenicApp& app, const GraphCanvasFrame& frame, tk::Vec2 pointer) {
  GraphCanvasState& canvas = app.graph_canvas;
  anchor_at(app, frame, pointer);
  bool over_item = false;
  for (const NodeWidget& w : frame.node_widgets) over_item = over_item || rect_holds(w.response.rect, pointer);
  if (const NodeRect* pin = last_rect_holding(frame.pins, pointer)) {
    select_annotation(app, "pin", pin->id);
    over_item = true;
  } else if (const NodeRect* comment = last_rect_holding(frame.comments, pointer)) {
    select_annotation(app, "comment", comment->id);
    over_item = true;
  } else if (const FrameHitArea* f = find_frame_hit(frame.frames, pointer.x, pointer.y)) {
    select_annotation(app, "frame", f->id);
    over_item = true;
  }
  if (frame.hovered_wire && !over_item) {
    canvas.context_wire = *frame.hovered_wire;
    // A wire that is already selected keeps the whole wire selection, so the menu can act on all
    // of it: with A and B selected, a click on B leaves both. An unselected wire becomes the only
    // one, and the node selection is emptied.
    if (std::find(canvas.selected_wires.begin(), canvas.selected_wires.end(), *frame.hovered_wire) ==
        canvas.selected_wires.end()) {
      canvas.selected_wires.assign(1, *frame.hovered_wire);
      app.session.package.selection.clear();
    }
  } else {
    // Without this, the wire of an earlier click would stay bound to a menu opened on empty
    // canvas.
    canvas.context_wire.reset();
  }
}

}  // namespace canvas_context_open_detail

void canvas_context_menus(OlvenicApp& app, tk::Ui& ui, const GraphCanvasFrame& frame) {
  using namespace canvas_context_open_detail;
  tk::Context& ctx = ui.ctx();
  GraphCanvasState& canvas = app.graph_canvas;
  const std::optional<tk::Vec2> pointer = ctx.input().pointer().interact_pos();
  // Only the part of the canvas that is not clipped away counts when a keyboard menu is placed.
  const tk::Rect shown = frame.rect.intersect(ui.clip_rect());
  const auto anchor_here = [&](tk::Vec2 at) { anchor_at(app, frame, at); };
  for (const NodeWidget& w : frame.node_widgets) {
    if (w.response.secondary_clicked() && pointer) anchor_at(app, frame, *pointer);
    const std::uint64_t node = w.node;
    // Only the node with the keyboard can open its menu by a key (an
    // assistive tool opens it at the node's centre).
    std::optional<tk::ContextMenuPlace> place;
    if (w.response.has_focus) place = keyboard_menu_place(ui, shown, &w.response.rect, header_height(app, frame, node));
    // Called for every node in every frame, not just on a click, because an open menu has to be
    // drawn again each time.
    context_menu_at_place(ui, w.response, place, anchor_here, [&](tk::Ui& menu) {
      canvas_context_menu(app, menu, MenuTarget::on_node(node), canvas.context_menu_anchor[0],
                          canvas.context_menu_anchor[1]);
    });
  }
  // Must run before the background menu is drawn below, which depends on the anchor and the wire
  // set here.
  if (frame.response.secondary_clicked() && pointer) background_secondary_click(app, frame, *pointer);
  // A menu opened by key belongs to the canvas, so any wire binding is dropped before it opens.
  if (const std::optional<tk::ContextMenuPlace> key = canvas_menu_key_place(ui, frame.rect)) {
    anchor_at(app, frame, key->at);
    canvas.context_wire.reset();
    tk::open_context_menu(ctx, frame.response, *key);
  }
  // With no selected node in view, or without keyboard focus on the canvas, this is null and the
  // place is worked out without a node rectangle or header.
  const NodeRect* selected = shown_selected_node(app, frame, shown);
  const tk::ContextMenuPlace place = keyboard_menu_place(
      ui, shown, selected != nullptr ? &selected->rect : nullptr,
      selected != nullptr ? header_height(app, frame, selected->id) : 0.f);
  context_menu_at_place(
      ui, frame.response, place,
      [&](tk::Vec2 at) {
        anchor_at(app, frame, at);
        canvas.context_wire.reset();
      },
      [&](tk::Ui& menu) {
        graph_wire_context_menu(app, canvas.context_menu_anchor[0], canvas.context_menu_anchor[1], menu);
      });
}

}  // namespace olv::gui
