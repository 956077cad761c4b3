#include "geom/tangent_space.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <tbb/parallel_sort.h>

#include "core/parallel.hpp"

namespace olv {

namespace {

// Small-magnitude test of the method: anything at or below the smallest
// normal float counts as zero.
bool not_zero(float f) noexcept { return std::fabs(f) > FLT_MIN; }
bool not_zero(Vec3 v) noexcept { return not_zero(v.x) || not_zero(v.y) || not_zero(v.z); }

// v times the reciprocal of its length, without any guard (callers test
// not_zero first, as the method does).
Vec3 unit(Vec3 v) noexcept { return (1.0f / std::sqrt(dot(v, v))) * v; }

// v with its component along n removed, made unit length when not zero.
Vec3 project_unit(Vec3 v, Vec3 n) noexcept {
  const Vec3 p = v - dot(n, v) * n;
  return not_zero(p) ? unit(p) : p;
}

// The cosine of the method's 180-degree angular threshold, in floats.
constexpr float kThresholdCos = -1.0f;

struct Corner {
  Vec3 position, normal;
  Vec2 uv;
};

bool same_values(const Corner& a, const Corner& b) noexcept {
  return a.position == b.position && a.normal == b.normal && a.uv == b.uv;
}

// Word of a float for hashing: +0 and -0 compare equal, so they hash alike.
std::uint32_t hash_word(float f) noexcept { return f == 0.0f ? 0u : std::bit_cast<std::uint32_t>(f); }

std::uint64_t hash_values(const Corner& k) noexcept {
  const float words[8] = {k.position.x, k.position.y, k.position.z, k.normal.x,
                          k.normal.y,   k.normal.z,   k.uv.x,       k.uv.y};
  std::uint64_t h = 0x9e3779b97f4a7c15ull;
  for (float w : words) {
    h ^= hash_word(w);
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 29;
  }
  return h;
}

// The corners' values with corners of equal position, normal and uv welded
// into one: each corner has a label, equal for equal values, and the label
// reads back the values. Vertices are welded by value once (the missing
// vertex reads as zeros); a corner whose values hold a NaN equals nothing,
// not even another corner of the same vertex, and has a label of its own.
class WeldedCorners {
 public:
  WeldedCorners(std::span<const Vec3> positions, std::span<const Vec3> normals, std::span<const Vec2> uvs,
                std::span<const std::uint32_t> indices)
      : positions_(positions), normals_(normals), uvs_(uvs), indices_(indices) {
    const std::size_t nv = positions.size();
    nv_ = static_cast<std::uint32_t>(nv);
    vertex_label_.resize(nv + 1);
    std::size_t cap = 16;
    while (cap < (nv + 1) * 2) cap *= 2;
    std::vector<std::uint32_t> slots(cap, kNaN);
    for (std::uint32_t v = 0; v <= nv_; ++v) {
      const Corner k = vertex(v);
      if (!same_values(k, k)) {
        vertex_label_[v] = kNaN;
        continue;
      }
      std::size_t s = hash_values(k) & (cap - 1);
      while (slots[s] != kNaN && !same_values(vertex(slots[s]), k)) s = (s + 1) & (cap - 1);
      if (slots[s] == kNaN) slots[s] = v;
      vertex_label_[v] = slots[s];
    }
  }

  std::size_t label_count() const noexcept { return std::size_t{nv_} + 1 + indices_.size(); }

  std::uint32_t label(std::size_t corner) const noexcept {
    const std::uint32_t l = vertex_label_[vertex_of(corner)];
    return l != kNaN ? l : nv_ + 1 + static_cast<std::uint32_t>(corner);
  }

  Corner operator[](std::uint32_t label) const noexcept {
    return vertex(label <= nv_ ? label : vertex_of(label - nv_ - 1));
  }

 private:
  static constexpr std::uint32_t kNaN = UINT32_MAX;
  std::uint32_t vertex_of(std::size_t corner) const noexcept {
    const std::uint32_t v = indices_[corner];
    return v < nv_ ? v : nv_;
  }
  Corner vertex(std::uint32_t v) const noexcept {
    if (v >= nv_) return {};
    return {positions_[v], normals_[v], uvs_[v]};
  }

