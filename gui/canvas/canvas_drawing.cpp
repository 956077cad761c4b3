/*
 * Paints the background grid, node boxes and annotations of a canvas, mapping canvas units to
 * screen points through a CanvasTransform. The annotation painters first shift each stored
 * position by the drag in progress, so a gesture shows on screen while the records themselves stay
 * as they are. They then draw clipped to the canvas rectangle and refill the caller's hit list
 * from the geometry just drawn, which keeps hit areas and picture in step.
 */
#include "gui/canvas/canvas_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/canvas.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {

namespace tk = vrell::tk;
using tk::Color32;
using tk::Rect;
using tk::Vec2;

namespace canvas_drawing_detail {

void grid_lines(const tk::Painter& painter, const CanvasTransform& t, Rect rect, float step, Color32 colour) {
  // Written as a negated comparison so that a NaN zoom also draws nothing. Passing it guarantees a
  // spacing of at least 8 points, so the loop below moves forward and its line count stays
  // bounded. The 32-unit grid vanishes below zoom 0.25, the 256-unit grid below 0.03125.
  if (!(step * t.zoom >= 8.f)) return;
  const tk::Stroke stroke{1.f, colour};
  for (int axis = 0; axis < 2; ++axis) {
    const float pan = t.pan[axis];
    float rem = std::fmod(pan, step);
    // fmod keeps the sign of `pan`. For pan -10 and step 32 it gives -10, which becomes 22, so the
    // first line lies at canvas position -32, a multiple of the step before the edge.
    if (rem < 0.f) rem += step;
    const float lo = axis == 0 ? rect.min.x : rect.min.y;
    const float hi = axis == 0 ? rect.max.x : rect.max.y;
    const float origin = axis == 0 ? t.origin.x : t.origin.y;
    // Screen position of the canvas line at pan - rem, then every step.
    const float first = origin + (-rem) * t.zoom;
    const float spacing = step * t.zoom;
    for (int k = 0;; ++k) {
      // Computed from `k` each time instead of by repeated addition, so rounding errors do not
      // pile up across a wide canvas.
      const float s = first + static_cast<float>(k) * spacing;
      if (!(s < hi)) break;
      if (axis == 0) painter.line_segment({s, rect.min.y}, {s, rect.max.y}, stroke);
      else painter.line_segment({rect.min.x, s}, {rect.max.x, s}, stroke);
      (void)lo;
    }
  }
}

// The offset is placed, not the final position, so everything a frame carries shifts by the same
// amount and keeps its relative layout.
std::array<float, 2> placed(std::array<float, 2> d, bool snap) {
  return {place_canvas_coordinate(d[0], snap), place_canvas_coordinate(d[1], snap)};
}

bool listed(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The kind is compared along with the id, so a pin and a frame with the same number are not both
// highlighted.
bool is_selected(const AnnotationDrawState& s, AnnotationRef::Kind kind, std::uint64_t id) {
  return s.selected && s.selected->kind == kind && s.selected->id == id;
}

}  // namespace canvas_drawing_detail

void draw_canvas_grid(const tk::Painter& painter, const CanvasTransform& t, Rect rect) {
  // The fine grid goes first; every eighth of its lines coincides with a coarse line, which is
  // painted over it.
  canvas_drawing_detail::grid_lines(painter, t, rect, 32.f, Color32::premultiplied(10, 10, 10, 10));
  canvas_drawing_detail::grid_lines(painter, t, rect, 256.f, Color32::premultiplied(22, 22, 22, 22));
}

// Truncating after the clamp yields whole numbers from 1 to 6: zoom 0.5 gives 2.5 and so 2, zoom 1
// gives 5, zoom 2 gives 10 and so 6.
float node_corner_radius(float zoom) { return std::trunc(std::clamp(5.f * zoom, 1.f, 6.f)); }

void draw_node_box(const tk::Painter& painter, Rect rect, std::string_view title, Color32 header, float zoom) {
  const float r = node_corner_radius(zoom);
  painter.rect_filled(rect, tk::CornerRadius::same(r), Color32::rgb(30, 32, 36));
  const Rect head{rect.min, {rect.max.x, rect.min.y + 18.f * zoom}};
  painter.rect_filled(head, tk::CornerRadius{r, r, 0.f, 0.f}, header);
  const tk::FontId font{std::clamp(10.5f * zoom, 6.f, 16.f), tk::FontFamily::Proportional};
  // The lower bound of 0 keeps the layout width from going negative when the box is narrower than
  // 8 points.
  const auto galley = painter.ctx().layout(title, font, Color32::white(), std::max(rect.width() - 8.f, 0.f), true);
  // Far zoomed out the smallest font is taller than the header: the title
  // would stand out above the node, so only the header's colour is left.
  if (galley->size.y > head.height() + 2.f) return;
  painter.galley({rect.min.x + 4.f, (head.min.y + head.max.y) / 2.f - galley->size.y / 2.f}, galley);
}

std::uint8_t unit_to_byte(float value) {
  const float v = std::round(value * 255.f);
  // Catches NaN as well as zero and negative values. Together with the upper bound below it keeps
  // the cast in range, since converting an out-of-range float to an integer is undefined.
  if (!(v > 0.f)) return 0;
  return static_cast<std::uint8_t>(std::min(v, 255.f));
}

std::uint8_t linear_to_srgb_byte(float x) {
  // Negative input takes the linear branch, so pow gets no negative base, and ends as 0. A linear
  // 0.5 becomes about 0.735, which is byte 188.
  const float s = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.f / 2.4f) - 0.055f;
  return unit_to_byte(s);
}

