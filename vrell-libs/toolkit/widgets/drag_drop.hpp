#pragma once
// Typed drag-and-drop inside the application. A drag source puts a payload
// of its own type into the context when a drag starts on it; a drop target
// names the type it accepts and is offered only payloads of that type. The
// payload is taken by the target under the pointer in the frame the button
// is released; one released anywhere else is dropped by the context in the
// next frame, and nothing happens.
#include <optional>
#include <string_view>
#include <utility>

#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace vrell::tk {

// The drag picture: a translucent copy of the source's frame, following
// the pointer (held where it was grabbed) on a tooltip layer above
// everything, with `label` in it when given.
void paint_drag_picture(Context& ctx, const Response& source, std::string_view label);

// Starts a drag of `payload` when `source` (a widget sensing drags) starts
// being dragged. While it is dragged the cursor shows grabbing and the drag
// picture follows the pointer. Returns `source`, so that the call can wrap
// the widget's.
template <class T>
Response drag_source(Context& ctx, const Response& source, T payload, std::string_view label = {}) {
  if (source.drag_started) ctx.set_drag_payload<T>(std::move(payload));
  if (source.dragged && !source.drag_stopped && ctx.drag_payload<T>()) {
    ctx.set_cursor(CursorIcon::Grabbing);
    paint_drag_picture(ctx, source, label);
  }
  return source;
}

// The payload of type T being dragged over `target`, if any.
template <class T>
const T* drag_hover_payload(const Context& ctx, const Response& target) {
  if (!target.contains_pointer) return nullptr;
  return ctx.drag_payload<T>();
}

// The payload of type T released over `target` this frame, taken out of the
// context; none when nothing of type T was dropped on it.
template <class T>
std::optional<T> drag_release_payload(Context& ctx, const Response& target) {
  if (!target.contains_pointer || !ctx.input().pointer().button_released(PointerButton::Primary)) return std::nullopt;
  return ctx.take_drag_payload<T>();
}

// A framed region that accepts payloads of type T: it lights up while one
// is dragged anywhere (and more while over it) and returns the payload
// dropped on it.
template <class T>
struct DropZoneOutput {
  Response response;
  std::optional<T> dropped;
};

Rect drop_zone_frame(Ui& ui, Rect content, bool can_accept, bool hovering);

template <class T, class F>
DropZoneOutput<T> drop_zone(Ui& ui, Id id, F&& add) {
  Context& ctx = ui.ctx();
  const bool can_accept = ctx.drag_payload<T>() != nullptr;
  const Rect used = ui.scope(Layout::top_down(), [&](Ui& inner) {
    add(inner);
    return inner.min_rect();
  });
  Response r = ctx.interact(used, id, Sense::hover(), ui.layer_id(), ui.is_enabled(), ui.clip_rect());
  drop_zone_frame(ui, used, can_accept, can_accept && r.contains_pointer);
  DropZoneOutput<T> out{r, std::nullopt};
  if (ui.is_enabled()) out.dropped = drag_release_payload<T>(ctx, r);
  if (out.dropped) {
    out.response.mark_changed();
    ctx.widget_changed(id);
  }
  return out;
}

}  // namespace vrell::tk
