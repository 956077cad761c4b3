#pragma once
// The in-memory triangle mesh: vertex attribute lists, 32-bit indices (three
// per triangle), submeshes drawing index ranges with one material each, and
// the operations every mesh source shares (validation, normals, tangents,
// fitting, bounds, appending, midpoint subdivision). A mesh is a plain
// value: copies are deep.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "geom/vec.hpp"

namespace olv {

struct Submesh {
  std::string name;
  std::size_t material = 0;  // position in TriangleMesh::materials
  std::uint32_t start = 0;   // first entry of TriangleMesh::indices
  std::uint32_t count = 0;   // number of entries of TriangleMesh::indices
  friend bool operator==(const Submesh&, const Submesh&) = default;
};

// The largest triangle count a mesh may have.
inline constexpr std::uint32_t kMaxMeshTriangles = 20'000'000;

struct TriangleMesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;   // unit length once computed
  std::vector<Vec4> tangents;  // xyz unit, w the handedness (+1 or -1)
  std::vector<Vec2> uvs;
  std::vector<Vec4> colors;    // empty: the mesh has no vertex colours
  std::vector<std::uint32_t> indices;
  std::vector<Submesh> submeshes;
  std::vector<std::string> materials;

  std::size_t vertex_count() const noexcept { return positions.size(); }
  std::size_t triangle_count() const noexcept { return indices.size() / 3; }

  // A mesh of one submesh and one material, both called `name`. Normals are
  // computed when none (or not one per vertex) are given; tangents always.
  static std::expected<TriangleMesh, std::string> from_parts(std::vector<Vec3> positions,
                                                             std::optional<std::vector<Vec3>> normals,
                                                             std::vector<Vec2> uvs,
                                                             std::vector<std::uint32_t> indices,
                                                             std::string name);

  // The first broken invariant, as a message.
  std::expected<void, std::string> validate() const;

  // Appends `other`: its indices shift by this mesh's vertex count, its
  // submeshes by this mesh's index and material counts. When either mesh has
  // colours, the vertices that have none become white.
  void append(const TriangleMesh& other);

  friend bool operator==(const TriangleMesh&, const TriangleMesh&) = default;
};

// Area-weighted vertex normals; a vertex whose sum cannot be normalised
// gets (0, 1, 0). Triangles naming a missing vertex are skipped.
void compute_vertex_normals(TriangleMesh& mesh);

// Per-vertex tangents with handedness. Normals and uvs that do not match the
// vertex count are replaced first (computed normals, zero uvs).
void generate_tangents(TriangleMesh& mesh);

// Moves and uniformly scales the positions so that the bounding box is
// centred on the origin with half its diagonal equal to `target`.
void fit_mesh_to_unit(std::vector<Vec3>& positions, float target);

struct Bounds3 {
  Vec3 min, max;
};
// Componentwise minimum and maximum; (0, 0, 0) twice for no positions.
Bounds3 mesh_bounds(const std::vector<Vec3>& positions);

// One level of 1-to-4 midpoint subdivision; edges shared by two triangles
// share their midpoint vertex.
TriangleMesh subdivide_mesh(const TriangleMesh& mesh);

}  // namespace olv
