#include "geom/bvh.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include <tbb/parallel_invoke.h>

#include "core/numeric.hpp"
#include "core/parallel.hpp"

namespace olv {

namespace {

constexpr std::uint32_t kLeafSize = 4;
constexpr std::uint32_t kBins = 12;
// Nodes with at least this many triangles reduce their bounds and bins in
// parallel chunks of kChunk; sibling subtrees this large build in parallel.
constexpr std::uint32_t kParallelNode = 1u << 16;
constexpr std::uint32_t kChunk = 1u << 14;
constexpr std::uint32_t kTaskSubtree = 1u << 12;

struct Box {
  Vec3 min{FLT_MAX, FLT_MAX, FLT_MAX};
  Vec3 max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  void grow(const Box& b) noexcept {
    min = min3(min, b.min);
    max = max3(max, b.max);
  }
  void grow(Vec3 p) noexcept {
    min = min3(min, p);
    max = max3(max, p);
  }
};

// Half the surface area: ex ey + ey ez + ez ex, negative extents as 0.
float half_area(const Box& b) noexcept {
  auto extent = [](float lo, float hi) {
    const float e = hi - lo;
    return e < 0.0f ? 0.0f : e;
  };
  const float ex = extent(b.min.x, b.max.x), ey = extent(b.min.y, b.max.y), ez = extent(b.min.z, b.max.z);
  return ex * ey + ey * ez + ez * ex;
}

struct BuildNode {
  Box box;        // of the triangles' corners
  Box centroids;  // of the triangles' centroids
  std::uint32_t first = 0, count = 0;
  std::uint32_t left = 0;  // 0: leaf (the root is never a child)
};

struct Builder {
  std::vector<BvhTriangle> corners;  // by mesh triangle number
  // The id list, each id carrying its triangle's bounds and centroid so
  // that the passes over a node's range read memory in order.
  struct Prim {
    Box box;
    Vec3 centroid;
    std::uint32_t id;
  };
  std::vector<Prim> prims;
  // Room for every node a build can make (2 n - 1), left uninitialised:
  // only the nodes actually made are touched.
  struct Free {
    void operator()(BuildNode* p) const noexcept { std::free(p); }
  };
  std::unique_ptr<BuildNode[], Free> nodes;
  std::atomic<std::uint32_t> next_node{1};

  // Reduces `per(i)` over the id range [first, first + count) into `acc`,
  // in fixed chunks merged in order for large ranges.
  template <class Acc, class Add, class Merge>
  Acc reduce(std::uint32_t first, std::uint32_t count, Add&& add, Merge&& merge) {
    if (count < kParallelNode) {
      Acc acc;
      for (std::uint32_t i = first; i < first + count; ++i) add(acc, prims[i]);
      return acc;
    }
    const std::uint32_t chunks = (count + kChunk - 1) / kChunk;
    std::vector<Acc> parts = par::collect<Acc>(chunks, [&](std::size_t c) {
      Acc acc;
      const std::uint32_t lo = first + static_cast<std::uint32_t>(c) * kChunk;
      const std::uint32_t hi = std::min(lo + kChunk, first + count);
      for (std::uint32_t i = lo; i < hi; ++i) add(acc, prims[i]);
      return acc;
    });
    Acc acc = parts[0];
    for (std::uint32_t c = 1; c < chunks; ++c) merge(acc, parts[c]);
    return acc;
  }

  struct NodeBounds {
    Box box, centroids;
  };
  struct Bins {
    std::uint32_t count[kBins] = {};
    Box box[kBins];
    Box centroids[kBins];
  };

  // The bounds of the root's triangles; a split hands each child the
  // union of its bins' bounds, which are the bounds of its triangles.
  void bound_root() {
    BuildNode& root = nodes[0];
    const NodeBounds nb = reduce<NodeBounds>(
        root.first, root.count,
        [](NodeBounds& acc, const Prim& p) {
          acc.box.grow(p.box);
          acc.centroids.grow(p.centroid);
        },
        [](NodeBounds& acc, const NodeBounds& part) {
          acc.box.grow(part.box);
          acc.centroids.grow(part.centroids);
        });
    root.box = nb.box;
    root.centroids = nb.centroids;
  }

