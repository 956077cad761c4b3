#pragma once
// A mesh readied for the preview renderer's ray casts, the built-in preview
// shapes, and the relief mesh displaced by a height map.
#include <cstdint>
#include <memory>
#include <string_view>

#include "geom/bvh.hpp"
#include "geom/mesh.hpp"
#include "geom/vec.hpp"
#include "image/image.hpp"

namespace olv {

// Immutable once built; copies share the mesh and the hierarchy.
struct PreviewMesh {
  std::shared_ptr<const TriangleMesh> mesh;  // one normal and tangent per position
  std::shared_ptr<const Bvh> bvh;
  float radius = 0.001f;  // half the bounding box diagonal, at least 0.001
  Vec3 centre;            // centre of the bounding box
};

struct DisplacementSettings {
  std::uint64_t max_triangles = 500000;  // subdivision budget
  float scale = 0;                       // world units per height difference of 1
  float level = 0;                       // height that stays in place (0..1)
  float tiling = 1;                      // texture coordinate factor for the height map
  bool recompute_normals = false;        // rebuild normals from the displaced surface
};

// Completes normals and tangents that do not match the positions, builds
// the hierarchy and measures the bounds.
PreviewMesh prepare_preview_mesh(TriangleMesh mesh);

// The built-in shape of a scene id; an unknown id gives the rounded box.
// The sphere's u is doubled so the material repeats twice around it.
PreviewMesh preview_mesh_for_shape(std::string_view scene_id);

// A subdivided copy of `source` moved along its (welded) normals by the
// height map; `source` is unchanged.
PreviewMesh build_displaced_preview_mesh(const TriangleMesh& source, const Image& height_map,
                                         const DisplacementSettings& settings);

}  // namespace olv
