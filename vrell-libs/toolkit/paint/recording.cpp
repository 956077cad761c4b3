/*
 * Flattens each clipped shape into one `PaintRecord`, in painting order, by visiting the variant
 * and copying the fields that kind of shape has; the others keep their defaults.
 */
#include "vrell-libs/toolkit/paint/recording.hpp"

namespace vrell::tk {

PaintRecord record_of(const ClippedShape& cs) {
  PaintRecord r;
  r.clip = cs.clip;
  // The painted bounds serve every kind except rectangles, which replace them below with their own
  // edge, without blur or outline.
  r.rect = visual_bounds(cs.shape);
  std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, RectShape>) {
          // Blur is tested first, so a blurred rectangle with a texture counts as a shadow.
          r.kind = s.blur > 0.f ? PaintKind::Shadow : s.texture.value != 0 ? PaintKind::Image : PaintKind::Rect;
          r.rect = s.rect;
          r.fill = s.fill;
          r.stroke = s.stroke;
          r.radius = s.radius;
        } else if constexpr (std::is_same_v<T, CircleShape>) {
          r.kind = PaintKind::Circle;
          r.fill = s.fill;
          r.stroke = s.stroke;
        } else if constexpr (std::is_same_v<T, LineShape>) {
          r.kind = PaintKind::Line;
          r.stroke = s.stroke;
        } else if constexpr (std::is_same_v<T, PathShape>) {
          r.kind = PaintKind::Path;
          r.fill = s.fill;
          r.stroke = s.stroke;
        } else if constexpr (std::is_same_v<T, CubicBezierShape>) {
          r.kind = PaintKind::Bezier;
          r.fill = s.fill;
          r.stroke = s.stroke;
        } else if constexpr (std::is_same_v<T, TextShape>) {
          r.kind = PaintKind::Text;
          // Without a galley the text stays empty and the fill default; otherwise the colour is
          // chosen as the tessellator chooses it.
          if (s.galley) {
            r.text = s.galley->job.text;
            r.fill = s.override_color.is_transparent() ? s.galley->job.color : s.override_color;
          }
        } else {
          r.kind = PaintKind::Mesh;
        }
      },
      cs.shape);
  return r;
}

std::vector<PaintRecord> record_shapes(const std::vector<ClippedShape>& shapes) {
  std::vector<PaintRecord> out;
  out.reserve(shapes.size());
  for (const ClippedShape& s : shapes) out.push_back(record_of(s));
  return out;
}

}  // namespace vrell::tk
