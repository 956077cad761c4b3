/*
 * Lets a window be resized by dragging its edges and corners or by pressing arrow keys on a
 * focused handle. show_resize_handles places up to eight strips and, when a drag starts, stores a
 * ResizeStart in the toolkit's data under the handle's id. Later frames pass that start and the
 * current pointer to resized_rect, so the size is computed from the start of the drag and clamping
 * errors don't add up. The new rectangle is only returned; applying it is left to the caller.
 */
#include <algorithm>
#include <cmath>

#include "vrell-libs/ui/docking/render/dock_windows.hpp"

namespace vrell {

// Must stay in the same order as the rows in show_resize_handles: the index picks the name, and
// the name forms the handle's id, under which a running drag is stored.
const std::array<const char*, 8> kResizeHandleNames = {"resize",          "resize-left",        "resize-right",
                                                       "resize-bottom",   "resize-bottom-left", "resize-top",
                                                       "resize-top-left", "resize-top-right"};

// Touching sides count as inside; a NaN in any side makes the result false.
bool rect_contains_rect(const ScreenRect& o, const ScreenRect& i) {
  return i.min_x >= o.min_x && i.min_y >= o.min_y && i.max_x <= o.max_x && i.max_y <= o.max_y;
}

// The fill is the colour at 8 %, alpha included, so 200 becomes 16. The border is drawn inside, so
// it doesn't reach beyond the rectangle.
void paint_marked_rect(const tk::Painter& painter, const ScreenRect& rect, Color32 color) {
  auto scale = [](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::clamp(std::round(c * 0.08f), 0.0f, 255.0f));
  };
  painter.rect_filled(to_tk(rect), tk::CornerRadius{}, {scale(color.r), scale(color.g), scale(color.b), scale(color.a)});
  painter.rect_stroke(to_tk(rect), tk::CornerRadius{}, tk::Stroke{2.0f, color}, tk::StrokeKind::Inside);
}

namespace {
bool finite2(std::array<float, 2> v) { return std::isfinite(v[0]) && std::isfinite(v[1]); }

// One axis of a resize: the new (low, high) sides, or none.
std::optional<std::pair<float, float>> resize_axis(float lo, float hi, float dir, float candidate, float bmin,
                                                   float bmax, float min, float max) {
  if (dir == 0) return std::pair{lo, hi};
  // Moves the low side while the high one stays. With hi 300, sizes 40 to 200 and bounds from 0,
  // the side may lie in 100..260, so a candidate of 280 becomes 260. An empty range gives none,
  // since clamp needs ordered limits.
  if (dir < 0) {
    const float lower = std::fmax(bmin, hi - max), upper = hi - min;
    if (!std::isfinite(lower) || !std::isfinite(upper) || lower > upper) return std::nullopt;
    return std::pair{std::clamp(candidate, lower, upper), hi};
  }
  const float lower = lo + min, upper = std::fmin(lo + max, bmax);
  if (!std::isfinite(lower) || !std::isfinite(upper) || lower > upper) return std::nullopt;
  return std::pair{lo, std::clamp(candidate, lower, upper)};
}
}  // namespace

// Gives none instead of a partial result when an input is not finite, limits are inconsistent, or
// the starting window is outside the bounds or below the minimum size.
std::optional<ScreenRect> resized_rect(const ResizeStart& s, const ScreenRect& b, const ResizeLimits& lim, Point p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
  if (!std::isfinite(b.min_x) || !std::isfinite(b.min_y) || !std::isfinite(b.max_x) || !std::isfinite(b.max_y) ||
      !(b.max_x > b.min_x) || !(b.max_y > b.min_y))
    return std::nullopt;
  if (!finite2(lim.min) || !finite2(lim.max)) return std::nullopt;
  for (int a = 0; a < 2; ++a)
    if (!(lim.min[a] > 0) || lim.min[a] > lim.max[a]) return std::nullopt;
  if (!rect_contains_rect(b, s.rect)) return std::nullopt;
  if (s.rect.width() < lim.min[0] || s.rect.height() < lim.min[1]) return std::nullopt;
  // Removes the distance between the press and the side, so the side doesn't jump to the pointer.
  // Pressed at 398 on a side at 400, the offset is -2, and a pointer at 450 puts the side at 452.
  const float cx = p.x - s.grab_offset[0], cy = p.y - s.grab_offset[1];
  if (!std::isfinite(cx) || !std::isfinite(cy)) return std::nullopt;
  auto x = resize_axis(s.rect.min_x, s.rect.max_x, s.direction[0], cx, b.min_x, b.max_x, lim.min[0], lim.max[0]);
  auto y = resize_axis(s.rect.min_y, s.rect.max_y, s.direction[1], cy, b.min_y, b.max_y, lim.min[1], lim.max[1]);
  if (!x || !y) return std::nullopt;
  return ScreenRect{x->first, y->first, x->second, y->second};
}