  std::span<const Vec3> positions_, normals_;
  std::span<const Vec2> uvs_;
  std::span<const std::uint32_t> indices_;
  std::uint32_t nv_ = 0;
  std::vector<std::uint32_t> vertex_label_;
};

struct Triangle {
  std::uint32_t face = 0;        // original triangle number
  std::uint32_t vert[3] = {};    // welded corner of each corner
  Vec3 os, ot;                   // first-order derivatives along u and v
  bool preserved = false;        // orientation preserving
  bool any = true;               // no usable derivatives: joins any group
  std::int32_t neighbor[3] = {-1, -1, -1};  // across edge i -> i+1
  std::int32_t group[3] = {-1, -1, -1};
};

// The triangles of all groups lie in one list, each group's side by side.
struct Group {
  std::uint32_t vertex = 0;  // welded corner the group is about
  bool preserved = false;
  std::size_t begin = 0, end = 0;  // range of the group list
};

int corner_of(const Triangle& t, std::uint32_t vertex) noexcept {
  return t.vert[0] == vertex ? 0 : (t.vert[1] == vertex ? 1 : (t.vert[2] == vertex ? 2 : -1));
}

void derive_triangle(Triangle& tri, const WeldedCorners& corners) {
  const Corner c0 = corners[tri.vert[0]];
  const Corner c1 = corners[tri.vert[1]];
  const Corner c2 = corners[tri.vert[2]];
  const float t21x = c1.uv.x - c0.uv.x, t21y = c1.uv.y - c0.uv.y;
  const float t31x = c2.uv.x - c0.uv.x, t31y = c2.uv.y - c0.uv.y;
  const Vec3 d1 = c1.position - c0.position;
  const Vec3 d2 = c2.position - c0.position;
  const float signed_area = t21x * t31y - t21y * t31x;
  const Vec3 os = t31y * d1 - t21y * d2;
  const Vec3 ot = (-t31x) * d1 + t21x * d2;
  tri.preserved = signed_area > 0.0f;
  if (!not_zero(signed_area)) return;
  const float abs_area = std::fabs(signed_area);
  const float len_os = std::sqrt(dot(os, os));
  const float len_ot = std::sqrt(dot(ot, ot));
  const float sign = tri.preserved ? 1.0f : -1.0f;
  if (not_zero(len_os)) tri.os = (sign / len_os) * os;
  if (not_zero(len_ot)) tri.ot = (sign / len_ot) * ot;
  const float mag_s = len_os / abs_area;
  const float mag_t = len_ot / abs_area;
  if (not_zero(mag_s) && not_zero(mag_t)) tri.any = false;
}

// Pairs triangles across shared edges running in opposite directions; of
// several candidates, the lowest triangle number wins, edges taken in order
// of their (smaller, larger) welded corners.
void link_neighbors(std::vector<Triangle>& tris) {
  struct Edge {
    std::uint32_t lo, hi, tri, edge;
  };
  std::vector<Edge> edges;
  edges.reserve(tris.size() * 3);
  for (std::uint32_t t = 0; t < tris.size(); ++t)
    for (std::uint32_t i = 0; i < 3; ++i) {
      const std::uint32_t a = tris[t].vert[i], b = tris[t].vert[i < 2 ? i + 1 : 0];
      edges.push_back({std::min(a, b), std::max(a, b), t, i});
    }
  tbb::parallel_sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) {
    if (x.lo != y.lo) return x.lo < y.lo;
    if (x.hi != y.hi) return x.hi < y.hi;
    return x.tri < y.tri;
  });
  // Within the run of one edge, each unpaired entry takes the first later
  // unpaired entry running the other way. One cursor per direction only
  // moves forward: what it passes can never be taken later.
  auto paired = [&](const Edge& e) { return tris[e.tri].neighbor[e.edge] != -1; };
  auto forward = [&](const Edge& e) { return tris[e.tri].vert[e.edge] == e.lo; };
  for (std::size_t start = 0; start < edges.size();) {
    std::size_t end = start + 1;
    while (end < edges.size() && edges[end].lo == edges[start].lo && edges[end].hi == edges[start].hi) ++end;
    std::size_t cursor[2] = {start, start};  // next candidate running forward, backward
    for (std::size_t i = start; i < end; ++i) {
      const Edge& ea = edges[i];
      if (paired(ea)) continue;
      const bool want_forward = !forward(ea);
      std::size_t& c = cursor[want_forward ? 0 : 1];
      while (c < end && (c <= i || forward(edges[c]) != want_forward || paired(edges[c]))) ++c;
      if (c == end) continue;
      const Edge& eb = edges[c];
      tris[ea.tri].neighbor[ea.edge] = static_cast<std::int32_t>(eb.tri);
      tris[eb.tri].neighbor[eb.edge] = static_cast<std::int32_t>(ea.tri);
    }
    start = end;
  }
}

