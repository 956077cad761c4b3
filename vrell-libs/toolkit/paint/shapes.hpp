#pragma once
// What the painter records: shapes in points with premultiplied colours, each
// with the clip rectangle it was painted under. The tessellator turns them
// into triangle meshes for the renderer; tests read them directly.
#include <array>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "vrell-libs/toolkit/core/geometry.hpp"
#include "vrell-libs/toolkit/paint/color.hpp"
#include "vrell-libs/toolkit/paint/text.hpp"

namespace vrell::tk {

struct Stroke {
  float width = 0.f;
  Color32 color;
  bool is_empty() const { return !(width > 0.f) || color.is_transparent(); }
  constexpr bool operator==(const Stroke&) const = default;
};

// Where a rectangle's outline lies relative to its edge.
enum class StrokeKind : std::uint8_t { Inside, Middle, Outside };

// Per-corner radii: north-west, north-east, south-west, south-east.
struct CornerRadius {
  float nw = 0.f, ne = 0.f, sw = 0.f, se = 0.f;
  static constexpr CornerRadius same(float r) { return {r, r, r, r}; }
  constexpr bool is_zero() const { return nw == 0.f && ne == 0.f && sw == 0.f && se == 0.f; }
  constexpr bool operator==(const CornerRadius&) const = default;
};

struct Vertex {
  Vec2 pos;
  Vec2 uv;
  Color32 color;
};

// Triangles sampling one texture; indices into `vertices`, three a triangle.
struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  TextureId texture;
  bool is_empty() const { return indices.empty(); }
};

struct RectShape {
  Rect rect;
  CornerRadius radius;
  Color32 fill;
  Stroke stroke;
  StrokeKind stroke_kind = StrokeKind::Inside;
  // Soft edge of this width (shadows): full colour inside the rectangle
  // itself, fading to nothing at the rectangle grown by blur.
  float blur = 0.f;
  // An image: the texture and the part of it mapped onto the rectangle;
  // `fill` tints it. The default samples the atlas's white texel.
  TextureId texture;
  Rect uv{{0.f, 0.f}, {0.f, 0.f}};
};

struct CircleShape {
  Vec2 center;
  float radius = 0.f;
  Color32 fill;
  Stroke stroke;
};

struct LineShape {
  Vec2 a, b;
  Stroke stroke;
};

// A polyline, or a polygon when closed; a fill needs a convex polygon.
struct PathShape {
  std::vector<Vec2> points;
  bool closed = false;
  Color32 fill;
  Stroke stroke;
};

struct CubicBezierShape {
  std::array<Vec2, 4> points;
  bool closed = false;
  Color32 fill;
  Stroke stroke;
};

struct TextShape {
  // Top-left corner of the galley.
  Vec2 pos;
  std::shared_ptr<const Galley> galley;
  // When not transparent, replaces the colour the galley was laid out with.
  Color32 override_color;
  TextureId atlas;
};

struct MeshShape {
  std::shared_ptr<const Mesh> mesh;
};

using Shape = std::variant<RectShape, CircleShape, LineShape, PathShape, CubicBezierShape, TextShape, MeshShape>;

struct ClippedShape {
  Rect clip;
  Shape shape;
};

// The area a shape may paint (strokes and soft edges included).
Rect visual_bounds(const Shape& shape);

// Whether two shapes paint the same picture (given the same textures): the
// same shape with the same clip. Texts compare by their laid-out job,
// meshes by identity.
bool same_shape(const ClippedShape& a, const ClippedShape& b);

// A drop shadow under a rectangle.
struct Shadow {
  Vec2 offset;
  float blur = 0.f;
  float spread = 0.f;
  Color32 color;
  constexpr bool operator==(const Shadow&) const = default;
  // The shadow of `rect` with corner radius `radius`.
  RectShape as_shape(Rect rect, CornerRadius radius) const;
};

// Points of a cubic Bézier curve, `segments` + 1 of them from its start to
// its end.
std::vector<Vec2> flatten_cubic(const std::array<Vec2, 4>& p, int segments);

}  // namespace vrell::tk
