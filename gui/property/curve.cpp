/*
 * Draws a tone curve and turns pointer gestures on it into a new point list. The caller's points
 * are never modified: each gesture edits a copy, and the caller must store the returned list for
 * the next frame to show it. Between frames only the drag record survives, read from the toolkit's
 * memory before the gestures and written back after the drag step. Move, insert and remove are
 * tested in that order, and a later one replaces an earlier result.
 */
#include "gui/property/curve.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include "gui/style/theme.hpp"
#include "gui/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace curve_detail {

// NaN is mapped to 0 first, because std::clamp would hand it back unchanged.
float clamp01(float v) { return std::clamp(std::isnan(v) ? 0.f : v, 0.f, 1.f); }

float evaluate_points(const std::vector<CurvePoint>& points, float x) {
  Curve c;
  c.points = points;
  return c.evaluate(x);
}

}  // namespace curve_detail

// The total order also ranks NaN and signed zeros, which a plain `<` would not do consistently
// enough for a sort. Stability matters at equal x: an inner point dragged to x = 1 stays before a
// last point that is also at 1.
void sort_curve_points(std::vector<CurvePoint>& points) {
  if (points.size() < 2) return;
  std::stable_sort(points.begin(), points.end(), [](const CurvePoint& a, const CurvePoint& b) {
    return std::strong_order(a.x, b.x) == std::strong_ordering::less;
  });
}

