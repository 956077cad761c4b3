#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <tbb/global_control.h>

#include "geom/mesh.hpp"
#include "geom/primitives.hpp"

namespace olv {
namespace tangent_test {

// A unit quad in the XY plane facing +Z, with the given uv per corner.
TriangleMesh quad(std::vector<Vec2> uvs) {
  TriangleMesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  m.normals.assign(4, {0, 0, 1});
  m.uvs = std::move(uvs);
  m.indices = {0, 1, 2, 0, 2, 3};
  return m;
}

void expect_tangent(const Vec4& got, Vec4 want, float tol = 1e-6f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
  EXPECT_EQ(got.w, want.w);
}

TEST(GenerateTangents, FollowsUAndItsHandedness) {
  TriangleMesh plain = quad({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  generate_tangents(plain);
  for (const Vec4& t : plain.tangents) expect_tangent(t, {1, 0, 0, 1});

  // u running along -X mirrors the map.
  TriangleMesh mirrored = quad({{1, 0}, {0, 0}, {0, 1}, {1, 1}});
  generate_tangents(mirrored);
  for (const Vec4& t : mirrored.tangents) expect_tangent(t, {-1, 0, 0, -1});

  // u along +Y.
  TriangleMesh turned = quad({{0, 1}, {0, 0}, {1, 0}, {1, 1}});
  generate_tangents(turned);
  for (const Vec4& t : turned.tangents) expect_tangent(t, {0, 1, 0, 1});
}

TEST(GenerateTangents, AveragesAroundAVertexByCornerAngle) {
  // Two triangles in the XY plane share the edge V-S; A maps u along +X,
  // B has its own gradient. Both keep the uv winding.
  const Vec3 v{0, 0, 0}, a{1, 0, 0}, s{0, 1, 0}, w{-2, 0, 0};
  TriangleMesh m;
  m.positions = {v, a, s, w};
  m.normals.assign(4, {0, 0, 1});
  m.uvs = {{0, 0}, {1, 0}, {0, 1}, {-1, 0.5f}};
  m.indices = {0, 1, 2, 0, 2, 3};
  generate_tangents(m);

  const Vec3 ta{1, 0, 0};
  const Vec3 tb = Vec3{2, 0.5f, 0} / length(Vec3{2, 0.5f, 0});
  auto weighted = [&](float angle_a, float angle_b) {
    const Vec3 sum = ta * angle_a + tb * angle_b;
    const Vec3 t = sum / length(sum);
    return Vec4{t.x, t.y, t.z, 1};
  };
  const float half_pi = std::acos(0.0f);
  // At V both corners are right angles; at S, A's corner is 45 degrees and
  // B's the angle between S->V and S->W.
  expect_tangent(m.tangents[0], weighted(half_pi, half_pi));
  expect_tangent(m.tangents[2], weighted(half_pi / 2, std::acos(1.0f / std::sqrt(5.0f))));
  expect_tangent(m.tangents[1], {1, 0, 0, 1});
  expect_tangent(m.tangents[3], {tb.x, tb.y, tb.z, 1});

  // The same surface with the shared vertices duplicated (equal position,
  // normal and uv) is averaged the same way.
  TriangleMesh split = m;
  split.positions.push_back(v);
  split.positions.push_back(s);
  split.normals.assign(6, {0, 0, 1});
  split.uvs.push_back({0, 0});
  split.uvs.push_back({0, 1});
  split.indices = {0, 1, 2, 4, 5, 3};
  generate_tangents(split);
  for (int i = 0; i < 4; ++i) expect_tangent(split.tangents[i], m.tangents[i], 0);
  expect_tangent(split.tangents[4], m.tangents[0], 0);
  expect_tangent(split.tangents[5], m.tangents[2], 0);
}

TEST(GenerateTangents, MirroredNeighboursStayApartAndTheLastCornerWins) {
  // Triangle B mirrors the uv map of triangle A across their shared edge;
  // the shared mesh vertices take B's result, written last.
  TriangleMesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  m.normals.assign(4, {0, 0, 1});
  m.uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 0}};
  m.indices = {0, 1, 2, 0, 2, 3};
  generate_tangents(m);
  expect_tangent(m.tangents[1], {1, 0, 0, 1});
  expect_tangent(m.tangents[3], {-1, 0, 0, -1});
  expect_tangent(m.tangents[0], {-1, 0, 0, -1});
  expect_tangent(m.tangents[2], {-1, 0, 0, -1});
}

TEST(GenerateTangents, DegenerateMeshesUseUvGradients) {
  // The only triangle has two coinciding corners: the uv-gradient path
  // gives (0, -1, 0) here, kept since it is orthogonal to the normal.
  TriangleMesh m;
  m.positions = {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}};
  m.normals.assign(3, {0, 0, 1});
  m.uvs = {{0, 0}, {1, 1}, {0, 1}};
  m.indices = {0, 1, 2};
  generate_tangents(m);
  for (const Vec4& t : m.tangents) expect_tangent(t, {0, -1, 0, 1});

