/*
 * Routes a drag that the application started on a panel body from its source window to the other
 * native dock windows. The per-frame update starts, cancels or removes a dock's drag record, which
 * lives in the shared native input state together with a snapshot of the window rectangles. While
 * that record is live, the forwarding step rewrites the source window's events: pointer moves and
 * the primary release over another window are queued for that window in its own coordinates.
 * Ending a drag tells the window last under the pointer that the pointer is gone.
 */
#include "vrell-libs/ui/docking/render/body_drag.hpp"

#include <algorithm>
#include <cmath>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/native_input.hpp"
#include "vrell-libs/ui/docking/render/native_window_drag.hpp"

namespace vrell {

namespace body_drag {

bool escape_pressed(const tk::Context& toolkit) {
  for (const tk::Event& e : toolkit.input().events())
    if (const auto* k = std::get_if<tk::ev::Key>(&e); k != nullptr && k->pressed && k->key == tk::Key::Escape)
      return true;
  return false;
}

// The window under desktop position `p`: windows in front of the main
// window first, then the main window, then those behind it. The viewport
// and the matched rectangle's minimum corner; none when nothing matched.
struct Hit {
  // None when the matched window has no viewport entry. It still counts as the hit, so windows
  // behind it are not tried, and the forwarder then has no target.
  std::optional<std::uint64_t> viewport;
  Point corner;
};
std::optional<Hit> window_under(const NativeBodyDrag& d, Point p) {
  // Clamped so that a count larger than the list stays in range: a count of 5 with 3 rectangles
  // gives 3, and the loop for windows behind the main one runs zero times.
  const std::size_t front = static_cast<std::size_t>(std::min<std::uint64_t>(d.front_count, d.window_rects.size()));
  auto viewport_of = [&](std::uint64_t key) -> std::optional<std::uint64_t> {
    for (const auto& [k, v] : d.window_viewports)
      if (k == key) return v;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < front; ++i)
    if (contains(d.window_rects[i].second, p))
      return Hit{viewport_of(d.window_rects[i].first), {d.window_rects[i].second.min_x, d.window_rects[i].second.min_y}};
  if (d.main_rect && contains(*d.main_rect, p))
    return Hit{tk::ViewportId::root().value, {d.main_rect->min_x, d.main_rect->min_y}};
  for (std::size_t i = front; i < d.window_rects.size(); ++i)
    if (contains(d.window_rects[i].second, p))
      return Hit{viewport_of(d.window_rects[i].first), {d.window_rects[i].second.min_x, d.window_rects[i].second.min_y}};
  return std::nullopt;
}

bool is_pointer_event(const tk::Event& e) {
  return std::holds_alternative<tk::ev::PointerMoved>(e) || std::holds_alternative<tk::ev::PointerButton>(e) ||
         std::holds_alternative<tk::ev::PointerGone>(e);
}

}  // namespace body_drag

// Replaces only the window geometry; the drag's identity, current target and ended flag stay as
// they are.
void NativeBodyDrag::set_snapshot(RoutingSnapshot s) {
  window_rects = std::move(s.window_rects);
  window_viewports = std::move(s.window_viewports);
  front_count = s.front_count;
  main_rect = s.main_rect;
}

RoutingSnapshot take_routing_snapshot(const DockRenderCtx& ctx) {
  return {ctx.native_window_rects, ctx.native_window_viewports, ctx.windows_in_front, ctx.main_window_rect};
}

tk::Id window_drag_key(std::uint64_t dock_id) { return tk::Id::from_raw(dock_id).with("window-drag"); }

// With `remove` the record is erased and events already queued stay deliverable. Without it the
// record stays, marked ended, so the update cannot start a new drag while the same widget is still
// held, and this dock's queued events are withdrawn. An unknown dock is a no-op.
void end_native_body_drag(tk::Context& toolkit, std::uint64_t dock_id, bool remove) {
  const NativeDockInputRef ref = native_dock_input_state(toolkit);
  bool notified = false;
  {
    std::lock_guard lock(ref->mutex);
    NativeDockInputState& s = ref->state;
    auto it = s.body_drags.find(dock_id);
    if (it == s.body_drags.end()) return;
    std::vector<std::uint64_t> notify;
    // Copied out before the erase below, which invalidates the iterator.
    if (it->second.target) notify.push_back(*it->second.target);
    it->second.target.reset();
    it->second.ended = true;
    if (remove) {
      s.body_drags.erase(it);
    } else {
      for (auto& [window, q] : s.forwarded) {
        const std::size_t before = q.events.size();
        std::erase_if(q.events, [&](const SourcedEvent& e) { return e.source == dock_id; });
        if (q.events.size() != before && std::find(notify.begin(), notify.end(), window) == notify.end())
          notify.push_back(window);
      }
    }
    // Comes after the withdrawal loop, since queueing may add to the map that loop walks.
    for (std::uint64_t w : notify) queue_forwarded_event(s.forwarded, s.frame_counter, dock_id, w, tk::ev::PointerGone{});
    notified = !notify.empty();
  }
  if (notified) toolkit.repaint_handle().request_repaint();
}

void update_native_body_drag(DockRenderCtx& ctx, tk::Context& toolkit, std::uint8_t origin,
                             std::uint64_t origin_window) {
  const std::uint64_t D = ctx.id;
  const std::uint64_t V = toolkit.viewport().value;
  const tk::Id dragged = toolkit.dragged_id();
  const NativeDockInputRef ref = native_dock_input_state(toolkit);
  std::optional<NativeBodyDrag> existing;
  {
    // The record is copied and the lock released at the end of this block, because
    // end_native_body_drag takes the same mutex.
    std::lock_guard lock(ref->mutex);
    if (auto it = ref->state.body_drags.find(D); it != ref->state.body_drags.end()) existing = it->second;
  }
  const bool cancel = ctx.blocked() || ctx.app_focus_lost || body_drag::escape_pressed(toolkit);
  if (existing) {
    // Only the source window may remove the record, when it drags nothing or something else. In
    // other windows a different dragged id is ignored, but a cancel seen there still ends the
    // drag.
    if ((dragged.is_null() || dragged.value() != existing->dragged_id) && existing->source_viewport == V)
      end_native_body_drag(toolkit, D, true);
    else if (cancel)
      end_native_body_drag(toolkit, D, false);
    return;
  }
  if (dragged.is_null() || cancel) return;
  // a. An in-app drag payload, b. a press in this window with a button held.
  if (!toolkit.has_drag_payload()) return;
  const tk::PointerState& pointer = toolkit.input().pointer();
  const std::optional<tk::Vec2> press = pointer.press_origin();
  if (!press || !pointer.any_down()) return;
  // c. The press began on a panel body.
  tk::IdTypeMap& data = toolkit.data();
  // Exact comparison ties the stored point to the current press: one left at (40, 60) does not
  // match a new press at (41, 60).
  const Point* body_press = data.get<Point>(tk::Id::from_raw(D).with("body-press").with(V));
  if (body_press == nullptr || body_press->x != press->x || body_press->y != press->y) return;
  // d-f. Not one of the dock's own widgets, and no drag of the dock's own.
  if (const DockWidgetIds* ids = data.get<DockWidgetIds>(dock_widget_ids_key(D));
      ids != nullptr && ids->set.contains(dragged.value()))
    return;
  if (data.get<PanelDrag>(panel_drag_key(D)) != nullptr || data.get<DockDrag>(dock_drag_key(D)) != nullptr ||
      data.get<WindowDrag>(window_drag_key(D)) != nullptr)
    return;
  if (ctx.widget_id_set.contains(dragged.value())) return;
  NativeBodyDrag d;
  d.set_snapshot(take_routing_snapshot(ctx));
  d.origin = origin;
  d.origin_window = origin_window;
  d.dock_id = D;
  d.source_viewport = V;
  d.dragged_id = dragged.value();
  std::lock_guard lock(ref->mutex);
  ref->state.body_drags.insert_or_assign(D, std::move(d));
}

// Changes the shared state without locking, so the caller must hold its mutex. `origin` turns
// window positions into desktop ones. Returns whether anything was queued for another window.
bool forward_body_drag_input(NativeBodyDrag& d, std::vector<tk::Event>& events, Point origin,
                             NativeDockInputState& s) {
  const std::uint64_t S = d.source_viewport, D = d.dock_id, n = s.frame_counter;
  bool queued = false;
  // The queue last written (map values keep their place when it grows).
  EventQueue<SourcedEvent>* last = nullptr;
  std::uint64_t last_window = 0;
  auto send = [&](std::uint64_t window, tk::Event e) {
    if (last == nullptr || last_window != window) last = &forwarded_queue(s.forwarded, window), last_window = window;
    last->events.push_back({D, std::move(e)});
    last->stamp = n;
    queued = true;
  };
  // The new list is built in memory kept from the last call; the old list's
  // memory is kept for the next one.
  thread_local std::vector<tk::Event> out;
  out.clear();
  out.reserve(events.size() + 2);
  bool deferring = false;
  for (tk::Event& e : events) {
    // Once the release is deferred, later pointer events must queue behind it to keep their order;
    // other events, such as keys, still pass at once.
    if (deferring && body_drag::is_pointer_event(e)) {
      s.deferred[S].events.push_back(std::move(e));
      continue;
    }
    const auto* moved = std::get_if<tk::ev::PointerMoved>(&e);
    const auto* button = std::get_if<tk::ev::PointerButton>(&e);
    const bool release = button != nullptr && button->button == tk::PointerButton::Primary && !button->pressed;
    // Presses, other buttons and everything after the drag has ended stay with the source window.
    if ((moved == nullptr && !release) || d.ended) {
      out.push_back(std::move(e));
      continue;
    }
    const tk::Vec2 pos = moved != nullptr ? moved->pos : button->pos;
    std::optional<std::uint64_t> W;
    Point local;
    const Point P{pos.x + origin.x, pos.y + origin.y};
    // Without a main window rectangle or with a non-finite position nothing is routed. With origin
    // (100, 50), a pointer at (700, 200) is at (800, 250) on the desktop; a window whose corner is
    // (750, 200) gets (50, 50).
    if (std::isfinite(pos.x) && std::isfinite(pos.y) && d.main_rect && std::isfinite(P.x) && std::isfinite(P.y))
      if (auto hit = body_drag::window_under(d, P); hit && hit->viewport && *hit->viewport != S) {
        W = hit->viewport;
        local = {P.x - hit->corner.x, P.y - hit->corner.y};
      }
    // The window being left is told before the new one gets its first move; this also covers going
    // back to the source or to no window.
    if (d.target && d.target != W) send(*d.target, tk::ev::PointerGone{});
    d.target = W;
    if (!W) {
      // Released over the source or no other window: the drag ends and the source gets the release
      // itself.
      if (release) {
        d.ended = true;
        d.target.reset();
      }
      out.push_back(std::move(e));
      continue;
    }
    // Sent ahead of a release too, so the target has the pointer in place before the button goes
    // up.
    send(*W, tk::ev::PointerMoved{{local.x, local.y}});
    if (moved != nullptr) {
      out.emplace_back(tk::ev::PointerGone{});
      continue;
    }
    send(*W, tk::ev::PointerButton{{local.x, local.y}, tk::PointerButton::Primary, false, button->modifiers});
    // The source's own release is held back here; in this batch it sees only that the pointer is
    // gone, while the target gets the release.
    EventQueue<tk::Event>& q = s.deferred[S];
    q.stamp = n;
    q.events.push_back(std::move(e));
    q.events.emplace_back(tk::ev::PointerGone{});
    d.ended = true;
    d.target.reset();
    out.emplace_back(tk::ev::PointerGone{});
    deferring = true;
  }
  events.swap(out);
  out.clear();
  return queued;
}

}  // namespace vrell