Float4 displaced_frame_rect(const Frame& f, const CanvasDrag* drag, bool snap) {
  Float4 r = f.rect;
  if (drag == nullptr) return r;
  if (const auto* fd = std::get_if<drag::FrameDrag>(drag)) {
    // A resize touches only the size of the dragged frame; captured frames, comments and pins stay
    // put. The offset is used without snapping here: a width of 12 dragged by -5 would be 7 and is
    // held at 10.
    if (fd->resize) {
      if (fd->id == f.id) {
        r[2] = std::max(r[2] + fd->offset[0], 10.f);
        r[3] = std::max(r[3] + fd->offset[1], 10.f);
      }
    } else if (fd->id == f.id || canvas_drawing_detail::listed(fd->contents.frame_ids, f.id)) {
      const auto d = canvas_drawing_detail::placed(fd->offset, snap);
      r[0] += d[0];
      r[1] += d[1];
    }
  }
  return r;
}

Float2 displaced_comment_pos(const Comment& c, const CanvasDrag* drag, bool snap) {
  Float2 p = c.pos;
  if (drag == nullptr) return p;
  std::optional<std::array<float, 2>> d;
  // A comment moves either with a frame that captured it or by its own drag. The variant holds one
  // gesture at a time, so at most one branch sets `d`, and an unrelated gesture leaves the stored
  // position.
  if (const auto* fd = std::get_if<drag::FrameDrag>(drag); fd && !fd->resize &&
                                                          canvas_drawing_detail::listed(fd->contents.comment_ids, c.id))
    d = canvas_drawing_detail::placed(fd->offset, snap);
  else if (const auto* cd = std::get_if<drag::CommentDrag>(drag); cd && cd->id == c.id)
    d = canvas_drawing_detail::placed(cd->offset, snap);
  if (d) p = {p[0] + (*d)[0], p[1] + (*d)[1]};
  return p;
}

Float2 displaced_pin_pos(const Pin& pin, const CanvasDrag* drag, bool snap) {
  Float2 p = pin.pos;
  if (drag == nullptr) return p;
  std::optional<std::array<float, 2>> d;
  if (const auto* fd = std::get_if<drag::FrameDrag>(drag);
      fd && !fd->resize && canvas_drawing_detail::listed(fd->contents.pin_ids, pin.id))
    d = canvas_drawing_detail::placed(fd->offset, snap);
  else if (const auto* pd = std::get_if<drag::PinDrag>(drag); pd && pd->id == pin.id)
    d = canvas_drawing_detail::placed(pd->offset, snap);
  if (d) p = {p[0] + (*d)[0], p[1] + (*d)[1]};
  return p;
}