  // Splits node `index` when a split pays off; returns the first child's
  // index or 0 for a leaf.
  std::uint32_t split(std::uint32_t index) {
    const BuildNode& node = nodes[index];
    const std::uint32_t first = node.first, count = node.count;
    const Box cbox = node.centroids;
    if (count <= kLeafSize) return 0;

    const Vec3 ext = cbox.max - cbox.min;
    const int axis = (ext.x >= ext.y && ext.x >= ext.z) ? 0 : (ext.y >= ext.z ? 1 : 2);
    const float extent = ext[axis];
    if (!(extent > 1e-12f)) return 0;
    const float cmin = cbox.min[axis];
    auto bin_of = [&](const Prim& p) {
      const float f = (p.centroid[axis] - cmin) / extent * static_cast<float>(kBins);
      const auto b = saturating_cast<std::uint32_t>(f);
      return b < kBins - 1 ? b : kBins - 1;
    };
    const Bins bins = reduce<Bins>(
        first, count,
        [&](Bins& acc, const Prim& p) {
          const std::uint32_t b = bin_of(p);
          ++acc.count[b];
          acc.box[b].grow(p.box);
          acc.centroids[b].grow(p.centroid);
        },
        [](Bins& acc, const Bins& part) {
          for (std::uint32_t b = 0; b < kBins; ++b) {
            acc.count[b] += part.count[b];
            acc.box[b].grow(part.box[b]);
            acc.centroids[b].grow(part.centroids[b]);
          }
        });

    // Sides accumulated from the right: right_area[s] / right_count[s]
    // cover bins s .. 11.
    float right_area[kBins] = {};
    std::uint32_t right_count[kBins] = {};
    {
      Box r;
      std::uint32_t n = 0;
      for (std::uint32_t b = kBins - 1; b >= 1; --b) {
        r.grow(bins.box[b]);
        n += bins.count[b];
        right_area[b] = half_area(r);
        right_count[b] = n;
      }
    }
    float best_cost = std::numeric_limits<float>::infinity();
    std::uint32_t best_split = 0;
    Box l;
    std::uint32_t nl = 0;
    for (std::uint32_t s = 1; s < kBins; ++s) {
      l.grow(bins.box[s - 1]);
      nl += bins.count[s - 1];
      const std::uint32_t nr = right_count[s];
      if (nl == 0 || nr == 0) continue;
      const float cost = static_cast<float>(nl) * half_area(l) + static_cast<float>(nr) * right_area[s];
      if (cost < best_cost) {
        best_cost = cost;
        best_split = s;
      }
    }
    if (best_split == 0) return 0;
    if (!(best_cost < static_cast<float>(count) * half_area(node.box))) return 0;

    std::uint32_t left = 0;
    for (std::uint32_t i = first; i < first + count; ++i)
      if (bin_of(prims[i]) < best_split) std::swap(prims[first + left++], prims[i]);
    if (left == 0 || left == count) return 0;

    BuildNode lnode{Box{}, Box{}, first, left, 0}, rnode{Box{}, Box{}, first + left, count - left, 0};
    for (std::uint32_t b = 0; b < kBins; ++b) {
      BuildNode& side = b < best_split ? lnode : rnode;
      side.box.grow(bins.box[b]);
      side.centroids.grow(bins.centroids[b]);
    }
    const std::uint32_t child = next_node.fetch_add(2, std::memory_order_relaxed);
    nodes[child] = lnode;
    nodes[child + 1] = rnode;
    nodes[index].left = child;
    return child;
  }

