#pragma once
// The Wavefront OBJ line reader of the mesh loader: positions, texture
// coordinates, normals and faces (triangulated, points and lines kept as
// degenerate triangles), one vertex per distinct reference triple within
// each object. Materials, smoothing groups and free-form geometry are not
// read.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "geom/vec.hpp"

namespace olv {

// The most vertices, triangle indices and OBJ element lines a mesh file may
// hold.
inline constexpr std::size_t kMeshFileMaxVertices = 12'000'000;
inline constexpr std::size_t kMeshFileMaxIndices = 12'000'000;

struct ObjObject {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;    // one per vertex, or empty when some vertex has none
  std::vector<Vec2> texcoords;  // one per vertex ((0, 0) where a face gave none), or empty when no face gave any
  std::vector<std::uint32_t> indices;  // three per triangle
};

// Counts "v", "vt" and "vn" lines and face and line corners without
// parsing; false when any count exceeds kMeshFileMaxVertices.
bool obj_within_limits(std::string_view bytes);

// The objects of an OBJ file in file order, or the reader's error text
// (such as "face vertex index out of bounds").
std::expected<std::vector<ObjObject>, std::string> read_obj(std::string_view bytes);

}  // namespace olv
