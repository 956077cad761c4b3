/*
 * Turns drawing calls into shape values and hands them to the context, tagged with the painter's
 * layer and its clip. The painting helpers fill in a shape and end in `add`, so shapes reach the
 * layer in call order, while `reserve` and `set` go to the context directly. No triangles are made
 * at this stage.
 */
#include "vrell-libs/toolkit/paint/painter.hpp"

#include "vrell-libs/toolkit/core/context.hpp"

namespace vrell::tk {

// The clip is copied into the shape here, so a later `set_clip_rect` leaves shapes already added
// as they are.
void Painter::add(Shape shape) const { ctx_->add_shape(layer_, ClippedShape{clip_, std::move(shape)}); }
std::size_t Painter::reserve() const { return ctx_->reserve_shape(layer_); }
// The clip stored is the one in force now, not the one in force when the place was reserved.
void Painter::set(std::size_t index, Shape shape) const {
  ctx_->set_shape(layer_, index, ClippedShape{clip_, std::move(shape)});
}

void Painter::rect(Rect r, CornerRadius radius, Color32 fill, Stroke stroke, StrokeKind kind) const {
  RectShape s;
  s.rect = r;
  s.radius = radius;
  s.fill = fill;
  s.stroke = stroke;
  s.stroke_kind = kind;
  add(s);
}

void Painter::rect_filled(Rect r, CornerRadius radius, Color32 fill) const { rect(r, radius, fill, {}); }

void Painter::rect_stroke(Rect r, CornerRadius radius, Stroke stroke, StrokeKind kind) const {
  rect(r, radius, {}, stroke, kind);
}

void Painter::circle(Vec2 center, float radius, Color32 fill, Stroke stroke) const {
  add(CircleShape{center, radius, fill, stroke});
}

void Painter::line_segment(Vec2 a, Vec2 b, Stroke stroke) const { add(LineShape{a, b, stroke}); }

void Painter::line(std::vector<Vec2> points, Stroke stroke) const {
  add(PathShape{std::move(points), false, {}, stroke});
}

void Painter::convex_polygon(std::vector<Vec2> points, Color32 fill, Stroke stroke) const {
  add(PathShape{std::move(points), true, fill, stroke});
}

void Painter::triangle(Vec2 a, Vec2 b, Vec2 c, Color32 fill) const {
  std::vector<Vec2> points = ctx_->path_points();
  points.assign({a, b, c});
  convex_polygon(std::move(points), fill, {});
}

void Painter::cubic_bezier(std::array<Vec2, 4> points, Stroke stroke) const {
  add(CubicBezierShape{points, false, {}, stroke});
}

// The tint travels as the fill, so a transparent tint paints nothing.
void Painter::image(TextureId texture, Rect r, Rect uv, Color32 tint) const {
  RectShape s;
  s.rect = r;
  s.fill = tint;
  s.texture = texture;
  s.uv = uv;
  add(s);
}

void Painter::shadow(Rect r, CornerRadius radius, const Shadow& sh) const {
  if (sh.color.is_transparent()) return;
  add(sh.as_shape(r, radius));
}

std::shared_ptr<const Galley> Painter::layout(std::string_view text, FontId font, Color32 color, float wrap_width) const {
  return ctx_->layout(text, font, color, wrap_width);
}

Rect Painter::text(Vec2 anchor, Align2 align, std::string_view text, FontId font, Color32 color) const {
  // Laid out in white and painted in `color`: a label that changes colour
  // (hovered, pressed) keeps its cached galley.
  const bool tinted = !color.is_transparent();
  // A transparent `color` is laid out as it is and gets no override, so no glyphs are painted, yet
  // the returned rectangle still has the text's size.
  auto g = layout(text, font, tinted ? Color32::white() : color);
  const Rect r = align.anchor_size(anchor, g->size);
  // `r` is worked out above because this line moves the galley away.
  galley(r.min, std::move(g), tinted ? color : Color32{});
  return r;
}

void Painter::galley(Vec2 pos, std::shared_ptr<const Galley> galley, Color32 override_color) const {
  if (!galley) return;
  add(TextShape{pos, std::move(galley), override_color, ctx_->fonts().atlas()});
}

}  // namespace vrell::tk
