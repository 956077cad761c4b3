#pragma once
// The painter: adds shapes to one layer of the current frame under a clip
// rectangle. Cheap to copy; a copy with a smaller clip or another layer
// paints into the same frame.
#include <string_view>

#include "vrell-libs/toolkit/core/layers.hpp"
#include "vrell-libs/toolkit/paint/shapes.hpp"

namespace vrell::tk {

class Context;

class Painter {
 public:
  Painter(Context& ctx, LayerId layer, Rect clip = Rect::everything()) : ctx_(&ctx), layer_(layer), clip_(clip) {}

  Context& ctx() const { return *ctx_; }
  LayerId layer() const { return layer_; }
  Rect clip_rect() const { return clip_; }
  // A painter whose clip is this one's narrowed to `rect`.
  Painter with_clip_rect(Rect rect) const { return Painter(*ctx_, layer_, clip_.intersect(rect)); }
  Painter with_layer(LayerId layer) const { return Painter(*ctx_, layer, clip_); }
  void set_clip_rect(Rect rect) { clip_ = rect; }

  void add(Shape shape) const;
  // A place for a shape painted under the ones added after it, filled in
  // later in the frame by `set` (see `Context::reserve_shape`).
  std::size_t reserve() const;
  void set(std::size_t index, Shape shape) const;

  void rect(Rect r, CornerRadius radius, Color32 fill, Stroke stroke, StrokeKind kind = StrokeKind::Inside) const;
  void rect_filled(Rect r, CornerRadius radius, Color32 fill) const;
  void rect_stroke(Rect r, CornerRadius radius, Stroke stroke, StrokeKind kind = StrokeKind::Inside) const;
  void circle(Vec2 center, float radius, Color32 fill, Stroke stroke) const;
  void circle_filled(Vec2 center, float radius, Color32 fill) const { circle(center, radius, fill, {}); }
  void circle_stroke(Vec2 center, float radius, Stroke stroke) const { circle(center, radius, {}, stroke); }
  void line_segment(Vec2 a, Vec2 b, Stroke stroke) const;
  void line(std::vector<Vec2> points, Stroke stroke) const;
  // A filled convex polygon with an outline.
  void convex_polygon(std::vector<Vec2> points, Color32 fill, Stroke stroke) const;
  void triangle(Vec2 a, Vec2 b, Vec2 c, Color32 fill) const;
  void cubic_bezier(std::array<Vec2, 4> points, Stroke stroke) const;
  // A texture mapped onto `r` through `uv`, tinted (premultiplied) by `tint`.
  void image(TextureId texture, Rect r, Rect uv, Color32 tint) const;
  void shadow(Rect r, CornerRadius radius, const Shadow& shadow) const;

  // Lays out one row of text and paints it aligned at `anchor`; returns the
  // painted rectangle.
  Rect text(Vec2 anchor, Align2 align, std::string_view text, FontId font, Color32 color) const;
  // Paints an already laid-out galley with its top-left corner at `pos`.
  void galley(Vec2 pos, std::shared_ptr<const Galley> galley, Color32 override_color = {}) const;
  std::shared_ptr<const Galley> layout(std::string_view text, FontId font, Color32 color,
                                       float wrap_width = std::numeric_limits<float>::infinity()) const;

 private:
  Context* ctx_;
  LayerId layer_;
  Rect clip_;
};

}  // namespace vrell::tk