  // Builds the subtree below `root` depth first. Where both children of a
  // split are large they are built in parallel; otherwise the walk goes on
  // here, so the nesting stays shallow even for lopsided trees.
  void subtree(std::uint32_t root) {
    std::vector<std::uint32_t> stack{root};
    while (!stack.empty()) {
      const std::uint32_t index = stack.back();
      stack.pop_back();
      const std::uint32_t child = split(index);
      if (child == 0) continue;
      if (nodes[child].count >= kTaskSubtree && nodes[child + 1].count >= kTaskSubtree) {
        tbb::parallel_invoke([&] { subtree(child); }, [&] { subtree(child + 1); });
      } else {
        stack.push_back(child);
        stack.push_back(child + 1);
      }
    }
  }
};

// One axis of the ray-box test: narrows [tnear, tfar] to the slab between
// lo and hi. An axis whose distances are NaN (a zero direction component on
// a slab face through the origin) sets no limit.
inline void clip_slab(float lo, float hi, float origin, float inv, float& tnear, float& tfar) noexcept {
  const float t1 = (lo - origin) * inv;
  const float t2 = (hi - origin) * inv;
  const bool ordered = !std::isnan(t1) && !std::isnan(t2);
  const float a = ordered ? (t1 < t2 ? t1 : t2) : -std::numeric_limits<float>::infinity();
  const float b = ordered ? (t1 < t2 ? t2 : t1) : std::numeric_limits<float>::infinity();
  tnear = a > tnear ? a : tnear;
  tfar = b < tfar ? b : tfar;
}

// Ray against a node's box: the entry distance (at least 0) when the box is
// hit before `tmax` (a NaN tmax sets no limit).
inline bool hit_box(const BvhNode& n, Vec3 origin, Vec3 inv, float tmax, float& entry) noexcept {
  float tnear = 0.0f;
  float tfar = std::numeric_limits<float>::infinity();
  clip_slab(n.min.x, n.max.x, origin.x, inv.x, tnear, tfar);
  clip_slab(n.min.y, n.max.y, origin.y, inv.y, tnear, tfar);
  clip_slab(n.min.z, n.max.z, origin.z, inv.z, tnear, tfar);
  const float limit = tmax < tfar ? tmax : tfar;
  entry = tnear;
  return limit >= tnear;
}

// Stack of (node, entry distance) pairs: 64 entries inline, the rest on the
// heap.
class TraversalStack {
 public:
  struct Entry {
    std::uint32_t node;
    float entry;
  };
  bool empty() const noexcept { return size_ == 0; }
  void push(Entry e) {
    if (size_ < kInline) [[likely]]
      inline_[size_] = e;
    else
      spill(e);
    ++size_;
  }
  Entry pop() noexcept {
    --size_;
    if (size_ < kInline) [[likely]]
      return inline_[size_];
    const Entry e = spill_.back();
    spill_.pop_back();
    return e;
  }

 private:
  [[gnu::noinline]] void spill(Entry e) { spill_.push_back(e); }
  static constexpr std::size_t kInline = 64;
  Entry inline_[kInline];
  std::size_t size_ = 0;
  std::vector<Entry> spill_;
};

}  // namespace

Bvh build_bvh(const TriangleMesh& mesh) {
  const std::size_t nv = mesh.positions.size();
  const auto tri_count = static_cast<std::uint32_t>(mesh.indices.size() / 3);
  Builder b;
  b.corners.resize(tri_count);
  b.prims.resize(tri_count);
  const std::size_t blocks = (tri_count + kChunk - 1) / kChunk;
  par::for_each_index(blocks, [&](std::size_t blk) {
    const std::size_t lo = blk * kChunk, hi = std::min<std::size_t>(lo + kChunk, tri_count);
    for (std::size_t t = lo; t < hi; ++t) {
      Vec3 c[3];
      for (int i = 0; i < 3; ++i) {
        const std::uint32_t v = mesh.indices[3 * t + i];
        c[i] = v < nv ? mesh.positions[v] : Vec3{};
      }
      b.corners[t] = {c[0], c[1], c[2]};
      Box box;
      for (const Vec3& p : c) box.grow(p);
      b.prims[t] = {box, (c[0] + c[1] + c[2]) / 3.0f, static_cast<std::uint32_t>(t)};
    }
  });

  const std::size_t capacity = tri_count == 0 ? 1 : std::size_t{tri_count} * 2;
  b.nodes.reset(static_cast<BuildNode*>(std::malloc(capacity * sizeof(BuildNode))));
  if (!b.nodes) throw std::bad_alloc();
  b.nodes[0] = BuildNode{Box{}, Box{}, 0, tri_count, 0};
  b.bound_root();
  b.subtree(0);

  // Number the nodes as a single stack-driven build does: children are
  // appended side by side when their parent is split, and the right child
  // is split before the left.
  Bvh bvh;
  bvh.nodes.reserve(b.next_node.load());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{0u, 0u}};
  bvh.nodes.push_back({});
  while (!stack.empty()) {
    const auto [from, to] = stack.back();
    stack.pop_back();
    const BuildNode& n = b.nodes[from];
    BvhNode& out = bvh.nodes[to];
    out.min = n.box.min;
    out.max = n.box.max;
    if (n.left == 0) {
      out.first = n.first;
      out.count = n.count;
      continue;
    }
    const auto child = static_cast<std::uint32_t>(bvh.nodes.size());
    out.first = child;
    out.count = 0;
    bvh.nodes.push_back({});
    bvh.nodes.push_back({});
    stack.push_back({n.left, child});
    stack.push_back({n.left + 1, child + 1});
  }

