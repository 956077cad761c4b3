/*
 * Turns the press and the release of an annotation drag into document commands. The begin
 * functions select the annotation by command and then replace the application's current drag with
 * one at offset zero. finish_annotation_drag receives the gesture by value, tests its offset, and
 * for all but a frame move looks the annotation up again in the session, so that the absolute
 * values it sends build on the current state.
 */
#include "gui/graph/annotation_drags.hpp"

#include <cmath>
#include <optional>
#include <string_view>

#include "engine/session.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"

namespace olv::gui {

namespace annotation_drags_detail {

void select_annotation(OlvenicApp& app, std::string_view kind, std::uint64_t id) {
  JsonObject args;
  args.insert_or_assign("kind", Json(kind));
  args.insert_or_assign("id", Json(id));
  run_document_command(app.shell, "graph.annotation.select", Json(std::move(args)));
}

// JSON has no notation for NaN or infinity, so such a value becomes null.
Json number(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }

Json number_array(std::initializer_list<float> values) {
  JsonArray out;
  for (float v : values) out.push_back(number(v));
  return Json(std::move(out));
}

// The caller owns the result, and pointers that find_annotation returns into it last only as long
// as it does.
std::optional<CanvasAnnotations> annotations_of(const OlvenicApp& app) {
  auto a = app.session.canvas_annotations(app.shell.edit_target);
  if (!a) return std::nullopt;
  return std::move(*a);
}

template <class T>
const T* find_annotation(const std::vector<T>& items, std::uint64_t id) {
  for (const T& item : items)
    if (item.id == id) return &item;
  return nullptr;
}

void run_edit(OlvenicApp& app, std::string_view command, std::uint64_t id, std::string_view key, Json value) {
  JsonObject args;
  args.insert_or_assign("id", Json(id));
  args.insert_or_assign(key, std::move(value));
  run_document_command(app.shell, command, Json(std::move(args)));
}

}  // namespace annotation_drags_detail

void begin_frame_drag(OlvenicApp& app, std::uint64_t frame, bool resize) {
  using namespace annotation_drags_detail;
  // Contents stay empty when the canvas, the frame or its contents cannot be read; the drag starts
  // all the same.
  FrameContents contents;
  if (const std::optional<CanvasAnnotations> a = annotations_of(app))
    if (const Frame* f = find_annotation(a->frames, frame))
      if (auto c = app.session.frame_contents(app.shell.edit_target, *f)) contents = std::move(*c);
  select_annotation(app, "frame", frame);
  app.graph_canvas.drag = drag::FrameDrag{frame, std::move(contents), {0.f, 0.f}, resize};
}

void begin_comment_drag(OlvenicApp& app, std::uint64_t comment) {
  annotation_drags_detail::select_annotation(app, "comment", comment);
  app.graph_canvas.drag = drag::CommentDrag{comment, {0.f, 0.f}};
}

void begin_pin_drag(OlvenicApp& app, std::uint64_t pin) {
  annotation_drags_detail::select_annotation(app, "pin", pin);
  app.shell.inspected_item.reset();
  app.shell.inspected_graph.reset();
  app.graph_canvas.drag = drag::PinDrag{pin, {0.f, 0.f}};
}

void finish_annotation_drag(OlvenicApp& app, CanvasDrag gesture) {
  using namespace annotation_drags_detail;
  // An offset of {0.3, 0.3} has length 0.42 and sends nothing, {0.4, 0.4} has 0.57 and does. A NaN
  // offset fails the comparison and counts as not moved.
  const auto moved = [](const std::array<float, 2>& d) { return std::sqrt(d[0] * d[0] + d[1] * d[1]) > 0.5f; };
  if (auto* f = std::get_if<drag::FrameDrag>(&gesture)) {
    if (!moved(f->offset)) return;
    const std::array<float, 2> d = f->offset;
    if (!f->resize) {
      // The offset is sent as a relative move, so the frame's present position is not needed here.
      run_edit(app, "graph.frame.move", f->id, "by", number_array({d[0], d[1]}));
      return;
    }
    const std::optional<CanvasAnnotations> a = annotations_of(app);
    const Frame* frame = a ? find_annotation(a->frames, f->id) : nullptr;
    if (frame == nullptr) return;
    const Float4& r = frame->rect;
    // Only the size changes: {10, 20, 200, 100} resized by {30, -40} becomes {10, 20, 230, 60}. A
    // large negative offset can make a size negative.
    run_edit(app, "graph.frame.edit", f->id, "rect", number_array({r[0], r[1], r[2] + d[0], r[3] + d[1]}));
  } else if (auto* p = std::get_if<drag::PinDrag>(&gesture)) {
    if (!moved(p->offset)) return;
    const std::optional<CanvasAnnotations> a = annotations_of(app);
    const Pin* pin = a ? find_annotation(a->pins, p->id) : nullptr;
    if (pin == nullptr) return;
    // The position is absolute: a pin at {100, 50} dragged by {-20, 5} is sent as {80, 55}.
    run_edit(app, "graph.pin.edit", p->id, "at", number_array({pin->pos[0] + p->offset[0], pin->pos[1] + p->offset[1]}));
    // A later pin edit starts an undo step of its own.
    app.session.finish_edit_gesture();
  } else if (auto* c = std::get_if<drag::CommentDrag>(&gesture)) {
    if (!moved(c->offset)) return;
    const std::optional<CanvasAnnotations> a = annotations_of(app);
    const Comment* comment = a ? find_annotation(a->comments, c->id) : nullptr;
    // A comment deleted during the drag is no longer found, and the gesture ends without a
    // command.
    if (comment == nullptr) return;
    run_edit(app, "graph.comment.edit", c->id, "at",
             number_array({comment->pos[0] + c->offset[0], comment->pos[1] + c->offset[1]}));
  }
}

}  // namespace olv::gui