  // Identical uvs: every tangent falls back to (1, 0, 0), which is parallel
  // to these normals and becomes the orthonormal-basis vector instead.
  m.uvs.assign(3, {0.5f, 0.5f});
  m.normals.assign(3, {1, 0, 0});
  generate_tangents(m);
  for (const Vec4& t : m.tangents) expect_tangent(t, {0, 1, 0, 1});

  // Missing normals and uvs are filled in before anything else.
  TriangleMesh bare;
  bare.positions = {{0, 0, 0}, {1, 0, 0}};
  bare.indices = {0, 1};
  generate_tangents(bare);
  EXPECT_EQ(bare.normals.size(), 2u);
  EXPECT_EQ(bare.uvs.size(), 2u);
  for (const Vec4& t : bare.tangents) expect_tangent(t, {1, 0, 0, 1});
}

TEST(GenerateTangents, MissingVerticesReadAsZerosAndAreNotWritten) {
  TriangleMesh m = quad({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  m.indices = {0, 1, 2, 0, 2, 7};
  generate_tangents(m);
  for (int i = 0; i < 3; ++i) expect_tangent(m.tangents[i], {1, 0, 0, 1});
  expect_tangent(m.tangents[3], {1, 0, 0, 1});  // untouched start value
}

TEST(GenerateTangents, CrowdedVerticesStayFast) {
  // A disc of 5000 triangles around one centre vertex, u along +X, and the
  // same triangle repeated 20000 times: both finish at once.
  TriangleMesh disc;
  disc.positions.push_back({0, 0, 0});
  disc.uvs.push_back({0, 0});
  constexpr std::uint32_t kSegments = 5000;
  for (std::uint32_t i = 0; i < kSegments; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / kSegments;
    disc.positions.push_back({std::cos(a), std::sin(a), 0});
    disc.uvs.push_back({std::cos(a), std::sin(a)});
    for (std::uint32_t v : {0u, 1 + i, 1 + (i + 1) % kSegments}) disc.indices.push_back(v);
  }
  generate_tangents(disc);
  for (const Vec4& t : disc.tangents) expect_tangent(t, {1, 0, 0, 1}, 1e-5f);

  TriangleMesh repeated = quad({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  repeated.indices.clear();
  for (int i = 0; i < 20000; ++i)
    for (std::uint32_t v : {0u, 1u, 2u, 0u, 2u, 1u}) repeated.indices.push_back(v);  // both windings
  generate_tangents(repeated);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(length(repeated.tangents[i].xyz()), 1.0f, 1e-5f);
}

TEST(GenerateTangents, SameOnAnyThreadCount) {
  TriangleMesh all = build_torus(200, 60, 1.0f, 0.4f);
  for (std::size_t i = 0; i < all.uvs.size(); i += 7) all.uvs[i].x = -all.uvs[i].x;  // mixed handedness
  TriangleMesh one = all;
  generate_tangents(all);
  {
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    generate_tangents(one);
  }
  EXPECT_EQ(all.tangents, one.tangents);
}

}  // namespace tangent_test
}  // namespace olv
