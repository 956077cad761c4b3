#pragma once
// The per-corner tangent-space generator: the published method of averaging
// per-triangle texture-space derivatives over the triangles around each
// vertex that agree in orientation, weighted by the corner angle. Corners
// with equal position, normal and uv are one vertex for the averaging.
#include <cstdint>
#include <span>
#include <vector>

#include "geom/vec.hpp"

namespace olv {

struct CornerTangent {
  Vec3 tangent;
  bool orientation_preserved = false;  // uv winding agrees with the triangle's
};

// Corner k of triangle t is the vertex `indices[3 t + k]` (a trailing
// incomplete triple is ignored); a corner naming no vertex reads as zeros.
// `normals` and `uvs` have one entry per position. Returns one entry per
// corner.
std::vector<CornerTangent> tangent_space_corners(std::span<const Vec3> positions, std::span<const Vec3> normals,
                                                 std::span<const Vec2> uvs, std::span<const std::uint32_t> indices);

}  // namespace olv
