#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <tbb/global_control.h>

#include "geom/bvh.hpp"

namespace olv {
namespace bvh_test {

// `count` random small triangles in a 10-unit cube around the origin.
TriangleMesh soup(std::uint32_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> centre(-5.0f, 5.0f), offset(-0.6f, 0.6f);
  TriangleMesh m;
  for (std::uint32_t t = 0; t < count; ++t) {
    const Vec3 c{centre(rng), centre(rng), centre(rng)};
    for (int i = 0; i < 3; ++i) {
      m.indices.push_back(static_cast<std::uint32_t>(m.positions.size()));
      m.positions.push_back(c + Vec3{offset(rng), offset(rng), offset(rng)});
    }
  }
  return m;
}

// Each triangle of `m` as a tree of one leaf, in mesh order, made once for
// all the rays a test casts.
std::vector<Bvh> one_leaf_each(const TriangleMesh& m) {
  std::vector<Bvh> out(m.triangle_count());
  for (std::uint32_t t = 0; t < m.triangle_count(); ++t) {
    Bvh& one = out[t];
    one.nodes.push_back({});
    one.nodes[0].min = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    one.nodes[0].max = {FLT_MAX, FLT_MAX, FLT_MAX};
    one.nodes[0].count = 1;
    one.triangles = {{m.positions[m.indices[3 * t]], m.positions[m.indices[3 * t + 1]],
                      m.positions[m.indices[3 * t + 2]]}};
    one.triangle_ids = {t};
  }
  return out;
}

// Every triangle tested in mesh order with the same intersection test.
RayHit brute_force(const std::vector<Bvh>& each, Vec3 o, Vec3 d, float tmax) {
  RayHit best;
  for (const Bvh& one : each) {
    const RayHit h = bvh_closest_hit(one, o, d, false, nullptr, tmax, accept_every_triangle);
    if (h.hit) {
      best = h;
      tmax = h.t;
    }
  }
  return best;
}

TEST(Bvh, AgreesWithTestingEveryTriangle) {
  const TriangleMesh m = soup(3000, 7);
  const Bvh bvh = build_bvh(m);
  const std::vector<Bvh> each = one_leaf_each(m);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-8.0f, 8.0f), dir(-1.0f, 1.0f), reach(1.0f, 30.0f);
  int hits = 0, any_hits = 0;
  for (int r = 0; r < 3000; ++r) {
    const Vec3 o{pos(rng), pos(rng), pos(rng)};
    Vec3 d{dir(rng), dir(rng), dir(rng)};
    if (r % 10 == 0) d = {0, 0, dir(rng)};  // axis-parallel rays
    const RayHit want = brute_force(each, o, d, FLT_MAX);
    const RayHit got = bvh_closest_hit(bvh, o, d, false, nullptr, FLT_MAX, accept_every_triangle);
    ASSERT_EQ(got.hit, want.hit) << r;
    if (want.hit) {
      ++hits;
      EXPECT_EQ(got.t, want.t) << r;
      EXPECT_EQ(got.triangle, want.triangle) << r;
      EXPECT_EQ(got.u, want.u) << r;
    }

    // Any hit below a bounded distance: found exactly when one exists, and
    // what is found is a real hit of that triangle.
    const float tmax = reach(rng) / length(d);
    const RayHit near = brute_force(each, o, d, tmax);
    const RayHit any = bvh_closest_hit(bvh, o, d, true, nullptr, tmax, accept_every_triangle);
    ASSERT_EQ(any.hit, near.hit) << r;
    if (any.hit) {
      ++any_hits;
      EXPECT_LT(any.t, tmax);
      TriangleMesh only;
      const std::uint32_t t = any.triangle;
      only.positions = {m.positions[m.indices[3 * t]], m.positions[m.indices[3 * t + 1]],
                        m.positions[m.indices[3 * t + 2]]};
      only.indices = {0, 1, 2};
      EXPECT_EQ(brute_force(one_leaf_each(only), o, d, tmax).t, any.t) << r;
    }
  }
  EXPECT_GT(hits, 300);  // the rays are not all misses
  EXPECT_GT(any_hits, 100);
}

TEST(Bvh, StructureIsSoundAndIndependentOfThreadCount) {
  const TriangleMesh m = soup(150'000, 3);
  Bvh serial;
  {
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    serial = build_bvh(m);
  }
  const Bvh parallel = build_bvh(m);
  ASSERT_EQ(serial.nodes.size(), parallel.nodes.size());
  EXPECT_EQ(0, std::memcmp(serial.nodes.data(), parallel.nodes.data(), serial.nodes.size() * sizeof(BvhNode)));
  EXPECT_EQ(serial.triangle_ids, parallel.triangle_ids);

  // Every triangle sits in exactly one leaf, inside the bounds of the leaf
  // and of every node above it; leaves are small.
  std::vector<int> seen(m.triangle_count(), 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{0u, 0u}};  // node, parent
  auto inside = [](const BvhNode& n, Vec3 p) {
    return p.x >= n.min.x && p.y >= n.min.y && p.z >= n.min.z && p.x <= n.max.x && p.y <= n.max.y && p.z <= n.max.z;
  };
  while (!stack.empty()) {
    const auto [index, parent] = stack.back();
    stack.pop_back();
    const BvhNode& n = parallel.nodes[index];
    const BvhNode& up = parallel.nodes[parent];
    ASSERT_TRUE(inside(up, n.min) && inside(up, n.max));
    if (n.count == 0) {
      ASSERT_LT(n.first + 1, parallel.nodes.size());
      stack.push_back({n.first, index});
      stack.push_back({n.first + 1, index});
      continue;
    }
    EXPECT_LE(n.count, 4u);
    for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
      ++seen[parallel.triangle_ids[i]];
      const BvhTriangle& t = parallel.triangles[i];
      EXPECT_TRUE(inside(n, t.c0) && inside(n, t.c1) && inside(n, t.c2));
    }
  }
  EXPECT_EQ(seen, std::vector<int>(m.triangle_count(), 1));
}

TEST(Bvh, EdgeCases) {
  // No triangles: one leaf with inverted bounds, never hit.
  TriangleMesh empty;
  empty.positions = {{0, 0, 0}};
  empty.indices = {0, 0};
  const Bvh none = build_bvh(empty);
  ASSERT_EQ(none.nodes.size(), 1u);
  EXPECT_EQ(none.nodes[0].min.x, FLT_MAX);
  EXPECT_EQ(none.nodes[0].max.y, -FLT_MAX);
  EXPECT_FALSE(bvh_closest_hit(none, {0, 0, 1}, {0, 0, -1}, false, nullptr, FLT_MAX, accept_every_triangle).hit);

  // Five triangles of one centroid cannot be split.
  TriangleMesh same;
  for (int t = 0; t < 5; ++t) {
    const float s = 1.0f + static_cast<float>(t);
    for (Vec3 p : {Vec3{-s, -s, 0}, Vec3{2 * s, -s, 0}, Vec3{-s, 2 * s, 0}}) {
      same.indices.push_back(static_cast<std::uint32_t>(same.positions.size()));
      same.positions.push_back(p);
    }
  }
  const Bvh leaf = build_bvh(same);
  ASSERT_EQ(leaf.nodes.size(), 1u);
  EXPECT_EQ(leaf.nodes[0].count, 5u);

  // Overlapping triangles at one distance: the first tested wins. A filter
  // can refuse it, or every triangle.
  const RayHit first = bvh_closest_hit(leaf, {0.1f, 0.1f, 1}, {0, 0, -1}, false, nullptr, FLT_MAX,
                                       accept_every_triangle);
  ASSERT_TRUE(first.hit);
  EXPECT_EQ(first.triangle, leaf.triangle_ids[0]);
  EXPECT_EQ(first.t, 1.0f);
  const std::uint32_t refused = first.triangle;
  const RayHit other = bvh_closest_hit(
      leaf, {0.1f, 0.1f, 1}, {0, 0, -1}, false, &refused, FLT_MAX,
      [](const void* ctx, std::uint32_t id) { return id != *static_cast<const std::uint32_t*>(ctx); });
  ASSERT_TRUE(other.hit);
  EXPECT_NE(other.triangle, refused);
  EXPECT_FALSE(bvh_closest_hit(leaf, {0.1f, 0.1f, 1}, {0, 0, -1}, false, nullptr, FLT_MAX,
                               [](const void*, std::uint32_t) { return false; })
                   .hit);

  // Hits on an edge and a hair outside it count; a little further does not.
  // (Outside an edge that lies on the bounding box the box test decides.)
  TriangleMesh tri;
  tri.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  tri.indices = {0, 1, 2};
  const Bvh one = build_bvh(tri);
  auto hits_at = [&](float x, float y) {
    return bvh_closest_hit(one, {x, y, 1}, {0, 0, -1}, false, nullptr, FLT_MAX, accept_every_triangle);
  };
  EXPECT_TRUE(hits_at(0.5f, 0.0f).hit);
  EXPECT_TRUE(hits_at(0.5f, 0.5f).hit);
  EXPECT_TRUE(hits_at(0.5f, 0.500004f).hit);
  EXPECT_FALSE(hits_at(0.5f, 0.50002f).hit);
  EXPECT_FALSE(hits_at(0.5f, -0.000005f).hit);
  const RayHit h = hits_at(0.75f, 0.25f);
  EXPECT_EQ(h.u, 0.5f);
  EXPECT_EQ(h.v, 0.25f);
  // A ray starting on the triangle (t = 0) or stopping short of it misses.
  EXPECT_FALSE(bvh_closest_hit(one, {0.2f, 0.2f, 0}, {0, 0, -1}, false, nullptr, FLT_MAX, accept_every_triangle).hit);
  EXPECT_FALSE(bvh_closest_hit(one, {0.2f, 0.2f, 1}, {0, 0, -1}, true, nullptr, 0.5f, accept_every_triangle).hit);
}

TEST(Bvh, DeepTreesSpillTheStackToTheHeap) {
  // A hand-made chain 100 levels deep: interior node 2k has the leaf of
  // triangle k (at x = 100 - k) and interior node 2k + 2 as children. A ray
  // along +X from below x = 0 enters both children at every level and takes
  // the nearer chain first, so 100 farther leaves wait on the stack.
  constexpr std::uint32_t kDepth = 100;
  Bvh chain;
  for (std::uint32_t j = 0; j <= kDepth; ++j) {
    const auto x = static_cast<float>(kDepth - j);
    chain.triangles.push_back({{x, -1, -1}, {x, 2, -1}, {x, -1, 2}});
    chain.triangle_ids.push_back(j);
  }
  for (std::uint32_t k = 0; k <= kDepth; ++k) {
    const auto x = static_cast<float>(kDepth - k);
    if (k == kDepth) {
      chain.nodes.push_back({{x, -1, -1}, {x, 2, 2}, k, 1});
      break;
    }
    chain.nodes.push_back({{0, -1, -1}, {x, 2, 2}, 2 * k + 1, 0});
    chain.nodes.push_back({{x, -1, -1}, {x, 2, 2}, k, 1});
  }
  for (bool any : {false, true}) {
    const RayHit h = bvh_closest_hit(chain, {-1, 0.1f, 0.1f}, {1, 0, 0}, any, nullptr, FLT_MAX, accept_every_triangle);
    ASSERT_TRUE(h.hit);
    EXPECT_EQ(h.triangle, kDepth);
    EXPECT_EQ(h.t, 1.0f);
  }
  // Refusing the nearest: the next one waits deepest in the stack.
  const RayHit next = bvh_closest_hit(chain, {-1, 0.1f, 0.1f}, {1, 0, 0}, false, nullptr, FLT_MAX,
                                      [](const void*, std::uint32_t id) { return id != kDepth; });
  EXPECT_EQ(next.triangle, kDepth - 1);
  EXPECT_EQ(next.t, 2.0f);
}

}  // namespace bvh_test
}  // namespace olv