// Walks from a seed corner around its vertex across shared edges, collecting
// the triangles of the seed's orientation (a triangle without derivatives
// takes the orientation of the first group reaching it). Depth first, the
// edge after the corner before the edge ahead of it.
void grow_group(std::vector<Triangle>& tris, Group& group, std::vector<std::uint32_t>& group_list,
                std::uint32_t group_id, std::uint32_t seed, int seed_corner, std::vector<std::int32_t>& stack) {
  group.begin = group_list.size();
  group_list.push_back(seed);
  tris[seed].group[seed_corner] = static_cast<std::int32_t>(group_id);
  stack.clear();
  auto push_around = [&](const Triangle& t, int i) {
    const std::int32_t right = t.neighbor[i > 0 ? i - 1 : 2];
    const std::int32_t left = t.neighbor[i];
    if (right >= 0) stack.push_back(right);
    if (left >= 0) stack.push_back(left);
  };
  push_around(tris[seed], seed_corner);
  while (!stack.empty()) {
    const auto ti = static_cast<std::uint32_t>(stack.back());
    stack.pop_back();
    Triangle& t = tris[ti];
    const int i = corner_of(t, group.vertex);
    if (i < 0 || t.group[i] != -1) continue;
    if (t.any && t.group[0] == -1 && t.group[1] == -1 && t.group[2] == -1) t.preserved = group.preserved;
    if (t.preserved != group.preserved) continue;
    group_list.push_back(ti);
    t.group[i] = static_cast<std::int32_t>(group_id);
    push_around(t, i);
  }
  group.end = group_list.size();
}

// Angle-weighted average of the members' projected derivatives at the
// group's vertex; members without derivatives add nothing.
Vec3 average_tangent(const std::vector<Triangle>& tris, const WeldedCorners& corners,
                     const std::vector<std::uint32_t>& members, std::uint32_t vertex) {
  Vec3 sum;
  for (const std::uint32_t m : members) {
    const Triangle& t = tris[m];
    if (t.any) continue;
    const int i = corner_of(t, vertex);
    const Vec3 n = corners[t.vert[i]].normal;
    const Vec3 os = project_unit(t.os, n);
    const Vec3 p0 = corners[t.vert[i > 0 ? i - 1 : 2]].position;
    const Vec3 p1 = corners[t.vert[i]].position;
    const Vec3 p2 = corners[t.vert[i < 2 ? i + 1 : 0]].position;
    const Vec3 v1 = project_unit(p0 - p1, n);
    const Vec3 v2 = project_unit(p2 - p1, n);
    float cos_angle = dot(v1, v2);
    cos_angle = cos_angle > 1.0f ? 1.0f : (cos_angle < -1.0f ? -1.0f : cos_angle);
    const auto angle = static_cast<float>(std::acos(static_cast<double>(cos_angle)));
    sum = sum + angle * os;
  }
  return not_zero(sum) ? unit(sum) : sum;
}

// Groups of more triangles than this (around one vertex of equal position,
// normal and uv) are not split by opposing derivatives.
constexpr std::size_t kLargestSplitGroup = 2048;

struct GroupScratch {
  std::vector<Vec3> os, ot;
  std::vector<std::uint32_t> members;
  std::vector<std::vector<std::uint32_t>> subgroups;
  std::vector<Vec3> subgroup_tangents;
};

// Gives each corner of the group the averaged tangent of the triangles
// around the vertex whose derivatives do not point the opposite way from
// its own triangle's.
void evaluate_group(const Group& g, const std::vector<std::uint32_t>& group_list, const std::vector<Triangle>& tris,
                    const WeldedCorners& corners, GroupScratch& scratch, std::vector<CornerTangent>& out) {
  const std::uint32_t* members_of_group = group_list.data() + g.begin;
  const std::size_t m = g.end - g.begin;
  const Vec3 normal = corners[g.vertex].normal;
  std::vector<Vec3>& os = scratch.os;
  std::vector<Vec3>& ot = scratch.ot;
  std::vector<std::uint32_t>& members = scratch.members;
  if (m > kLargestSplitGroup) {
    // Comparing every pair would take time quadratic in the group: all of
    // its triangles share one tangent.
    members.assign(members_of_group, members_of_group + m);
    std::sort(members.begin(), members.end());
    const Vec3 shared = average_tangent(tris, corners, members, g.vertex);
    for (std::size_t a = 0; a < m; ++a) {
      const Triangle& ta = tris[members_of_group[a]];
      out[3 * std::size_t{ta.face} + corner_of(ta, g.vertex)] = {shared, g.preserved};
    }
    return;
  }
  os.resize(m);
  ot.resize(m);
  for (std::size_t k = 0; k < m; ++k) {
    os[k] = project_unit(tris[members_of_group[k]].os, normal);
    ot[k] = project_unit(tris[members_of_group[k]].ot, normal);
  }
  scratch.subgroups.clear();
  scratch.subgroup_tangents.clear();
  for (std::size_t a = 0; a < m; ++a) {
    const Triangle& ta = tris[members_of_group[a]];
    members.clear();
    for (std::size_t b = 0; b < m; ++b) {
      const Triangle& tb = tris[members_of_group[b]];
      if (ta.any || tb.any || a == b || (dot(os[a], os[b]) > kThresholdCos && dot(ot[a], ot[b]) > kThresholdCos))
        members.push_back(members_of_group[b]);
    }
    std::sort(members.begin(), members.end());
    std::size_t s = 0;
    while (s < scratch.subgroups.size() && scratch.subgroups[s] != members) ++s;
    if (s == scratch.subgroups.size()) {
      scratch.subgroups.push_back(members);
      scratch.subgroup_tangents.push_back(average_tangent(tris, corners, members, g.vertex));
    }
    const int i = corner_of(ta, g.vertex);
    out[3 * std::size_t{ta.face} + i] = {scratch.subgroup_tangents[s], g.preserved};
  }
}

}  // namespace

