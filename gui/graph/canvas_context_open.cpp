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

void anchor_at(OlvenicApp& app, const GraphCanvasFrame& frame, tk::Vec2 pointer) {
  const tk::Vec2 at = frame.transform.to_graph(pointer);
  app.graph_canvas.context_menu_anchor = {at.x, at.y};
}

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
  } else {
    for (auto it = frame.frames.rbegin(); it != frame.frames.rend(); ++it)
      if (rect_holds(it->rect, pointer) || rect_holds(it->title, pointer)) {
        select_annotation(app, "frame", it->id);
        over_item = true;
        break;
      }
  }
  if (frame.hovered_wire && !over_item) {
    canvas.context_wire = *frame.hovered_wire;
    if (std::find(canvas.selected_wires.begin(), canvas.selected_wires.end(), *frame.hovered_wire) ==
        canvas.selected_wires.end()) {
      canvas.selected_wires.assign(1, *frame.hovered_wire);
      app.session.package.selection.clear();
    }
  } else {
    canvas.context_wire.reset();
  }
}

}  // namespace canvas_context_open_detail

void canvas_context_menus(OlvenicApp& app, tk::Ui& ui, const GraphCanvasFrame& frame) {
  using namespace canvas_context_open_detail;
  tk::Context& ctx = ui.ctx();
  GraphCanvasState& canvas = app.graph_canvas;
  const std::optional<tk::Vec2> pointer = ctx.input().pointer().interact_pos();
  for (const NodeWidget& w : frame.node_widgets) {
    if (w.response.secondary_clicked() && pointer) anchor_at(app, frame, *pointer);
    const std::uint64_t node = w.node;
    tk::context_menu(ui, w.response, [&](tk::Ui& menu) {
      canvas_context_menu(app, menu, MenuTarget::on_node(node), canvas.context_menu_anchor[0],
                          canvas.context_menu_anchor[1]);
    });
  }
  if (frame.response.secondary_clicked() && pointer) background_secondary_click(app, frame, *pointer);
  tk::context_menu(ui, frame.response, [&](tk::Ui& menu) {
    graph_wire_context_menu(app, canvas.context_menu_anchor[0], canvas.context_menu_anchor[1], menu);
  });
}

}  // namespace olv::gui
