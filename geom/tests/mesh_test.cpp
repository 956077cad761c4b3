/*
 * Holds the triangle mesh and its helpers to exact results on meshes small enough to work out by
 * hand. Most tests start from one valid triangle, change a single thing and look at what comes
 * back: an error text, a filled-in attribute or a new index list. Validation is the common thread,
 * since meshes that were built, appended or subdivided are passed through it again. Error texts
 * are compared word for word, so a change of wording in the mesh code has to be made here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geom/mesh.hpp"

namespace olv {
namespace mesh_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One triangle in the XY plane with every attribute list complete.
TriangleMesh triangle_mesh() {
  TriangleMesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.normals.assign(3, {0, 0, 1});
  m.tangents.assign(3, {1, 0, 0, 1});
  m.uvs = {{0, 0}, {1, 0}, {0, 1}};
  m.indices = {0, 1, 2};
  m.submeshes = {{"Tri", 0, 0, 3}};
  m.materials = {"Tri"};
  return m;
}

TEST(TriangleMeshValidate, ReportsTheFirstBrokenInvariant) {
  struct Case {
    const char* what;
    void (*mutate)(TriangleMesh&);
    std::string message;
  };
  // The last case moves a range of three indices to start at 1, so it would end at 4, past the 3
  // there are. The one before it asks for material 1 of a list that holds only material 0.
  const Case cases[] = {
      {"short normals", [](TriangleMesh& m) { m.normals.pop_back(); },
       "attribute counts differ: 3 positions, 2 normals, 3 uvs, 3 tangents"},
      {"short colours", [](TriangleMesh& m) { m.colors.assign(2, {1, 1, 1, 1}); },
       "2 vertex colors for 3 vertices"},
      {"two indices", [](TriangleMesh& m) { m.indices = {0, 1}; }, "index count is not a multiple of 3"},
      {"bad index", [](TriangleMesh& m) { m.indices = {0, 1, 5}; }, "index 5 out of range (3 vertices)"},
      {"NaN position", [](TriangleMesh& m) { m.positions[1].y = kNaN; }, "mesh has non-finite positions"},
      {"infinite position",
       [](TriangleMesh& m) { m.positions[2].z = std::numeric_limits<float>::infinity(); },
       "mesh has non-finite positions"},
      {"material past the list", [](TriangleMesh& m) { m.submeshes[0].material = 1; }, "submesh Tri is out of range"},
      {"range past the indices", [](TriangleMesh& m) { m.submeshes[0].start = 1; }, "submesh Tri is out of range"},
  };
  for (const Case& c : cases) {
    // A fresh mesh for each case, so that one broken rule cannot hide another.
    TriangleMesh m = triangle_mesh();
    c.mutate(m);
    const auto r = m.validate();
    // error() may be read only when there is no value, so a mesh that passes has to end the test
    // here.
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.message) << c.what;
  }
}

TEST(TriangleMeshValidate, AcceptsEdgeShapes) {
  EXPECT_TRUE(triangle_mesh().validate().has_value());

  TriangleMesh empty;
  // A submesh of no indices is in range even when the mesh has no indices at all.
  empty.submeshes = {{"Empty", 0, 0, 0}};
  empty.materials = {"Empty"};
  EXPECT_TRUE(empty.validate().has_value());

  TriangleMesh no_materials = triangle_mesh();
  no_materials.materials.clear();  // material 0 still allowed
  EXPECT_TRUE(no_materials.validate().has_value());
}

TEST(TriangleMeshValidate, CapsTheTriangleCountBeforeScanningIndices) {
  TriangleMesh m = triangle_mesh();
  // 20,000,001 triangles, one over the cap, in about 240 MB of indices.
  m.indices.assign(60'000'003, 0);
  m.indices[7] = 99;  // out of range, but the size check comes first
  EXPECT_EQ(m.validate().error(), "mesh has more than 20000000 triangles");
  // Exactly 20,000,000 triangles pass the cap. The bad index survives the shrinking and is now the
  // first thing reported.
  m.indices.resize(60'000'000);
  m.submeshes.clear();
  EXPECT_EQ(m.validate().error(), "index 99 out of range (3 vertices)");
}

TEST(TriangleMeshFromParts, ComputesMissingAttributesAndValidates) {
  // Normals left out are computed from the winding, here (2, 0, 0) x (0, 2, 0), which points along
  // +Z. Missing uvs are filled with zeros.
  auto m = TriangleMesh::from_parts({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, std::nullopt, {}, {0, 1, 2}, "Part");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->normals, std::vector<Vec3>(3, Vec3{0, 0, 1}));
  EXPECT_EQ(m->uvs, std::vector<Vec2>(3, Vec2{}));
  EXPECT_EQ(m->tangents.size(), 3u);
  EXPECT_EQ(m->submeshes, (std::vector<Submesh>{{"Part", 0, 0, 3}}));
  EXPECT_EQ(m->materials, std::vector<std::string>{"Part"});

  // Normals of the wrong count are recomputed, not refused.
  auto short_normals = TriangleMesh::from_parts({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, std::vector<Vec3>{{1, 0, 0}}, {},
                                                {0, 1, 2}, "Part");
  ASSERT_TRUE(short_normals.has_value());
  EXPECT_EQ(short_normals->normals[0], (Vec3{0, 0, 1}));

  // The parts go through validation before they are handed back, so its message reaches the caller
  // unchanged.
  auto bad = TriangleMesh::from_parts({{0, 0, 0}}, std::nullopt, {}, {0, 0, 3}, "Bad");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "index 3 out of range (1 vertices)");
}

TEST(VertexNormals, WeighByAreaAndFallBackToUp) {
  TriangleMesh m;
  // Vertex 0 is shared by a large triangle facing +Z and a small one facing
  // +X; vertex 5 only by a triangle whose corners coincide; vertex 6 by none.
  m.positions = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, -1}, {0, 1, 0}, {3, 3, 3}, {9, 9, 9}};
  m.indices = {0, 1, 2, 0, 3, 4, 5, 5, 5, 0, 1};  // trailing pair ignored
  compute_vertex_normals(m);
  ASSERT_EQ(m.normals.size(), 7u);
  // Cross products are twice the triangle areas: (4, 0, 0) x (0, 4, 0) = (0, 0, 16) and (0, 0, -1)
  // x (0, 1, 0) = (1, 0, 0). The normal comes to about (0.06, 0, 1.0), where equal weights would
  // give 0.71 in both x and z.
  const Vec3 sum = Vec3{0, 0, 16} + Vec3{1, 0, 0};
  const Vec3 expected = sum / length(sum);
  EXPECT_NEAR(m.normals[0].x, expected.x, 1e-6f);
  EXPECT_NEAR(m.normals[0].z, expected.z, 1e-6f);
  EXPECT_EQ(m.normals[5], (Vec3{0, 1, 0}));
  EXPECT_EQ(m.normals[6], (Vec3{0, 1, 0}));
}

TEST(FitAndBounds, CentreAndScaleToTheHalfDiagonal) {
  std::vector<Vec3> none;
  fit_mesh_to_unit(none, 1.0f);
  EXPECT_TRUE(none.empty());
  // No points give a zero box, not an inverted one.
  const Bounds3 zero = mesh_bounds(none);
  EXPECT_EQ(zero.min, Vec3{});
  EXPECT_EQ(zero.max, Vec3{});

  std::vector<Vec3> point{{5, -3, 2}};
  // A single point has no diagonal to scale by; it is only moved to the origin.
  fit_mesh_to_unit(point, 1.0f);
  EXPECT_EQ(point[0], Vec3{});

  std::vector<Vec3> box{{1, 1, 1}, {3, 5, 7}, {2, 2, 2}};
  const Bounds3 b = mesh_bounds(box);
  EXPECT_EQ(b.min, (Vec3{1, 1, 1}));
  EXPECT_EQ(b.max, (Vec3{3, 5, 7}));
  // The box measures 2 x 4 x 6, so half its diagonal is about 3.74 and the scale to reach 2 is
  // about 0.53.
  fit_mesh_to_unit(box, 2.0f);
  const Bounds3 fitted = mesh_bounds(box);
  EXPECT_NEAR(length(fitted.max - fitted.min) / 2.0f, 2.0f, 1e-6f);
  EXPECT_NEAR(fitted.min.x + fitted.max.x, 0.0f, 1e-6f);
  EXPECT_NEAR(fitted.min.z + fitted.max.z, 0.0f, 1e-6f);

  // Coordinates whose sums or squares overflow a float are fitted all the
  // same, neither squashed to a point nor made infinite.
  const std::vector<std::vector<Vec3>> huge = {{{1e20f, 0, 0}, {3e20f, 2e20f, 0}, {2e20f, 1e20f, 1e20f}},
                                               {{3e38f, 3e38f, 3e38f}, {3.4e38f, 3e38f, 3e38f}, {3e38f, 3.4e38f, 3e38f}},
                                               {{-3.4e38f, 0, 0}, {3.4e38f, 0, 0}, {0, 3.4e38f, 0}}};
  // Taken by value because fitting works in place. The first set has an extent of 2e20, whose
  // square overflows; in the second 3e38 + 3.4e38 does, and in the third the extent itself,
  // 6.8e38.
  for (std::vector<Vec3> far : huge) {
    fit_mesh_to_unit(far, 1.0f);
    const Bounds3 f = mesh_bounds(far);
    ASSERT_TRUE(is_finite(f.min) && is_finite(f.max)) << far[0].x;
    EXPECT_NEAR(length(f.max - f.min) / 2.0f, 1.0f, 1e-5f) << far[0].x;
    EXPECT_NEAR(f.min.x + f.max.x, 0.0f, 1e-5f) << far[0].x;
    EXPECT_NEAR(f.min.y + f.max.y, 0.0f, 1e-5f) << far[0].x;
  }
}

TEST(TriangleMeshAppend, ShiftsIndicesSubmeshesAndFillsColours) {
  TriangleMesh a = triangle_mesh();
  TriangleMesh b = triangle_mesh();
  b.colors.assign(3, {1, 0, 0, 1});
  b.materials = {"Red", "Blue"};
  b.submeshes = {{"R", 1, 0, 3}};
  a.append(b);
  ASSERT_EQ(a.positions.size(), 6u);
  EXPECT_EQ(a.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(a.colors, (std::vector<Vec4>{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 0, 0, 1}, {1, 0, 0, 1},
                                         {1, 0, 0, 1}}));
  EXPECT_EQ(a.materials, (std::vector<std::string>{"Tri", "Red", "Blue"}));
  // Material 1 becomes 2 because `a` already had one material, and the start moves from 0 to 3
  // past its three indices.
  EXPECT_EQ(a.submeshes[1], (Submesh{"R", 2, 3, 3}));
  EXPECT_TRUE(a.validate().has_value());

  // A coloured mesh receiving an uncoloured one: the new vertices are white.
  TriangleMesh plain = triangle_mesh();
  b.append(plain);
  EXPECT_EQ(b.colors.size(), 6u);
  EXPECT_EQ(b.colors[5], (Vec4{1, 1, 1, 1}));

  // Neither has colours: none are made up.
  TriangleMesh c = triangle_mesh();
  c.append(triangle_mesh());
  EXPECT_TRUE(c.colors.empty());
}

TEST(SubdivideMesh, SharesEdgeMidpointsAndInterpolates) {
  TriangleMesh one = triangle_mesh();
  // The sign in w is taken from one end of the edge, not averaged, as -1 and 1 would give a
  // meaningless 0. Edge (0, 1) takes it from vertex 0 and edge (2, 0) from vertex 2.
  one.tangents[0].w = -1;
  const TriangleMesh s = subdivide_mesh(one);
  EXPECT_EQ(s.positions.size(), 6u);
  EXPECT_EQ(s.indices.size(), 12u);
  // Midpoints in the order (0, 1), (1, 2), (2, 0).
  EXPECT_EQ(s.positions[3], (Vec3{0.5f, 0, 0}));
  EXPECT_EQ(s.positions[4], (Vec3{0.5f, 0.5f, 0}));
  EXPECT_EQ(s.positions[5], (Vec3{0, 0.5f, 0}));
  EXPECT_EQ(s.uvs[4], (Vec2{0.5f, 0.5f}));
  // Three corner triangles come first, then the middle one made of the midpoints alone; all keep
  // the winding of the original.
  EXPECT_EQ(s.indices, (std::vector<std::uint32_t>{0, 3, 5, 3, 1, 4, 5, 4, 2, 3, 4, 5}));
  EXPECT_EQ(s.tangents[3].w, -1.0f);  // from the first vertex of the edge as called
  EXPECT_EQ(s.tangents[5].w, 1.0f);
  EXPECT_EQ(s.submeshes[0].count, 12u);
  EXPECT_TRUE(s.validate().has_value());

  TriangleMesh two = triangle_mesh();
  two.positions.push_back({1, 1, 0});
  two.normals.push_back({0, 0, 1});
  two.tangents.push_back({1, 0, 0, 1});
  two.uvs.push_back({1, 1});
  two.indices = {0, 1, 2, 2, 1, 3, 0, 9, 1};  // the last names a missing vertex
  const TriangleMesh t = subdivide_mesh(two);
  // Four vertices and five distinct edges make nine. The triangle naming vertex 9 is dropped
  // whole, which leaves two triangles split into four each, or 24 indices.
  EXPECT_EQ(t.positions.size(), 9u);
  EXPECT_EQ(t.indices.size(), 24u);
  // The shared edge (1, 2) keeps its one midpoint; the new edges follow.
  EXPECT_EQ(std::vector<std::uint32_t>(t.indices.begin() + 12, t.indices.end()),
            (std::vector<std::uint32_t>{2, 5, 8, 5, 1, 7, 8, 7, 3, 5, 7, 8}));
  EXPECT_EQ(t.positions[7], (Vec3{1, 0.5f, 0}));
  EXPECT_EQ(t.positions[8], (Vec3{0.5f, 1, 0}));

  // Lists of the wrong length are copied as they are, with no new entries.
  TriangleMesh partial = triangle_mesh();
  partial.uvs.clear();
  partial.colors.assign(3, {0, 0, 0, 1});
  partial.colors[1] = {1, 1, 1, 1};
  const TriangleMesh p = subdivide_mesh(partial);
  EXPECT_TRUE(p.uvs.empty());
  ASSERT_EQ(p.colors.size(), 6u);
  // Halfway between black at vertex 0 and white at vertex 1. Colours are still interpolated
  // although the uv list is empty.
  EXPECT_EQ(p.colors[3], (Vec4{0.5f, 0.5f, 0.5f, 1}));
}

}  // namespace mesh_test
}  // namespace olv