void draw_canvas_frames(const AnnotationDrawState& s, tk::Ui& ui, std::span<const Frame> frames,
                        const CanvasTransform& t, std::vector<FrameHitArea>& out) {
  // Cleared before the early return, so hit areas from the previous draw do not survive once the
  // last frame is gone.
  out.clear();
  if (frames.empty()) return;
  const tk::Painter painter = ui.painter().with_clip_rect(s.canvas_rect);
  // Kept across frames for its storage (GUI thread only).
  thread_local std::vector<std::size_t> order;
  // The indices are refilled on each call, so nothing left over from an earlier call, even for
  // another canvas, affects the order.
  order.resize(frames.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Uses the displaced size, so the stacking follows a resize as it happens: a 100 x 100 frame
  // stretched to 200 x 100 moves behind one of 150 x 100.
  auto area = [&](std::size_t i) {
    const Float4 r = displaced_frame_rect(frames[i], s.drag, s.snap_to_grid);
    return r[2] * r[3];
  };
  // Largest first (NaN totally ordered), equal areas in list order: a plain
  // sort with the index as tie-break needs no buffer.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto c = std::strong_order(area(a), area(b));
    return c != 0 ? c > 0 : a < b;
  });
  // Smaller frames are painted over larger ones, and `out` keeps this order, so the last record
  // containing a point belongs to the topmost frame there.
  for (const std::size_t i : order) {
    const Frame& f = frames[i];
    const Float4 g = displaced_frame_rect(f, s.drag, s.snap_to_grid);
    const Rect r{t.to_screen(g[0], g[1]), t.to_screen(g[0] + g[2], g[1] + g[3])};
    const Color32 fill = Color32::from_unmultiplied(linear_to_srgb_byte(f.color[0]), linear_to_srgb_byte(f.color[1]),
                                                    linear_to_srgb_byte(f.color[2]), unit_to_byte(f.color[3]));
    const bool selected = canvas_drawing_detail::is_selected(s, AnnotationRef::Kind::Frame, f.id);
    painter.rect(r, tk::CornerRadius{}, fill,
                 selected ? tk::Stroke{2.f, s.accent} : tk::Stroke{1.f, Color32::black_alpha(180)});
    // The title area stays Rect::nothing() unless a title is drawn below, where it becomes the
    // rectangle the text took up. The handle is the 12 x 12 point corner at the lower right, the
    // same size at any zoom.
    FrameHitArea hit{r, Rect::nothing(), {{r.max.x - 12.f, r.max.y - 12.f}, r.max}, f.id};
    if (f.title_visible) {
      const tk::FontId font{std::clamp(24.f * t.zoom, 8.f, 64.f), tk::FontFamily::Proportional};
      hit.title = painter.text({r.min.x, r.min.y - t.zoom}, tk::Align2{tk::Align::Min, tk::Align::Max}, f.title, font,
                               s.strong_text);
    }
    if (!f.description.empty()) {
      const float inset = 6.f * t.zoom;
      const Rect inner{{r.min.x + inset, r.min.y + inset}, {r.max.x - inset, r.max.y - inset}};
      // The inset can use up the whole width: a frame 10 units wide at zoom 1 leaves 10 - 12 = -2,
      // so the wrap width is held at 1.
      const auto galley = painter.layout(f.description,
                                         tk::FontId{std::clamp(14.f * t.zoom, 6.f, 36.f), tk::FontFamily::Proportional},
                                         s.text, std::max(inner.width(), 1.f));
      painter.with_clip_rect(inner).galley(inner.min, galley);
    }
    painter.line_segment({r.max.x - 12.f, r.max.y}, {r.max.x, r.max.y - 12.f}, tk::Stroke{1.f, s.weak_text});
    out.push_back(hit);
  }
}

void draw_canvas_comments(const AnnotationDrawState& s, tk::Ui& ui, std::span<const Comment> comments,
                          const CanvasTransform& t, std::vector<AnnotationHitTarget>& out) {
  out.clear();
  const tk::Painter painter = ui.painter().with_clip_rect(s.canvas_rect);
  const tk::FontId font{std::clamp(14.f * t.zoom, 6.f, 36.f), tk::FontFamily::Proportional};
  for (const Comment& c : comments) {
    const Float2 p = displaced_comment_pos(c, s.drag, s.snap_to_grid);
    const Vec2 at = t.to_screen(p[0], p[1]);
    const bool selected = canvas_drawing_detail::is_selected(s, AnnotationRef::Kind::Comment, c.id);
    // The wrap width follows the zoom without limit while the font stops at 6 and 36 points. Below
    // a zoom of about 0.43 the text therefore wraps into more rows.
    const auto galley = painter.layout(c.text, font, selected ? s.accent : s.text, c.size[0] * t.zoom);
    painter.galley(at, galley);
    // Based on the laid-out text instead of the stored size; the minimum keeps an empty comment
    // clickable.
    out.push_back({c.id, Rect::from_min_size(at, {std::max(galley->size.x, 24.f), std::max(galley->size.y, 16.f)})});
  }
}

void draw_canvas_pins(const AnnotationDrawState& s, tk::Ui& ui, std::span<const Pin> pins, const CanvasTransform& t,
                      std::vector<AnnotationHitTarget>& out) {
  out.clear();
  const tk::Painter painter = ui.painter().with_clip_rect(s.canvas_rect);
  for (const Pin& pin : pins) {
    const Float2 p = displaced_pin_pos(pin, s.drag, s.snap_to_grid);
    const Vec2 at = t.to_screen(p[0], p[1]);
    // The anchor is the glyph's bottom centre, so its lower edge sits on the pin's point.
    const Rect icon = painter.text(at, tk::Align2{tk::Align::Center, tk::Align::Max}, "\xEE\x8C\x96",
                                   tk::FontId{18.f, tk::FontFamily::Proportional}, s.accent);
    const Rect name = painter.text({at.x + 10.f, at.y - 10.f}, tk::Align2::left_center(), pin.name,
                                   tk::FontId{11.f, tk::FontFamily::Proportional}, s.text);
    const Rect u = icon.union_with(name);
    // Glyph and name share one hit rectangle with a 3 point margin, and the selection outline
    // traces exactly that area.
    const Rect hit{{u.min.x - 3.f, u.min.y - 3.f}, {u.max.x + 3.f, u.max.y + 3.f}};
    if (canvas_drawing_detail::is_selected(s, AnnotationRef::Kind::Pin, pin.id))
      painter.rect_stroke(hit, tk::CornerRadius::same(2.f), tk::Stroke{1.f, s.accent});
    out.push_back({pin.id, hit});
  }
}

}  // namespace olv::gui
