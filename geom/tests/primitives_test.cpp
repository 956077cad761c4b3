/*
 * Checks the built-in preview shapes and the builders beneath them. One table drives the main
 * test: each shape is made from its id, compared with its expected names and counts, then walked
 * vertex by vertex and triangle by triangle for unit normals, perpendicular tangents and outward
 * winding. The later tests cover exact ids and their aliases, and how builders treat sizes and
 * segment counts outside their limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geom/primitives.hpp"

namespace olv {
namespace primitives_test {

std::vector<std::string> submesh_names(const TriangleMesh& m) {
  std::vector<std::string> out;
  for (const Submesh& s : m.submeshes) out.push_back(s.name);
  return out;
}

// Sum over triangles of p0 . (p1 x p2) / 6: positive for a closed surface
// whose triangles turn counter-clockwise seen from outside.
double signed_volume(const TriangleMesh& m) {
  // Each term is the signed volume of a tetrahedron from the origin to one triangle. On a closed
  // surface the parts outside cancel, so the shape may lie anywhere.
  double v = 0;
  for (std::size_t t = 0; t < m.triangle_count(); ++t) {
    const Vec3 a = m.positions[m.indices[3 * t]], b = m.positions[m.indices[3 * t + 1]],
               c = m.positions[m.indices[3 * t + 2]];
    v += dot(a, cross(b, c)) / 6.0;
  }
  return v;
}

TEST(PreviewPrimitive, ShapesHaveTheirSizesNamesAndSoundAttributes) {
  struct Case {
    const char* id;
    std::size_t vertices, triangles;
    std::vector<std::string> submeshes;
    bool closed;
  };
  // A grid of n by n cells has (n + 1)^2 vertices and 2 n^2 triangles. The cube has six faces of
  // 12 by 12 cells that share no vertices: 6 * 169 = 1014 and 6 * 288 = 1728. Zeros mean the
  // counts are not checked.
  const Case cases[] = {
      {"box", 3174, 5808, {"Box"}, true},
      {"roundedcube", 3174, 5808, {"Box"}, true},
      {"cube", 1014, 1728, {"Cube"}, true},
      {"sphere", 8385, 16384, {"Sphere"}, true},
      {"torus", 6321, 12288, {"Torus"}, true},
      {"plane", 289, 512, {"Plane"}, false},
      {"cylinder", 388, 384, {"Cylinder"}, true},
      {"crate", 0, 0, {"Crate", "Lid", "Handle"}, true},
      {"ball", 0, 0, {"Ball", "Base"}, true},
      {"material_ball", 0, 0, {"Ball", "Base"}, true},
      {"udim_plane", 578, 1024, {"Plane"}, false},
  };
  for (const Case& c : cases) {
    const std::optional<TriangleMesh> m = preview_primitive(c.id);
    ASSERT_TRUE(m.has_value()) << c.id;
    if (c.vertices != 0) {
      EXPECT_EQ(m->vertex_count(), c.vertices) << c.id;
      EXPECT_EQ(m->triangle_count(), c.triangles) << c.id;
    }
    EXPECT_EQ(submesh_names(*m), c.submeshes) << c.id;
    EXPECT_EQ(m->materials, c.submeshes) << c.id;
    for (std::size_t s = 0; s < m->submeshes.size(); ++s) EXPECT_EQ(m->submeshes[s].material, s) << c.id;
    EXPECT_TRUE(m->validate().has_value()) << c.id;
    EXPECT_TRUE(m->colors.empty()) << c.id;
    // For an open sheet the sum depends on where the origin is, so its sign says nothing.
    if (c.closed) {
      EXPECT_GT(signed_volume(*m), 0.0) << c.id;
    }

    for (std::size_t i = 0; i < m->vertex_count(); ++i) {
      const Vec3 n = m->normals[i];
      const Vec3 t = m->tangents[i].xyz();
      ASSERT_NEAR(length(n), 1.0f, 1e-5f) << c.id << " vertex " << i;
      ASSERT_NEAR(length(t), 1.0f, 1e-5f) << c.id << " vertex " << i;
      ASSERT_NEAR(dot(n, t), 0.0f, 1e-5f) << c.id << " vertex " << i;
      ASSERT_TRUE(m->tangents[i].w == 1.0f || m->tangents[i].w == -1.0f) << c.id;
    }
    // Triangles turn toward their vertex normals.
    for (std::size_t t = 0; t < m->triangle_count(); ++t) {
      const std::uint32_t a = m->indices[3 * t], b = m->indices[3 * t + 1], d = m->indices[3 * t + 2];
      // Left unnormalised: its length is twice the triangle's area, and a sliver near zero has no
      // reliable direction to compare.
      const Vec3 face = cross(m->positions[b] - m->positions[a], m->positions[d] - m->positions[a]);
      if (length(face) < 1e-7f) continue;  // pole slivers
      ASSERT_GT(dot(face, m->normals[a] + m->normals[b] + m->normals[d]), 0.0f) << c.id << " triangle " << t;
    }
  }
}

TEST(PreviewPrimitive, IdsAreExact) {
  EXPECT_FALSE(preview_primitive("Box").has_value());
  EXPECT_FALSE(preview_primitive("").has_value());
  EXPECT_FALSE(preview_primitive("teapot").has_value());
  EXPECT_EQ(*preview_primitive("rounded_cube"), *preview_primitive("box"));
  EXPECT_EQ(*preview_primitive("udimplane"), *preview_primitive("udim_plane"));
  EXPECT_EQ(*preview_primitive("materialball"), *preview_primitive("ball"));
}

TEST(ShapeBuilders, LimitsAndLayouts) {
  // A radius beyond 0.95 of the smallest half extent is limited to it; a
  // negative one gives sharp edges.
  MeshBuilder big, limited, sharp;
  // The smallest half extent is 0.5, so the limit is 0.95 * 0.5 = 0.475, the radius given to
  // `limited`.
  add_rounded_box(big, {}, {1, 0.5f, 2}, {}, 9.0f);
  add_rounded_box(limited, {}, {1, 0.5f, 2}, {}, 0.475f);
  add_rounded_box(sharp, {}, {1, 0.5f, 2}, {}, -1.0f);
  EXPECT_EQ(big.positions, limited.positions);
  EXPECT_EQ(sharp.vertex_count(), 6u * 13 * 13);
  const Bounds3 b = mesh_bounds(sharp.positions);
  EXPECT_EQ(b.min, (Vec3{-1, -0.5f, -2}));
  EXPECT_EQ(b.max, (Vec3{1, 0.5f, 2}));

  // Zero segments are raised to one, which gives a single cell of two triangles.
  const TriangleMesh quad = build_plane(0, 3.0f);
  EXPECT_EQ(quad.vertex_count(), 4u);
  EXPECT_EQ(quad.triangle_count(), 2u);

  // Two segments each way are raised to three: 4 * 4 vertices, as the seams are repeated, and 2 *
  // 3 * 3 triangles.
  const TriangleMesh torus = build_torus(2, 2, 1.0f, 0.25f);
  EXPECT_EQ(torus.vertex_count(), 16u);
  EXPECT_EQ(torus.triangle_count(), 18u);

  // The sphere repeats its poles; v runs from the top.
  MeshBuilder sphere;
  add_uv_sphere(sphere, {0, 2, 0});
  EXPECT_EQ(sphere.positions[0], (Vec3{0, 3, 0}));
  // The last of the 129 vertices in the top row, all at the pole but with u running from 0 to 1.
  EXPECT_EQ(sphere.uvs[128], (Vec2{1, 0}));

  // Two uv tiles side by side, one submesh over everything.
  const TriangleMesh udim = build_udim_plane();
  const Bounds3 ub = mesh_bounds(udim.positions);
  EXPECT_EQ(ub.min.x, -2.0f);
  EXPECT_EQ(ub.max.x, 2.0f);
  EXPECT_EQ(udim.uvs.back().x, 2.0f);
  EXPECT_EQ(udim.submeshes, (std::vector<Submesh>{{"Plane", 0, 0, 1024 * 3}}));

  // The crate's handle is an upright ring centred on the lid's top.
  const TriangleMesh crate = build_crate();
  // A submesh is a range of indices, not of vertices, so the positions are reached through the
  // index list.
  const Submesh& handle = crate.submeshes[2];
  float lowest = 1e9f;
  for (std::uint32_t i = handle.start; i < handle.start + handle.count; ++i)
    lowest = std::min(lowest, crate.positions[crate.indices[i]].y);
  // Ring centre less ring radius less tube radius, or 1.45.
  EXPECT_NEAR(lowest, 1.84f - 0.32f - 0.07f, 1e-5f);
}

}  // namespace primitives_test
}  // namespace olv
