#pragma once
// Shapes to triangles. Every edge gets an anti-aliasing fringe one physical
// pixel wide (colour fading to transparent), so the renderer needs no
// multisampling. Output meshes are batched by clip rectangle and texture, in
// painting order; positions stay in points.
#include <span>
#include <vector>

#include "vrell-libs/toolkit/paint/shapes.hpp"

namespace vrell::tk {

struct ClippedPrimitive {
  Rect clip;
  Mesh mesh;
};

struct TessellationOptions {
  // Anti-aliasing fringes; off gives hard edges.
  bool feathering = true;
  // Drop shapes entirely outside their clip rectangle.
  bool cull = true;
};

// Working memory of the tessellator, kept between frames.
struct TessellationScratch {
  std::vector<Vec2> normals, points, path;
};

// Shapes to meshes into `out`, reusing its primitives and meshes (and
// `scratch`), so that a steady frame allocates nothing.
void tessellate_into(std::span<const ClippedShape> shapes, float pixels_per_point, std::vector<ClippedPrimitive>& out,
                     TessellationScratch& scratch, TessellationOptions options = {});

// The outline of a rounded rectangle, clockwise on screen from the left end
// of the north-west corner; radii are limited to half the shorter side.
void rounded_rect_points(Rect rect, CornerRadius radius, float pixels_per_point, std::vector<Vec2>& out);

}  // namespace vrell::tk
