#include "gui/canvas/subgraph_annotation_input.hpp"

#include <utility>

#include "gui/graph/annotation_drags.hpp"
#include "gui/graph/canvas_camera.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace subgraph_annotation_input_detail {

// The last drawn hit target holding `p`, or null.
const AnnotationHitTarget* topmost_holding(std::span<const AnnotationHitTarget> hits, tk::Vec2 p) {
  for (auto it = hits.rbegin(); it != hits.rend(); ++it)
    if (rect_holds(it->rect, p)) return &*it;
  return nullptr;
}

void grow_drag(CanvasDrag& gesture, std::array<float, 2> by) {
  const auto add = [&](std::array<float, 2>& d) {
    d[0] += by[0];
    d[1] += by[1];
  };
  if (auto* f = std::get_if<drag::FrameDrag>(&gesture)) add(f->offset);
  else if (auto* p = std::get_if<drag::PinDrag>(&gesture)) add(p->offset);
  else if (auto* c = std::get_if<drag::CommentDrag>(&gesture)) add(c->offset);
}

bool annotation_drag(const CanvasDrag& gesture) {
  return std::holds_alternative<drag::FrameDrag>(gesture) || std::holds_alternative<drag::PinDrag>(gesture) ||
         std::holds_alternative<drag::CommentDrag>(gesture);
}

}  // namespace subgraph_annotation_input_detail

void subgraph_annotation_input(OlvenicApp& app, tk::Ui& ui, std::span<const FrameHitArea> frames,
                               std::span<const AnnotationHitTarget> comments,
                               std::span<const AnnotationHitTarget> pins, float zoom) {
  using namespace subgraph_annotation_input_detail;
  tk::Context& ctx = ui.ctx();
  CanvasDrag& gesture = app.graph_canvas.drag;
  // 1. Cancel: the drag goes without a command.
  if (canvas_cancel_requested(ctx)) {
    if (annotation_drag(gesture)) gesture = drag::None{};
    return;
  }
  const auto& ptr = ctx.input().pointer();
  const std::optional<tk::Vec2> pointer = ptr.hover_pos();
  if (!pointer) return;

  // 3. A right click selects a pin, and only a pin.
  if (ptr.button_clicked(tk::PointerButton::Secondary))
    if (const AnnotationHitTarget* pin = topmost_holding(pins, *pointer)) {
      JsonObject args;
      args.insert_or_assign("kind", Json("pin"));
      args.insert_or_assign("id", Json(pin->id));
      run_document_command(app.shell, "graph.annotation.select", Json(std::move(args)));
    }

  // 4. A press over the canvas and no node.
  const SubgraphCanvasCache& cache = app.subgraph_canvas;
  if (ptr.button_pressed(tk::PointerButton::Primary) && rect_holds(cache.canvas_rect, *pointer) && pointer_over_canvas(ui, cache.canvas_rect) &&
      std::holds_alternative<drag::None>(gesture)) {
    bool on_node = false;
    for (const SubgraphCanvasCache::NodeRect& n : cache.nodes) on_node = on_node || rect_holds(n.rect, *pointer);
    if (!on_node) {
      if (const AnnotationHitTarget* pin = topmost_holding(pins, *pointer)) {
        begin_pin_drag(app, pin->id);
      } else if (const AnnotationHitTarget* comment = topmost_holding(comments, *pointer)) {
        begin_comment_drag(app, comment->id);
      } else {
        const FrameHitArea* frame = find_frame_hit(frames, pointer->x, pointer->y);
        if (frame != nullptr) begin_frame_drag(app, frame->id, rect_holds(frame->handle, *pointer));
        else run_document_command(app.shell, "graph.annotation.select", Json(JsonObject{}));
      }
    }
  }

  // 5. Motion, in canvas units.
  const tk::Vec2 d = ptr.held_delta();
  if (annotation_drag(gesture)) grow_drag(gesture, {d.x / zoom, d.y / zoom});

  // 6. Release commits.
  if (ptr.button_released(tk::PointerButton::Primary) && annotation_drag(gesture))
    finish_annotation_drag(app, std::exchange(gesture, drag::None{}));
}

}  // namespace olv::gui