  bvh.triangles.resize(tri_count);
  bvh.triangle_ids.resize(tri_count);
  par::for_each_index(blocks, [&](std::size_t blk) {
    const std::size_t lo = blk * kChunk, hi = std::min<std::size_t>(lo + kChunk, tri_count);
    for (std::size_t i = lo; i < hi; ++i) {
      bvh.triangles[i] = b.corners[b.prims[i].id];
      bvh.triangle_ids[i] = b.prims[i].id;
    }
  });
  return bvh;
}

bool accept_every_triangle(const void*, std::uint32_t) { return true; }

RayHit bvh_closest_hit(const Bvh& bvh, Vec3 origin, Vec3 direction, bool any_hit, const void* context, float tmax,
                       BvhFilter filter) {
  RayHit best;
  if (bvh.nodes.empty() || bvh.triangles.empty()) return best;
  const Vec3 inv{1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z};
  float root_entry = 0.0f;
  if (!hit_box(bvh.nodes[0], origin, inv, tmax, root_entry)) return best;

  const std::size_t node_count = bvh.nodes.size();
  const std::size_t tri_count = bvh.triangles.size();
  TraversalStack stack;
  stack.push({0, root_entry});
  while (!stack.empty()) {
    const auto [index, entry] = stack.pop();
    if (entry > tmax || index >= node_count) continue;
    const BvhNode& node = bvh.nodes[index];
    if (node.count > 0) {
      const std::size_t end = std::min<std::size_t>(std::size_t{node.first} + node.count, tri_count);
      for (std::size_t i = node.first; i < end; ++i) {
        const BvhTriangle& tri = bvh.triangles[i];
        const Vec3 e1 = tri.c1 - tri.c0;
        const Vec3 e2 = tri.c2 - tri.c0;
        const Vec3 p = cross(direction, e2);
        const float det = dot(e1, p);
        if (std::fabs(det) < 1e-12f) continue;
        const Vec3 s = origin - tri.c0;
        const float u = dot(s, p) / det;
        if (u < -0.00001f || u > 1.00001f) continue;
        const Vec3 q = cross(s, e1);
        const float v = dot(direction, q) / det;
        if (v < -0.00001f || u + v > 1.00001f) continue;
        const float t = dot(e2, q) / det;
        if (t <= 0.0f || t >= tmax) continue;
        const std::uint32_t id = bvh.triangle_ids[i];
        if (!filter(context, id)) continue;
        best = RayHit{true, t, id, u, v};
        if (any_hit) return best;
        tmax = t;
      }
      continue;
    }
    const std::uint32_t left = node.first, right = node.first + 1;
    float el = 0.0f, er = 0.0f;
    const bool hl = left < node_count && hit_box(bvh.nodes[left], origin, inv, tmax, el);
    const bool hr = right < node_count && hit_box(bvh.nodes[right], origin, inv, tmax, er);
    if (hl && hr) {
      if (er < el) {
        stack.push({left, el});
        stack.push({right, er});
      } else {
        stack.push({right, er});
        stack.push({left, el});
      }
    } else if (hl) {
      stack.push({left, el});
    } else if (hr) {
      stack.push({right, er});
    }
  }
  return best;
}

}  // namespace olv
