#pragma once
// Bounding-volume hierarchy over a mesh's triangles for the preview
// renderer's ray casts: binned surface-area splits, leaves of at most four
// triangles (unless a node cannot be split), triangles stored by value in
// leaf order. A finished Bvh is immutable and safe to query from many
// threads at once.
#include <cstdint>
#include <vector>

#include "geom/mesh.hpp"
#include "geom/vec.hpp"

namespace olv {

struct BvhNode {
  Vec3 min, max;
  std::uint32_t first = 0;  // leaf: first triangle; interior: left child (right is first + 1)
  std::uint32_t count = 0;  // triangles of a leaf; 0 for an interior node
};

struct BvhTriangle {
  Vec3 c0, c1, c2;
};

struct Bvh {
  std::vector<BvhNode> nodes;  // root at 0
  std::vector<BvhTriangle> triangles;
  std::vector<std::uint32_t> triangle_ids;  // mesh triangle number of each entry of `triangles`
};

struct RayHit {
  bool hit = false;
  float t = 0;  // distance in units of the direction's length
  std::uint32_t triangle = 0;
  float u = 0, v = 0;  // hit point = (1 - u - v) c0 + u c1 + v c2
};

// Builds over the complete index triples of `mesh` (a missing vertex reads
// as the origin). Large nodes are split on all cores; the result is the same
// on any thread count.
Bvh build_bvh(const TriangleMesh& mesh);

// Decides whether an intersection with a triangle counts.
using BvhFilter = bool (*)(const void* context, std::uint32_t triangle);
bool accept_every_triangle(const void* context, std::uint32_t triangle);

// The nearest accepted intersection closer than `tmax`, or in any-hit mode
// the first accepted one found. Allocates nothing unless the traversal
// stack outgrows its 64 inline entries.
RayHit bvh_closest_hit(const Bvh& bvh, Vec3 origin, Vec3 direction, bool any_hit, const void* context, float tmax,
                       BvhFilter filter);

}  // namespace olv
