#pragma once
// The built-in preview shapes, built procedurally in model space (+Y up,
// triangles counter-clockwise seen from outside, angles in radians), each
// with normals, uvs, tangents and one submesh per material.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geom/mesh.hpp"
#include "geom/vec.hpp"

namespace olv {

// Maps a local coordinate (a, b) in 0..1 to (offset_u + a size_u,
// offset_v + b size_v).
struct UvRect {
  float offset_u = 0, offset_v = 0, size_u = 1, size_v = 1;
  Vec2 map(float a, float b) const noexcept { return {offset_u + a * size_u, offset_v + b * size_v}; }
};

// A growing raw mesh; the shape builders only append to it.
struct MeshBuilder {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<std::uint32_t> indices;

  // Appends a vertex (its normal made unit, or (0, 1, 0)) and returns its index.
  std::uint32_t push_vertex(Vec3 position, Vec3 normal, Vec2 uv);
  std::uint32_t vertex_count() const noexcept { return static_cast<std::uint32_t>(positions.size()); }

  // The mesh of one submesh and material `name`, with tangents.
  static TriangleMesh finish(MeshBuilder builder, std::string name);
};

// A box with edges rounded to `radius` (limited to 0.95 of the smallest
// half extent; 0 or less gives sharp edges). The six faces share no
// vertices and take one cell each of a 3 x 2 uv atlas inside `uv`.
void add_rounded_box(MeshBuilder& builder, Vec3 centre, Vec3 half_extents, UvRect uv, float radius);
// A unit sphere of 64 rings and 128 segments; the u seam lies on +Z.
void add_uv_sphere(MeshBuilder& builder, Vec3 centre);
// The surface swept by a profile of (r, y) points about +Y; at least two
// points and one segment.
void add_lathe(MeshBuilder& builder, std::span<const Vec2> profile, std::uint32_t segments, UvRect uv);
// A flat disc in the XZ plane facing +Y or -Y; at least one segment.
void add_disc(MeshBuilder& builder, Vec3 centre, bool facing_up, std::uint32_t segments, UvRect uv, float radius);

TriangleMesh build_plane(std::uint32_t subdivisions, float size);
TriangleMesh build_torus(std::uint32_t major_segments, std::uint32_t minor_segments, float major_radius,
                         float minor_radius);
TriangleMesh build_cube(float size);
TriangleMesh build_cylinder(std::uint32_t segments, float radius, float height);
TriangleMesh build_crate();
TriangleMesh build_material_ball();
TriangleMesh build_udim_plane();

// The shape of a 3D view scene id (compared exactly), or none.
std::optional<TriangleMesh> preview_primitive(std::string_view scene_id);

}  // namespace olv
