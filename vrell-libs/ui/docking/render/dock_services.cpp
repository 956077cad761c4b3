/*
 * Turns the toolkit's input and window state into the answers the dock's drawing works from, and
 * paints the outline rectangle. Taking the input snapshot also runs the focus-lost check, whose
 * record stays in the toolkit's memory between frames. Locating the pointer prefers screen
 * coordinates, tested against the window rectangles in stacking order, and otherwise uses the
 * reporting window's own coordinates. Leaf rectangles and translated paths come from the render
 * context.
 */
#include "vrell-libs/ui/docking/render/dock_services.hpp"

#include <algorithm>
#include <cmath>

#include "vrell-libs/ui/docking/render/dock_drawing.hpp"

namespace vrell {

DockInputSnapshot dock_input_snapshot(tk::Context& toolkit) {
  DockInputSnapshot s;
  const tk::InputState& in = toolkit.input();
  const tk::PointerState& ptr = in.pointer();
  // A position with a NaN or infinite coordinate counts as no pointer, so later rectangle tests
  // get finite numbers.
  if (auto p = ptr.hover_pos(); p && std::isfinite(p->x) && std::isfinite(p->y)) {
    s.pointer_known = true;
    s.pointer = {p->x, p->y};
  }
  s.primary_released = ptr.button_released(tk::PointerButton::Primary);
  s.primary_down = ptr.primary_down();
  s.window_unfocused = !in.focused();
  const tk::Modifiers m = in.modifiers();
  s.undock_modifier = m.ctrl || m.command || m.mac_cmd;
  for (const tk::Event& e : in.events()) {
    if (const auto* k = std::get_if<tk::ev::Key>(&e); k != nullptr && k->pressed && k->key == tk::Key::Escape)
      s.escape_pressed = true;
    if (std::holds_alternative<tk::ev::PointerGone>(e)) s.pointer_gone = true;
  }
  s.focus_kept = !window_focus_lost(toolkit);
  return s;
}

namespace {
struct FocusEdgeRecord {
  std::uint64_t frame = 0;
  bool previous = false, current = false;
};
}  // namespace

// Focus held in frame 7 and missing in frame 8 turns the record into {8, true, false}, which is
// the edge. A second call in frame 8 reads that record back and ignores `focused_now`.
bool focus_lost_edge(tk::Context& toolkit, tk::Id id, bool focused_now) {
  const std::uint64_t frame = toolkit.frame_nr();
  auto& kept = toolkit.data().get_or_insert_with<std::optional<FocusEdgeRecord>>(
      id, [] { return std::optional<FocusEdgeRecord>{}; });
  FocusEdgeRecord r;
  if (kept && kept->frame == frame) {
    r = *kept;
  } else if (kept && kept->frame + 1 == frame) {
    r = {frame, kept->current, focused_now};
  } else {
    // After a skipped frame, or on the first call, both states start equal, so a loss that
    // happened in the gap is not reported.
    r = {frame, focused_now, focused_now};
  }
  kept = r;
  return r.previous && !r.current;
}

bool window_focus_lost(tk::Context& toolkit) {
  // The viewport is mixed into the id so that each window keeps its own record.
  const tk::Id id = tk::Id::of("vrell-ui-window-focus").with(toolkit.viewport().value);
  return focus_lost_edge(toolkit, id, toolkit.input().focused());
}

// Tests the first `in_front` windows, then the main window, then the rest; the first hit wins, so
// the list must run from front to back. The window named by `skip` is passed over and what lies
// behind it can be hit.
std::optional<WindowHit> hit_test_windows(const std::vector<std::pair<std::uint64_t, ScreenRect>>& windows,
                                          std::size_t in_front, const std::optional<ScreenRect>& main_window,
                                          std::optional<std::uint64_t> skip, Point p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
  auto native = [&](std::size_t i) -> std::optional<WindowHit> {
    const auto& [wid, r] = windows[i];
    if (skip && *skip == wid) return std::nullopt;
    if (!contains(r, p)) return std::nullopt;
    return WindowHit{false, wid, {p.x - r.min_x, p.y - r.min_y}};
  };
  const std::size_t front = std::min(in_front, windows.size());
  for (std::size_t i = 0; i < front; ++i)
    if (auto h = native(i)) return h;
  if (main_window && contains(*main_window, p)) return WindowHit{true, 0, {p.x - main_window->min_x, p.y - main_window->min_y}};
  for (std::size_t i = front; i < windows.size(); ++i)
    if (auto h = native(i)) return h;
  return std::nullopt;
}

// For kind 2 the returned position is in screen coordinates when the first branch answered, and in
// the window's own coordinates when the fallback did.
PointerWindow locate_pointer_window(const DockRenderCtx& ctx, const WindowPointer& pointer,
                                    const std::pair<std::uint64_t, const ViewportRecord*>* current) {
  if (pointer.window_pos && pointer.pointer_pos && ctx.main_window_rect) {
    const Point s{pointer.window_pos->x + pointer.pointer_pos->x, pointer.window_pos->y + pointer.pointer_pos->y};
    auto hit = hit_test_windows(ctx.native_window_rects, ctx.windows_in_front, ctx.main_window_rect, pointer.skip, s);
    if (!hit) return {2, 0, s};
    if (hit->main) return {0, 0, hit->pos};
    return {1, hit->window, hit->pos};
  }
  if (!pointer.pointer_pos) return {};
  const Point pos = *pointer.pointer_pos;
  if (pointer.viewport == 0) return {0, 0, pos};
  const ViewportRecord* rec = nullptr;
  // The record handed in by the caller takes precedence over the one stored in the context for the
  // same viewport.
  if (current != nullptr && current->first == pointer.viewport) {
    rec = current->second;
  } else if (auto it = ctx.viewports.find(pointer.viewport); it != ctx.viewports.end()) {
    rec = &it->second;
  }
  if (rec == nullptr || !contains(rec->rect, pos)) return {2, pointer.viewport, pos};
  return {1, pointer.viewport, pos};
}

std::vector<LeafPanelRect> panel_rects_of_tree(const DockNode& tree, const ScreenRect& rect,
                                               const DockRenderCtx& ctx) {
  std::vector<LeafPanelRect> out;
  for (const LeafRect& leaf : leaf_rects(ctx, tree, rect)) {
    if (leaf.node == nullptr) continue;
    std::optional<Panel> first;
    if (const TabsNode* t = leaf.node->as_tabs(); t != nullptr && !t->panels.empty()) first = t->panels.front();
    if (const StackNode* st = leaf.node->as_stack(); st != nullptr && !st->entries.empty())
      first = st->entries.front().panel;
    // A leaf with no tabs and no stack entries yields no rectangle, so the result can be shorter
    // than the list of leaves.
    if (!first) continue;
    out.push_back({leaf.rect, *first, leaf.limits.min_w, leaf.limits.min_h});
  }
  return out;
}

void paint_outline_rect(const tk::Painter& painter, const ScreenRect& rect, Color32 color, bool fill) {
  auto scale = [](std::uint8_t c) {
    // Adding 0.5 before truncating rounds to the nearest value: 255 gives 38.75 and so 38. Alpha
    // is scaled along with the colour channels.
    return static_cast<std::uint8_t>(std::trunc(std::clamp(c * 0.15f + 0.5f, 0.0f, 255.0f)));
  };
  const Color32 inside = fill ? Color32{scale(color.r), scale(color.g), scale(color.b), scale(color.a)} : Color32{};
  painter.rect(to_tk(rect), tk::CornerRadius{}, inside, tk::Stroke{2.0f, color});
}

NodePath layout_node_path(const DockRenderCtx& ctx, const NodePath& drawn) { return ctx.model_path(drawn); }

}  // namespace vrell
