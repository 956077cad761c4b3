/*
 * Checks how a triangle mesh is made ready for the preview: bounds, normals and tangents, the
 * shapes chosen by id, and displacement by a height map. The helpers build small boxes and flat
 * images whose results can be worked out by hand. The displacement tests set max_triangles to 0
 * where they compare vertices by index, since without subdivision the output keeps the input
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geom/primitives.hpp"
#include "render/preview_mesh.hpp"

namespace olv {
namespace preview_mesh_test {

// A cube of side 1 around the origin: 12 triangles, four vertices per face.
TriangleMesh twelve_triangle_cube() {
  TriangleMesh m;
  const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a)
    for (float side : {-1.0f, 1.0f}) {
      // Taking u and v in cyclic order makes u x v point along the positive axis. The side at -1
      // therefore needs the reversed winding below, so that its triangles also face outward.
      const Vec3 n = axes[a] * side, u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
      const auto base = static_cast<std::uint32_t>(m.positions.size());
      const Vec3 corners[4] = {n - u - v, n + u - v, n + u + v, n - u + v};
      const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int k = 0; k < 4; ++k) {
        // The corners lie at ±1, and halving gives side 1. Each cube corner is stored three times,
        // once per face, with three different normals.
        m.positions.push_back(corners[k] * 0.5f);
        m.normals.push_back(n);
        m.uvs.push_back(uvs[k]);
      }
      if (side > 0)
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
      else
        m.indices.insert(m.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
  return m;
}

// Scales first and then moves, so centre is not scaled. Only positions change; the face normals
// stay right because the scaling is along the axes.
TriangleMesh box_mesh(Vec3 centre, Vec3 size) {
  TriangleMesh m = build_cube(1.0f);
  for (Vec3& p : m.positions) p = Vec3{p.x * size.x, p.y * size.y, p.z * size.z} + centre;
  return m;
}

Image grey_image(std::uint32_t w, std::uint32_t h, float value) {
  return new_filled_image(w, h, false, {value, value, value, 1});
}

TEST(PreviewMesh, BoundsGiveCentreAndRadius) {
  const PreviewMesh empty = prepare_preview_mesh(TriangleMesh{});
  // The radius has a floor of 0.001, so an empty mesh or a single point still has a positive size.
  EXPECT_EQ(empty.radius, 0.001f);
  EXPECT_EQ(empty.centre, Vec3{});

  TriangleMesh point;
  point.positions = {{3, 4, 5}};
  EXPECT_EQ(prepare_preview_mesh(point).radius, 0.001f);

  const PreviewMesh box = prepare_preview_mesh(box_mesh({1, 0, 0}, {2, 1, 1}));
  EXPECT_NEAR(box.centre.x, 1.0f, 1e-6f);
  // Half the diagonal of a 2 x 1 x 1 box: sqrt(4 + 1 + 1) / 2, about 1.225.
  EXPECT_NEAR(box.radius, std::sqrt(6.0f) / 2, 1e-6f);
  EXPECT_EQ(box.mesh->normals.size(), box.mesh->positions.size());
  EXPECT_EQ(box.mesh->tangents.size(), box.mesh->positions.size());
}

TEST(PreviewMesh, NormalsKeptOnlyWhenComplete) {
  TriangleMesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.indices = {0, 1, 2};
  m.uvs = {{0, 0}, {1, 0}, {0, 1}};
  // These do not match the triangle, which lies in the XY plane, so it shows whether they were
  // kept or computed anew. With one missing, the counts differ and all are rebuilt as +Z from the
  // winding.
  m.normals = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  EXPECT_EQ(prepare_preview_mesh(m).mesh->normals[0], (Vec3{1, 0, 0}));
  m.normals.pop_back();
  EXPECT_EQ(prepare_preview_mesh(m).mesh->normals[0], (Vec3{0, 0, 1}));
}

TEST(PreviewMesh, ShapesByScene) {
  const PreviewMesh sphere = preview_mesh_for_shape("sphere");
  const TriangleMesh plain = *preview_primitive("sphere");
  ASSERT_EQ(sphere.mesh->uvs.size(), plain.uvs.size());
  // Only u is doubled, which repeats the texture twice around the sphere; v is untouched.
  EXPECT_EQ(sphere.mesh->uvs[5].x, plain.uvs[5].x * 2.0f);
  EXPECT_EQ(sphere.mesh->uvs[5].y, plain.uvs[5].y);
  // This applies only if the primitive lookup accepts the capital letter. The doubling is tied to
  // the exact id "sphere", so the uvs must then be the plain ones.
  if (std::optional<TriangleMesh> upper = preview_primitive("Sphere")) {
    EXPECT_EQ(preview_mesh_for_shape("Sphere").mesh->uvs, upper->uvs);
  }

  const PreviewMesh unknown = preview_mesh_for_shape("no such shape");
  ASSERT_EQ(unknown.mesh->submeshes.size(), 1u);
  EXPECT_EQ(unknown.mesh->submeshes[0].name, "Box");
  // The fallback has the positions of rounded_cube, but its single submesh is named "Box".
  EXPECT_EQ(unknown.mesh->positions, preview_primitive("rounded_cube")->positions);

  // Prepared once and shared: asking again gives the same mesh and
  // hierarchy, and every unknown id the one rounded box.
  EXPECT_EQ(preview_mesh_for_shape("sphere").mesh, sphere.mesh);
  EXPECT_EQ(preview_mesh_for_shape("sphere").bvh, sphere.bvh);
  EXPECT_EQ(preview_mesh_for_shape("another unknown shape").mesh, unknown.mesh);
  EXPECT_NE(preview_mesh_for_shape("rounded_cube").mesh, sphere.mesh);
}

TEST(DisplacedMesh, SubdivisionFollowsTheBudget) {
  DisplacementSettings s;
  const Image flat = grey_image(4, 4, 0);
  // Each subdivision makes four triangles of one: 12 x 4^7 = 196608. An eighth step would reach
  // 786432, beyond the default budget.
  EXPECT_EQ(build_displaced_preview_mesh(twelve_triangle_cube(), flat, s).mesh->triangle_count(), 196608u);

  TriangleMesh tri;
  tri.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  tri.uvs = {{0, 0}, {1, 0}, {0, 1}};
  tri.indices = {0, 1, 2};
  // The budget is an inclusive limit: splitting one triangle gives 4, which is refused at 3 and
  // accepted at 4.
  s.max_triangles = 3;
  EXPECT_EQ(build_displaced_preview_mesh(tri, flat, s).mesh->triangle_count(), 1u);
  s.max_triangles = 4;
  EXPECT_EQ(build_displaced_preview_mesh(tri, flat, s).mesh->triangle_count(), 4u);
}

TEST(DisplacedMesh, SettingsAreSanitised) {
  const TriangleMesh cube = twelve_triangle_cube();
  DisplacementSettings s;
  // No subdivision, so vertex i of the result is vertex i of the cube. A NaN scale must act as 0
  // and not spread into the positions.
  s.max_triangles = 0;
  s.scale = std::nanf("");
  EXPECT_EQ(build_displaced_preview_mesh(cube, grey_image(8, 8, 0.7f), s).mesh->positions, cube.positions);

  // level 2 acts as 1: a height of 1 stays in place.
  s.scale = 0.5f;
  // The offset is scale x (height - level). Unclamped, it would be 0.5 x (1 - 2) = -0.5; with
  // level held at 1 it is 0.
  s.level = 2.0f;
  EXPECT_EQ(build_displaced_preview_mesh(cube, grey_image(8, 8, 1.0f), s).mesh->positions, cube.positions);
  s.level = 0.0f;
  const TriangleMesh moved = *build_displaced_preview_mesh(cube, grey_image(8, 8, 1.0f), s).mesh;
  // Every corner of the cube moves 0.5 outward along its welded normal.
  for (std::size_t i = 0; i < cube.positions.size(); ++i)
    EXPECT_NEAR(length(moved.positions[i]), length(cube.positions[i]) + 0.5f, 1e-4f) << i;
}

TEST(DisplacedMesh, SeamVerticesShareOneOffset) {
  // Two triangles meeting at an edge whose vertices are duplicated with
  // different normals and uvs; the height map is 0 on the left, 1 on the right.
  TriangleMesh m;
  // Vertices 0 and 3 share a position, as do 2 and 4. If each moved by its own normal and height,
  // the surface would tear along that edge.
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  m.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  m.uvs = {{0.25f, 0.5f}, {0.25f, 0.5f}, {0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 0.5f}, {0.75f, 0.5f}};
  m.indices = {0, 1, 2, 3, 4, 5};
  // One float per texel here; the uvs 0.25 and 0.75 hit the two texel centres, so the heights are
  // exactly 0 and 1.
  ImageBuffer buf(2, 1, false);
  buf.data()[0] = 0.0f;
  buf.data()[1] = 1.0f;
  const Image height = std::move(buf).publish();
  DisplacementSettings s;
  s.max_triangles = 0;
  s.scale = 2.0f;
  const TriangleMesh out = *build_displaced_preview_mesh(m, height, s).mesh;
  // The mean height is 0.5, so the shared offset is 2 x 0.5 = 1 along (1, 0, 1) / sqrt(2), about
  // 0.707 in x and in z.
  const float k = 2.0f * 0.5f / std::sqrt(2.0f);  // scale × mean height along the unit normal sum
  EXPECT_EQ(out.positions[0], out.positions[3]);
  EXPECT_NEAR(out.positions[0].x, k, 1e-5f);
  EXPECT_NEAR(out.positions[0].z, k, 1e-5f);
  EXPECT_NEAR(out.positions[1].z, 0.0f, 1e-6f);  // seen once, at height 0
  EXPECT_NEAR(out.positions[5].x, 2.0f, 1e-5f);  // seen once, at height 1
}

}  // namespace preview_mesh_test
}  // namespace olv
