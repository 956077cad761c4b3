/*
 * Geometry and comparison for recorded shapes: how far a shape reaches, the rectangle that stands
 * for a shadow, points along a curve, and whether two shapes match. Bounds and comparison go
 * through `std::visit`, with a branch or overload for each shape type. The bounds mirror the
 * stroke and blur geometry of the tessellator, without its anti-aliasing fringe, so the two have
 * to change together.
 */
#include "vrell-libs/toolkit/paint/shapes.hpp"

#include <cmath>

namespace vrell::tk {
namespace {

// Starts from the empty rectangle and takes in each point as a zero-size one; no points leave it
// empty.
Rect points_bounds(const Vec2* p, std::size_t n) {
  Rect r = Rect::nothing();
  for (std::size_t i = 0; i < n; ++i) r = r.union_with({p[i], p[i]});
  return r;
}

float stroke_reach(const Stroke& s) { return s.is_empty() ? 0.f : s.width * 0.5f; }

}  // namespace

Rect visual_bounds(const Shape& shape) {
  return std::visit(
      [](const auto& s) -> Rect {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, RectShape>) {
          // The blur fades outward by its full width, and only the part of an outline beyond the
          // edge counts: blur 8 with an outside stroke of 2 grows the rectangle by 10, with an
          // inside one by 8.
          float grow = s.blur;
          if (!s.stroke.is_empty())
            grow += s.stroke_kind == StrokeKind::Outside ? s.stroke.width
                    : s.stroke_kind == StrokeKind::Middle ? s.stroke.width * 0.5f
                                                          : 0.f;
          return s.rect.expand(grow);
        } else if constexpr (std::is_same_v<T, CircleShape>) {
          return Rect::from_center_size(s.center, {2.f * s.radius, 2.f * s.radius}).expand(stroke_reach(s.stroke));
        } else if constexpr (std::is_same_v<T, LineShape>) {
          return Rect::from_two_points(s.a, s.b).expand(stroke_reach(s.stroke));
        } else if constexpr (std::is_same_v<T, PathShape>) {
          // Miter joins can reach further than half the width.
          return points_bounds(s.points.data(), s.points.size()).expand(stroke_reach(s.stroke) * 2.f);
        } else if constexpr (std::is_same_v<T, CubicBezierShape>) {
          // A cubic Bézier stays inside the hull of its control points, so their bounds hold the
          // curve, though often loosely.
          return points_bounds(s.points.data(), 4).expand(stroke_reach(s.stroke) * 2.f);
        } else if constexpr (std::is_same_v<T, TextShape>) {
          if (!s.galley) return Rect::nothing();
          return Rect::from_min_size(s.pos, s.galley->size);
        } else {
          if (!s.mesh) return Rect::nothing();
          Rect r = Rect::nothing();
          for (const Vertex& v : s.mesh->vertices) r = r.union_with({v.pos, v.pos});
          return r;
        }
      },
      shape);
}

RectShape Shadow::as_shape(Rect rect, CornerRadius radius) const {
  RectShape s;
  // Moves first, then grows on all sides; the radii grow by the same amount to keep the corners
  // concentric, so radius 6 with spread 4 becomes 10.
  s.rect = rect.translate(offset).expand(spread);
  const float grow = spread;
  s.radius = {radius.nw + grow, radius.ne + grow, radius.sw + grow, radius.se + grow};
  s.fill = color;
  s.blur = blur;
  return s;
}

std::vector<Vec2> flatten_cubic(const std::array<Vec2, 4>& p, int segments) {
  if (segments < 1) segments = 1;
  std::vector<Vec2> out;
  out.reserve(static_cast<std::size_t>(segments) + 1);
  for (int i = 0; i <= segments; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(segments);
    const float u = 1.f - t;
    const float b0 = u * u * u, b1 = 3.f * u * u * t, b2 = 3.f * u * t * t, b3 = t * t * t;
    out.push_back(p[0] * b0 + p[1] * b1 + p[2] * b2 + p[3] * b3);
  }
  // The list has at least two points, as `segments` is at least 1, and the end is set exactly
  // rather than left to rounding.
  out.back() = p[3];
  return out;
}

namespace {

// The pointer test settles a shared galley cheaply; otherwise the inputs of the layout and its
// size are compared, not the glyphs.
bool same_galley(const std::shared_ptr<const Galley>& a, const std::shared_ptr<const Galley>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  const LayoutJob &x = a->job, &y = b->job;
  return x.text == y.text && x.font == y.font && x.color == y.color && x.elide == y.elide &&
         (x.wrap_width == y.wrap_width || (std::isinf(x.wrap_width) && std::isinf(y.wrap_width))) && a->size == b->size;
}

struct SameShape {
  bool operator()(const RectShape& a, const RectShape& b) const {
    return a.rect == b.rect && a.radius == b.radius && a.fill == b.fill && a.stroke == b.stroke &&
           a.stroke_kind == b.stroke_kind && a.blur == b.blur && a.texture == b.texture && a.uv == b.uv;
  }
  bool operator()(const CircleShape& a, const CircleShape& b) const {
    return a.center == b.center && a.radius == b.radius && a.fill == b.fill && a.stroke == b.stroke;
  }
  bool operator()(const LineShape& a, const LineShape& b) const {
    return a.a == b.a && a.b == b.b && a.stroke == b.stroke;
  }
  bool operator()(const PathShape& a, const PathShape& b) const {
    return a.points == b.points && a.closed == b.closed && a.fill == b.fill && a.stroke == b.stroke;
  }
  bool operator()(const CubicBezierShape& a, const CubicBezierShape& b) const {
    return a.points == b.points && a.closed == b.closed && a.fill == b.fill && a.stroke == b.stroke;
  }
  bool operator()(const TextShape& a, const TextShape& b) const {
    return a.pos == b.pos && a.override_color == b.override_color && a.atlas == b.atlas && same_galley(a.galley, b.galley);
  }
  bool operator()(const MeshShape& a, const MeshShape& b) const { return a.mesh == b.mesh; }
  // `std::visit` needs a call for each pair of types; the exact overloads above win for equal
  // types, and mixed pairs land here.
  template <class A, class B>
  bool operator()(const A&, const B&) const {
    return false;
  }
};

}  // namespace

bool same_shape(const ClippedShape& a, const ClippedShape& b) {
  return a.clip == b.clip && a.shape.index() == b.shape.index() && std::visit(SameShape{}, a.shape, b.shape);
}

}  // namespace vrell::tk