std::optional<std::vector<CurvePoint>> curve_editor(tk::Ui& ui, std::string_view id,
                                                    const std::vector<CurvePoint>& points) {
  using namespace curve_detail;
  tk::Context& ctx = ui.ctx();
  const float w = std::min(ui.available_width(), kCurveMaxWidth);
  const float h = 0.75f * w;
  const tk::Id key = tk::Id::of("curve-editor").with(id);
  const tk::Response r = ui.allocate_response_with_id({w, h}, key, tk::Sense::click_and_drag());
  set_accessible_label(ctx, r, AccessRole::Canvas, "Curve editor");
  const ThemeColors theme = theme_colors(ctx);
  tk::Painter painter = ui.painter();
  painter.set_clip_rect(r.rect.intersect(ui.clip_rect()));
  const float left = r.rect.min.x, bottom = r.rect.max.y;
  // Maps curve space to the screen with y pointing up. With w = 240 and h = 180, the point (0.25,
  // 0.5) lands 60 right of the left edge and 90 above the bottom.
  auto at = [&](float x, float y) { return tk::Vec2{left + x * w, bottom - y * h}; };

  painter.rect_filled(r.rect, tk::CornerRadius::same(4.f), theme.colors[slot::extreme_fill]);
  const tk::Stroke grid{1.f, theme.colors[slot::raised_fill]};
  for (float f : {0.25f, 0.5f, 0.75f}) {
    painter.line_segment(at(f, 0.f), at(f, 1.f), grid);
    painter.line_segment(at(0.f, f), at(1.f, f), grid);
  }
  {
    Curve curve;
    curve.points = points;
    std::vector<tk::Vec2> line;
    line.reserve(65);
    // 64 segments need 65 samples. The curve's y is clamped for drawing only, so an overshoot runs
    // along the border.
    for (int i = 0; i <= 64; ++i) {
      const float x = i == 64 ? 1.f : static_cast<float>(i) / 64.f;
      line.push_back(at(x, std::clamp(curve.evaluate(x), 0.f, 1.f)));
    }
    painter.line(std::move(line), tk::Stroke{2.f, theme.colors[slot::accent]});
  }

  CurveEditorDrag drag = ctx.data().get<CurveEditorDrag>(key) ? *ctx.data().get<CurveEditorDrag>(key) : CurveEditorDrag{};
  std::optional<tk::Vec2> p = r.interact_pointer_pos;
  if (!p) p = ctx.input().pointer().hover_pos();
  auto hit_at = [&](tk::Vec2 q) {
    std::optional<std::size_t> found;
    float best = kCurvePointHit;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const tk::Vec2 d = at(points[i].x, points[i].y) - q;
      const float dist = std::sqrt(d.x * d.x + d.y * d.y);
      if (dist < best) {
        best = dist;
        found = i;
      }
    }
    return found;
  };
  const std::optional<std::size_t> hit = p ? hit_at(*p) : std::nullopt;
  // With no hit this is one past the last index, which matches no point in the loop below.
  const std::size_t hit_index = hit.value_or(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const bool strong = hit_index == i || (drag.dragging && drag.index == i);
    painter.circle(at(points[i].x, points[i].y), strong ? 5.f : 4.f, theme.colors[slot::surface],
                   tk::Stroke{1.5f, theme.colors[strong ? slot::text_strong : slot::text]});
  }

  std::optional<std::vector<CurvePoint>> result;
  // A press moved and let go within one frame (slow frames) is a whole
  // drag; any drag ends where its press was let go.
  const bool let_go = r.released && !r.released->click;
  const bool whole_drag = let_go && !r.dragged;
  if (r.drag_started || whole_drag) {
    // The drag is decided some points away from the press: the point is
    // the one under the press.
    const std::optional<tk::Vec2> origin =
        whole_drag ? std::optional<tk::Vec2>(r.released->from) : ctx.input().pointer().press_origin();
    // A press on empty canvas finds no point and leaves `dragging` false, so the moves that follow
    // change nothing.
    const std::optional<std::size_t> pressed = origin ? hit_at(*origin) : hit;
    drag.dragging = pressed.has_value();
    drag.index = pressed.value_or(0);
    drag.sent.reset();
  }
  const std::optional<tk::Vec2> drag_to = let_go ? std::optional<tk::Vec2>(r.released->to) : p;
  if ((r.dragged || whole_drag) && drag_to && drag.dragging) {
    std::vector<CurvePoint> copy = points;
    const float x = clamp01((drag_to->x - left) / w), y = clamp01((bottom - drag_to->y) / h);
    // Once the document holds the point as last sent, it is the dragged one
    // wherever the sort put it: past a neighbour it changes places.
    std::size_t index = drag.index;
    // Take x values 0, 0.3, 0.6 and 1, with point 1 dragged to 0.7. After the sort it is at index
    // 2 while `drag.index` is still 1; searching for the sent value finds it again. If the caller
    // has not stored the list, the pressed index is used.
    if (drag.sent)
      if (auto it = std::find(points.begin(), points.end(), *drag.sent); it != points.end())
        index = static_cast<std::size_t>(it - points.begin());
    // The list may have become shorter since the press.
    if (index < copy.size()) {
      CurvePoint& moved = copy[index];
      const bool end = index == 0 || index + 1 == copy.size();
      // Taken before the point is overwritten, since the handles need the old position. Moving
      // (0.3, 0.4) to (0.5, 0.1) gives dx = 0.2 and dy = -0.3, so a handle at (0.2, 0.4) goes to
      // (0.4, 0.1).
      const float dx = end ? 0.f : x - moved.x, dy = y - moved.y;
      // Handles are absolute positions: they travel with their point.
      if (moved.left) moved.left = Float2{(*moved.left)[0] + dx, (*moved.left)[1] + dy};
      if (moved.right) moved.right = Float2{(*moved.right)[0] + dx, (*moved.right)[1] + dy};
      moved.y = y;
      if (!end) moved.x = x;
      drag.sent = moved;
    }
    sort_curve_points(copy);
    result = std::move(copy);
  }
  // Cleared only after the move above, so the frame of the release still applies its last
  // position.
  if (r.drag_stopped || whole_drag) drag.dragging = false;
  ctx.data().insert(key, drag);

  if (r.double_clicked_by(tk::PointerButton::Primary) && p) {
    std::vector<CurvePoint> copy = points;
    const float x = clamp01((p->x - left) / w);
    copy.push_back(CurvePoint{x, evaluate_points(points, x), std::nullopt, std::nullopt});
    sort_curve_points(copy);
    result = std::move(copy);
  }
  // End points are kept, so a list of one or two points can't be reduced. Erasing preserves the
  // order, and no sort is needed.
  if (r.secondary_clicked() && hit && *hit != 0 && *hit + 1 != points.size()) {
    std::vector<CurvePoint> copy = points;
    copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(*hit));
    result = std::move(copy);
  }
  return result;
}

}  // namespace olv::gui