std::vector<CornerTangent> tangent_space_corners(std::span<const Vec3> positions, std::span<const Vec3> normals,
                                                 std::span<const Vec2> uvs, std::span<const std::uint32_t> indices) {
  const std::size_t n = indices.size() / 3 * 3;
  const WeldedCorners corners(positions, normals, uvs, indices.first(n));

  // Good triangles first, in face order; those with coinciding corners are
  // handled at the end.
  const std::size_t faces = n / 3;
  std::vector<Triangle> tris;
  std::vector<std::uint32_t> degenerate;
  tris.reserve(faces);
  for (std::uint32_t f = 0; f < faces; ++f) {
    Triangle t;
    t.face = f;
    for (int i = 0; i < 3; ++i) t.vert[i] = corners.label(3 * std::size_t{f} + i);
    const Vec3 p0 = corners[t.vert[0]].position, p1 = corners[t.vert[1]].position, p2 = corners[t.vert[2]].position;
    if (p0 == p1 || p0 == p2 || p1 == p2) {
      degenerate.push_back(f);
      continue;
    }
    derive_triangle(t, corners);
    tris.push_back(t);
  }
  link_neighbors(tris);

  std::vector<Group> groups;
  std::vector<std::uint32_t> group_list;
  group_list.reserve(tris.size() * 3);
  std::vector<std::int32_t> stack;
  for (std::uint32_t t = 0; t < tris.size(); ++t) {
    if (tris[t].any) continue;
    for (int i = 0; i < 3; ++i) {
      if (tris[t].group[i] != -1) continue;
      const auto id = static_cast<std::uint32_t>(groups.size());
      groups.push_back(Group{tris[t].vert[i], tris[t].preserved});
      grow_group(tris, groups.back(), group_list, id, t, i, stack);
    }
  }

  // Unset corners read as (1, 0, 0), orientation not preserved. Groups
  // write disjoint corners, so they are evaluated in parallel.
  std::vector<CornerTangent> out(n, CornerTangent{Vec3{1.0f, 0.0f, 0.0f}, false});
  constexpr std::size_t kGroupsPerTask = 1024;
  par::for_each_index((groups.size() + kGroupsPerTask - 1) / kGroupsPerTask, [&](std::size_t block) {
    GroupScratch scratch;
    const std::size_t end = std::min(groups.size(), (block + 1) * kGroupsPerTask);
    for (std::size_t g = block * kGroupsPerTask; g < end; ++g) evaluate_group(groups[g], group_list, tris, corners, scratch, out);
  });

  // A corner of a degenerate triangle copies the first good corner of the
  // same welded vertex.
  if (!degenerate.empty()) {
    std::vector<std::int64_t> first_good(corners.label_count(), -1);
    for (const Triangle& t : tris)
      for (int i = 0; i < 3; ++i)
        if (first_good[t.vert[i]] < 0) first_good[t.vert[i]] = static_cast<std::int64_t>(3 * std::size_t{t.face} + i);
    for (const std::uint32_t f : degenerate)
      for (int i = 0; i < 3; ++i) {
        const std::int64_t src = first_good[corners.label(3 * std::size_t{f} + i)];
        if (src >= 0) out[3 * std::size_t{f} + i] = out[static_cast<std::size_t>(src)];
      }
  }
  return out;
}

}  // namespace olv