namespace {
// In dir, -1 moves the low side of an axis, 1 the high side, and 0 leaves the axis alone.
struct HandleRow {
  ScreenRect rect;
  std::array<float, 2> dir;
};

// Takes the direction after locked axes are zeroed, so a corner that can move on one axis only
// shows a straight cursor.
tk::CursorIcon resize_cursor(std::array<float, 2> d) {
  if (d[0] == 0) return tk::CursorIcon::ResizeVertical;
  if (d[1] == 0) return tk::CursorIcon::ResizeHorizontal;
  return d[0] == d[1] ? tk::CursorIcon::ResizeNorthWest : tk::CursorIcon::ResizeNorthEast;
}

bool unit_dir(std::array<float, 2> d) {
  auto ok = [](float v) { return v == -1 || v == 0 || v == 1; };
  return ok(d[0]) && ok(d[1]);
}
}  // namespace

ResizeHandlesResult show_resize_handles(tk::Ui& ui, const ResizeFrame& f, const ScreenRect& w, const ScreenRect& bounds,
                                        Color32 accent) {
  tk::Context& tkc = ui.ctx();
  ResizeHandlesResult out;
  // 1. Escape or a lost window focus suppresses every drag.
  const bool suppressed = tkc.input().key_pressed(tk::Key::Escape) || window_focus_lost(tkc);
  // 2. Limits.
  const std::array<float, 2> floor =
      f.has_drag_bar ? std::array<float, 2>{40.0f, 38.0f}
                     : std::array<float, 2>{std::fmin(w.width(), 1.0f), std::fmin(w.height(), 1.0f)};
  ResizeLimits lim;
  lim.max = f.max_size;
  const float bsize[2] = {bounds.width(), bounds.height()};
  // The maximum and the bounds win over the floor, so the minimum doesn't exceed the maximum. A
  // minimum of 20 with floor 40 in bounds 30 wide ends as 30.
  for (int a = 0; a < 2; ++a)
    lim.min[a] = std::fmin(std::fmin(std::fmax(f.min_size[a], floor[a]), f.max_size[a]), bsize[a]);
  const bool window_ok = std::isfinite(w.min_x) && std::isfinite(w.min_y) && std::isfinite(w.max_x) &&
                         std::isfinite(w.max_y) && w.max_x > w.min_x && w.max_y > w.min_y;
  const float x0 = w.min_x, y0 = w.min_y, x1 = w.max_x, y1 = w.max_y;
  // Inner edges of the corners, kept within the window: x 100..400 gives 112 and 388, while
  // 100..108 gives 108 and 100. Strips that turn out empty or inverted are skipped in the loop.
  const float mn = std::fmin(x0 + 12, x1), mx = std::fmax(x1 - 12, x0);
  std::array<HandleRow, 8> rows = {{
      {{mx, std::fmax(y1 - 12, y0), x1, y1}, {1, 1}},
      {{x0, y0 + 12, std::fmin(x0 + 4, x1), y1 - 12}, {-1, 0}},
      {{std::fmax(x1 - 4, x0), y0 + 12, x1, y1 - 12}, {1, 0}},
      {{x0 + 12, std::fmax(y1 - 4, y0), x1 - 12, y1}, {0, 1}},
      {{x0, std::fmax(y1 - 12, y0), mn, y1}, {-1, 1}},
      {{mn, y0, mx, std::fmin(y0 + 4, y1)}, {0, -1}},
      {{x0, y0, mn, std::fmin(y0 + 4, y1)}, {-1, -1}},
      {{mx, y0, x1, std::fmin(y0 + 4, y1)}, {1, -1}},
  }};
  // Without a drag bar the top strips shrink to one physical pixel, 0.5 points at 2 pixels per
  // point.
  if (!f.has_drag_bar)
    for (HandleRow& r : rows)
      if (r.dir[1] < 0) r.rect.max_y = std::fmin(y0 + 1.0f / tkc.pixels_per_point(), y1);
  const bool button_down = tkc.input().pointer().any_down();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::array<float, 2> dir = rows[i].dir;
    // A corner needs both of its edges enabled, whereas a locked axis below only removes that axis
    // and leaves the corner usable for the other.
    if ((dir[0] < 0 && !f.left_edge) || (dir[0] > 0 && !f.right_edge) || (dir[1] < 0 && !f.top_edge) ||
        (dir[1] > 0 && !f.bottom_edge))
      continue;
    if (!f.resize_x) dir[0] = 0;
    if (!f.resize_y) dir[1] = 0;
    if (dir[0] == 0 && dir[1] == 0) continue;
    const ScreenRect& hr = rows[i].rect;
    if (!std::isfinite(hr.min_x) || !std::isfinite(hr.min_y) || !std::isfinite(hr.max_x) ||
        !std::isfinite(hr.max_y) || !(hr.width() > 0) || !(hr.height() > 0) || hr.width() > kMaxExtent ||
        hr.height() > kMaxExtent)
      continue;
    const tk::Id id = f.base_id.with(kResizeHandleNames[i]);
    tk::Response r = ui.interact(to_tk(hr), id, tk::Sense::drags());
    if (r.hovered || r.dragged) tkc.set_cursor(resize_cursor(dir));
    tkc.describe_widget(r, tk::AccessRole::Splitter, f.label);
    // A press moved and let go within one frame (slow frames) resizes as a
    // whole drag; any drag ends where its press was let go.
    const bool whole_drag = r.released && !r.released->click && !r.dragged;
    if ((r.drag_started || whole_drag) && window_ok && unit_dir(dir)) {
      // Measures from where the button went down, so movement made before the drag was recognised
      // counts too.
      const std::optional<tk::Vec2> origin =
          whole_drag ? std::optional<tk::Vec2>(r.released->from) : tkc.input().pointer().press_origin();
      if (origin) {
        ResizeStart s;
        s.rect = w;
        s.grab_offset = {origin->x - (dir[0] < 0 ? x0 : x1), origin->y - (dir[1] < 0 ? y0 : y1)};
        s.direction = dir;
        tkc.data().insert(id, s);
        out.started = id;
      }
    }
    float nx = 0, ny = 0;
    if (tkc.has_focus(id)) {
      tk::InputState& in = tkc.input_mut();
      if (in.consume_key(tk::Modifiers::none(), tk::Key::ArrowLeft)) nx -= 8;
      if (in.consume_key(tk::Modifiers::none(), tk::Key::ArrowRight)) nx += 8;
      if (in.consume_key(tk::Modifiers::none(), tk::Key::ArrowUp)) ny -= 8;
      if (in.consume_key(tk::Modifiers::none(), tk::Key::ArrowDown)) ny += 8;
    }
    std::optional<ScreenRect> next;
    if (r.dragged || r.drag_stopped || whole_drag) {
      // A drag that began and ended in this frame finds the start stored just above. If the start
      // was removed, by Escape for instance, the rest of the drag has no effect.
      const ResizeStart* s = tkc.data().get<ResizeStart>(id);
      auto pos = r.released ? std::optional<tk::Vec2>(r.released->to) : tkc.input().pointer().interact_pos();
      if (s != nullptr && pos) next = resized_rect(*s, bounds, lim, {pos->x, pos->y});
    } else if ((nx != 0 || ny != 0) && window_ok && unit_dir(dir)) {
      // Builds a start so that the pointer formula moves the side by the key step. For the left
      // side of 100..400, ArrowLeft gives offset 300 and point 392, so the side goes to 92.
      const float gx = dir[0] < 0 ? x0 : x1, gy = dir[1] < 0 ? y0 : y1;
      const ResizeStart s{w, {x1 - gx, y1 - gy}, dir};
      next = resized_rect(s, bounds, lim, {x1 + nx, y1 + ny});
    }
    if (r.enabled && !suppressed && next && !(*next == w)) {
      out.changed = true;
      out.rect = *next;
    }
    // Removed only after use, because the frame of the release still needs the start.
    if (suppressed || !button_down) tkc.data().remove<ResizeStart>(id);
    if (i == 0 && (r.hovered || r.dragged || r.has_focus))
      ui.painter().line_segment(tk::Vec2{hr.min_x, hr.max_y}, tk::Vec2{hr.max_x, hr.min_y}, tk::Stroke{2.0f, accent});
    // Skipped handles add no response, so positions in this list don't match the handle indices.
    out.responses.push_back(r);
  }
  return out;
}

}  // namespace vrell
