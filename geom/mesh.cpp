/*
 * Builds indexed triangle meshes and derives, checks, joins, rescales and refines their vertex
 * data. Vertex attributes sit in parallel arrays addressed by the same index, and submeshes are
 * ranges of the index array, so code that adds vertices or triangles has to keep all of them in
 * step. Normals have to exist before tangents, which are made perpendicular to them. The helpers
 * that derive data skip triangles with out-of-range corners, which lets from_parts run them first
 * and leave the rejection to validate at the end.
 */
#include "geom/mesh.hpp"

#include <cmath>
#include <string>
#include <algorithm>
#include <vector>

#include "core/numeric.hpp"
#include "geom/tangent_space.hpp"

namespace olv {

namespace {

constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};

bool in_range(std::uint32_t i, std::size_t vertex_count) noexcept { return i < vertex_count; }

// The orthonormal vector Duff et al. build from a unit normal: the first
// axis of their branchless basis.
Vec3 duff_tangent(Vec3 n) noexcept {
  // The sign is taken from the sign bit so that s + n.z has a magnitude of at least 1 and the
  // division cannot blow up; -0 counts as negative. For n = (0, 0, 1), s is 1, a is -0.5 and the
  // result is (0, 1, 0).
  const float s = std::isnan(n.z) ? n.z : (std::signbit(n.z) ? -1.0f : 1.0f);
  const float a = -1.0f / (s + n.z);
  return {n.x * n.y * a, s + n.y * n.y * a, -n.y};
}

// Tangents from uv gradients, accumulated over the triangles of a vertex.
void uv_gradient_tangents(TriangleMesh& mesh) {
  // Reads uvs and writes tangents by vertex number, so both must already hold one entry per
  // vertex; generate_tangents sees to that before calling.
  const std::size_t nv = mesh.vertex_count();
  std::vector<Vec3> acc(nv);
  const std::size_t tris = mesh.indices.size() / 3;
  for (std::size_t t = 0; t < tris; ++t) {
    const std::uint32_t i0 = mesh.indices[3 * t], i1 = mesh.indices[3 * t + 1], i2 = mesh.indices[3 * t + 2];
    if (!in_range(i0, nv) || !in_range(i1, nv) || !in_range(i2, nv)) continue;
    const Vec3 e1 = mesh.positions[i1] - mesh.positions[i0];
    const Vec3 e2 = mesh.positions[i2] - mesh.positions[i0];
    const Vec2 d1 = mesh.uvs[i1] - mesh.uvs[i0];
    const Vec2 d2 = mesh.uvs[i2] - mesh.uvs[i0];
    // Twice the signed area of the triangle in uv space. Near zero the uvs do not define a
    // direction, and dividing would give huge or infinite tangents, so such triangles add nothing.
    const float det = d1.x * d2.y - d2.x * d1.y;
    if (std::fabs(det) < 1e-12f) continue;
    // Solves e1 = d1.x T + d1.y B and e2 = d2.x T + d2.y B for T, the direction in which u grows.
    // With e1 = (1, 0, 0), d1 = (1, 0), e2 = (0, 1, 0) and d2 = (0, 1), det is 1 and T is (1, 0,
    // 0).
    const Vec3 t3 = (e1 * d2.y - e2 * d1.y) / det;
    acc[i0] += t3;
    acc[i1] += t3;
    acc[i2] += t3;
  }
  for (std::size_t i = 0; i < nv; ++i) {
    const Vec3 t = normalize_or(acc[i], Vec3{1.0f, 0.0f, 0.0f});
    mesh.tangents[i] = {t.x, t.y, t.z, 1.0f};
  }
}

// Decides between the tangent-space generator and the uv-gradient path:
// true when there are indices and every group of three has two coinciding
// corners (or is a short trailing group).
bool all_degenerate(const TriangleMesh& mesh) {
  if (mesh.indices.empty()) return false;
  const std::size_t nv = mesh.vertex_count();
  auto same = [&](std::uint32_t a, std::uint32_t b) {
    const bool pa = in_range(a, nv), pb = in_range(b, nv);
    // Two out-of-range corners count as coinciding, while one in range and one out do not; either
    // way positions is not read past its end.
    if (!pa || !pb) return !pa && !pb;
    return mesh.positions[a] == mesh.positions[b];
  };
  for (std::size_t g = 0; g < mesh.indices.size(); g += 3) {
    if (g + 3 > mesh.indices.size()) continue;  // short tail: degenerate
    const std::uint32_t a = mesh.indices[g], b = mesh.indices[g + 1], c = mesh.indices[g + 2];
    if (!(same(a, b) || same(a, c) || same(b, c))) return false;
  }
  return true;
}

}  // namespace

std::expected<TriangleMesh, std::string> TriangleMesh::from_parts(std::vector<Vec3> positions,
                                                                  std::optional<std::vector<Vec3>> normals,
                                                                  std::vector<Vec2> uvs,
                                                                  std::vector<std::uint32_t> indices,
                                                                  std::string name) {
  TriangleMesh mesh;
  const auto count = static_cast<std::uint32_t>(indices.size());
  // The submesh copies the name, and the index count is read above, before the moves below empty
  // their sources.
  mesh.submeshes.push_back(Submesh{name, 0, 0, count});
  mesh.materials.push_back(std::move(name));
  if (normals) mesh.normals = std::move(*normals);
  mesh.positions = std::move(positions);
  mesh.uvs = std::move(uvs);
  mesh.indices = std::move(indices);
  // Covers both absent normals and a supplied array of the wrong length. Uvs of the wrong length
  // are likewise replaced, by zeros in generate_tangents, so neither mismatch reaches validate as
  // an error.
  if (mesh.normals.size() != mesh.positions.size()) compute_vertex_normals(mesh);
  generate_tangents(mesh);
  if (auto ok = mesh.validate(); !ok) return std::unexpected(std::move(ok.error()));
  return mesh;
}

std::expected<void, std::string> TriangleMesh::validate() const {
  const std::size_t nv = positions.size();
  if (normals.size() != nv || uvs.size() != nv || tangents.size() != nv)
    return std::unexpected("attribute counts differ: " + std::to_string(nv) + " positions, " +
                                       std::to_string(normals.size()) + " normals, " + std::to_string(uvs.size()) +
                                       " uvs, " + std::to_string(tangents.size()) + " tangents");
  if (!colors.empty() && colors.size() != nv)
    return std::unexpected(std::to_string(colors.size()) + " vertex colors for " + std::to_string(nv) + " vertices");
  if (indices.size() % 3 != 0) return std::unexpected(std::string("index count is not a multiple of 3"));
  if (indices.size() > std::size_t{kMaxMeshTriangles} * 3 + 2)
    return std::unexpected("mesh has more than " + std::to_string(kMaxMeshTriangles) + " triangles");
  for (const std::uint32_t i : indices)
    if (i >= nv) return std::unexpected("index " + std::to_string(i) + " out of range (" + std::to_string(nv) + " vertices)");
  for (const Vec3& p : positions)
    if (!is_finite(p)) return std::unexpected(std::string("mesh has non-finite positions"));
  // A mesh without a material list may still refer to material 0, so the limit is never below 1.
  const std::size_t material_limit = materials.size() > 1 ? materials.size() : 1;
  for (const Submesh& s : submeshes)
    if (std::size_t{s.start} + s.count > indices.size() || s.material >= material_limit)
      return std::unexpected("submesh " + s.name + " is out of range");
  return {};
}

void TriangleMesh::append(const TriangleMesh& other) {
  // The old sizes are taken before anything is inserted, because they are the offsets for the
  // appended data. Appending to a mesh of 4 vertices turns the other mesh's index 2 into 6. Both
  // meshes need complete normals, tangents and uvs, or the entries after the join no longer line
  // up with their positions.
  const std::size_t v = positions.size();
  const auto base_index = static_cast<std::uint32_t>(indices.size());
  const std::size_t base_material = materials.size();
  positions.insert(positions.end(), other.positions.begin(), other.positions.end());
  normals.insert(normals.end(), other.normals.begin(), other.normals.end());
  tangents.insert(tangents.end(), other.tangents.begin(), other.tangents.end());
  uvs.insert(uvs.end(), other.uvs.begin(), other.uvs.end());
  if (!colors.empty() || !other.colors.empty()) {
    constexpr Vec4 white{1.0f, 1.0f, 1.0f, 1.0f};
    // Once either side has colors the result needs one per vertex, so the uncolored side is filled
    // with white. Two uncolored meshes keep the array empty.
    colors.resize(v, white);
    colors.reserve(v + other.positions.size());
    for (std::size_t j = 0; j < other.positions.size(); ++j)
      colors.push_back(j < other.colors.size() ? other.colors[j] : white);
  }
  const auto shift = static_cast<std::uint32_t>(v);
  indices.reserve(indices.size() + other.indices.size());
  for (const std::uint32_t i : other.indices) indices.push_back(i + shift);
  materials.insert(materials.end(), other.materials.begin(), other.materials.end());
  for (Submesh s : other.submeshes) {
    s.material += base_material;
    s.start += base_index;
    submeshes.push_back(std::move(s));
  }
}

void compute_vertex_normals(TriangleMesh& mesh) {
  const std::size_t nv = mesh.vertex_count();
  std::vector<Vec3> acc(nv);
  const std::size_t tris = mesh.indices.size() / 3;
  for (std::size_t t = 0; t < tris; ++t) {
    const std::uint32_t i0 = mesh.indices[3 * t], i1 = mesh.indices[3 * t + 1], i2 = mesh.indices[3 * t + 2];
    if (!in_range(i0, nv) || !in_range(i1, nv) || !in_range(i2, nv)) continue;
    const Vec3 p0 = mesh.positions[i0];
    // Left unnormalised on purpose of the sum: its length is twice the triangle's area, so a
    // triangle of area 2 pulls a shared vertex's normal four times as hard as one of area 0.5.
    const Vec3 n = cross(mesh.positions[i1] - p0, mesh.positions[i2] - p0);
    acc[i0] += n;
    acc[i1] += n;
    acc[i2] += n;
  }
  // Vertices used by no triangle, or whose contributions cancel out, point up instead of having a
  // zero normal.
  for (Vec3& a : acc) a = normalize_or(a, kUp);
  mesh.normals = std::move(acc);
}

void generate_tangents(TriangleMesh& mesh) {
  const std::size_t nv = mesh.vertex_count();
  // Every vertex starts with a usable tangent, because vertices that no index refers to are not
  // written by the corner loop below.
  mesh.tangents.assign(nv, Vec4{1.0f, 0.0f, 0.0f, 1.0f});
  if (mesh.normals.size() != nv) compute_vertex_normals(mesh);
  if (mesh.uvs.size() != nv) mesh.uvs.assign(nv, Vec2{});

  if (mesh.indices.size() >= 3 && !all_degenerate(mesh)) {
    const std::vector<CornerTangent> corners =
        tangent_space_corners(mesh.positions, mesh.normals, mesh.uvs, mesh.indices);
    for (std::size_t c = 0; c < corners.size(); ++c) {
      const std::uint32_t v = mesh.indices[c];
      if (!in_range(v, nv)) continue;
      const Vec3 t = corners[c].tangent;
      // Corner c belongs to mesh.indices[c]. A vertex shared by several corners keeps the tangent
      // of the last one, as corners are not averaged here. The sign in w records the handedness of
      // the tangent frame.
      mesh.tangents[v] = {t.x, t.y, t.z, corners[c].orientation_preserved ? 1.0f : -1.0f};
    }
  } else {
    uv_gradient_tangents(mesh);
  }

  const std::size_t n = std::min(mesh.normals.size(), mesh.tangents.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 nm = mesh.normals[i];
    Vec4& tg = mesh.tangents[i];
    const Vec3 t = tg.xyz();
    // Removes the part of the tangent along the normal: for nm = (0, 0, 1) and t = (0.6, 0, 0.8)
    // it leaves (0.6, 0, 0), which is then scaled to (1, 0, 0).
    const Vec3 ortho = t - nm * dot(nm, t);
    const float inv = 1.0f / length(ortho);
    // A tangent parallel to the normal leaves length 0 and an infinite inverse; an overflowed
    // length gives an inverse of 0. Both fail the test and take a tangent built from the normal
    // alone.
    const Vec3 xyz = (std::isfinite(inv) && inv > 0.0f) ? ortho * inv : duff_tangent(nm);
    tg = {xyz.x, xyz.y, xyz.z, tg.w < 0.0f ? -1.0f : 1.0f};
  }
}

void fit_mesh_to_unit(std::vector<Vec3>& positions, float target) {
  if (positions.empty()) return;
  const Bounds3 b = mesh_bounds(positions);
  const Vec3 centre = (b.min + b.max) / 2.0f;
  const float half_diagonal = length(b.max - b.min) / 2.0f;
  if (is_finite(centre) && std::isfinite(half_diagonal)) {
    // Half the box diagonal becomes `target`: a box from (0, 0, 0) to (2, 4, 4) has diagonal 6, so
    // target 1 scales by 1/3. The floor keeps a mesh with all its points in one place from
    // dividing by zero; it lands on the origin.
    const float scale = target / fmax_num(half_diagonal, 0.0001f);
    for (Vec3& p : positions) p = (p - centre) * scale;
    return;
  }
  // Coordinates so large that their sums or squares overflow a float (a
  // span past 1e19 or so): the same fit in double precision, so that the
  // mesh is not squashed to a point nor made infinite.
  const double cx = (double{b.min.x} + b.max.x) / 2.0, cy = (double{b.min.y} + b.max.y) / 2.0,
               cz = (double{b.min.z} + b.max.z) / 2.0;
  const double dx = double{b.max.x} - b.min.x, dy = double{b.max.y} - b.min.y, dz = double{b.max.z} - b.min.z;
  const double scale = double{target} / std::max(std::sqrt(dx * dx + dy * dy + dz * dz) / 2.0, 0.0001);
  for (Vec3& p : positions)
    p = Vec3{static_cast<float>((p.x - cx) * scale), static_cast<float>((p.y - cy) * scale),
             static_cast<float>((p.z - cz) * scale)};
}

Bounds3 mesh_bounds(const std::vector<Vec3>& positions) {
  if (positions.empty()) return {};
  Bounds3 b{positions[0], positions[0]};
  for (const Vec3& p : positions) {
    b.min = min3(b.min, p);
    b.max = max3(b.max, p);
  }
  return b;
}

// Splits each triangle into four at its edge midpoints. The original vertices keep their numbers
// and midpoints are added after them, so old indices stay valid in the output. Triangles that
// share an edge by vertex number share its midpoint, while edges that merely coincide in position
// get one each.
TriangleMesh subdivide_mesh(const TriangleMesh& mesh) {
  TriangleMesh out;
  out.positions = mesh.positions;
  out.normals = mesh.normals;
  out.tangents = mesh.tangents;
  out.uvs = mesh.uvs;
  out.colors = mesh.colors;
  out.materials = mesh.materials;
  out.submeshes = mesh.submeshes;

  const std::size_t nv = mesh.vertex_count();
  // An attribute array that does not match the vertex count is copied as it is and gets no
  // midpoint entries.
  const bool lerp_normals = mesh.normals.size() == nv;
  const bool lerp_tangents = mesh.tangents.size() == nv;
  const bool lerp_uvs = mesh.uvs.size() == nv;
  const bool lerp_colors = mesh.colors.size() == nv;
  const std::size_t tris = mesh.indices.size() / 3;
  out.indices.reserve(tris * 12);

  // Every edge of every triangle, keyed by its two corners. Sorting the
  // keys finds the edges triangles share; two flat arrays, unlike a hash
  // map's many small nodes, go back to the system whole once freed.
  struct EdgeUse {
    std::uint64_t key;
    std::uint32_t use;  // 3 x the triangle's place among the kept ones + the edge
  };
  std::vector<std::uint32_t> kept;  // the triangles with corners in range
  kept.reserve(tris);
  for (std::size_t t = 0; t < tris; ++t)
    if (in_range(mesh.indices[3 * t], nv) && in_range(mesh.indices[3 * t + 1], nv) &&
        in_range(mesh.indices[3 * t + 2], nv))
      kept.push_back(static_cast<std::uint32_t>(t));
  // Use 7, for example, is edge 1 of kept triangle 2, running from its second corner to its third;
  // the modulo closes edge 2 back to the first corner.
  auto corner = [&](std::size_t use, int end) {
    const std::size_t t = kept[use / 3];
    const std::size_t e = use % 3;
    return mesh.indices[3 * t + (e + static_cast<std::size_t>(end)) % 3];
  };
  std::vector<EdgeUse> uses(kept.size() * 3);
  for (std::size_t u = 0; u < uses.size(); ++u) {
    const std::uint32_t a = corner(u, 0), b = corner(u, 1);
    // The smaller vertex number goes into the high half, so the edge gets the same key from either
    // direction: neighbouring triangles usually walk it in opposite ways.
    uses[u] = {(std::uint64_t{a < b ? a : b} << 32) | (a < b ? b : a), static_cast<std::uint32_t>(u)};
  }
  // Ties are ordered by use, so each run of equal keys starts with its lowest use. The midpoint
  // loop relies on that.
  std::sort(uses.begin(), uses.end(),
            [](const EdgeUse& x, const EdgeUse& y) { return x.key != y.key ? x.key < y.key : x.use < y.use; });
  // Each use points at its edge's first use; a first use makes the midpoint,
  // in the order of first uses, so the vertices come out as a walk over the
  // triangles would add them.
  std::vector<std::uint32_t> vertex_of(uses.size());
  for (std::size_t i = 0; i < uses.size();) {
    std::size_t j = i;
    for (; j < uses.size() && uses[j].key == uses[i].key; ++j) vertex_of[uses[j].use] = uses[i].use;
    i = j;
  }
  uses = {};
  for (std::size_t u = 0; u < vertex_of.size(); ++u) {
    if (vertex_of[u] != u) {
      // The first use has a lower number, so its entry already holds the midpoint's vertex number.
      // For triangles (0, 1, 2) and (2, 1, 3), use 3 points at use 1, which has become vertex 5.
      vertex_of[u] = vertex_of[vertex_of[u]];
      continue;
    }
    const std::uint32_t a = corner(u, 0), b = corner(u, 1);
    out.positions.push_back((out.positions[a] + out.positions[b]) / 2.0f);
    if (lerp_normals) out.normals.push_back(normalize_or(out.normals[a] + out.normals[b], Vec3{}));
    if (lerp_tangents) {
      const Vec4 ta = out.tangents[a], tb = out.tangents[b];
      const Vec3 t = normalize_or(ta.xyz() + tb.xyz(), Vec3{});
      // The handedness is taken from one end, not averaged, since the mean of 1 and -1 would be 0
      // and no sign at all.
      out.tangents.push_back({t.x, t.y, t.z, ta.w});
    }
    if (lerp_uvs) out.uvs.push_back((out.uvs[a] + out.uvs[b]) / 2.0f);
    if (lerp_colors) out.colors.push_back((out.colors[a] + out.colors[b]) / 2.0f);
    vertex_of[u] = static_cast<std::uint32_t>(out.positions.size() - 1);
  }

  for (std::size_t k = 0; k < kept.size(); ++k) {
    const std::size_t t = kept[k];
    const std::uint32_t i0 = mesh.indices[3 * t], i1 = mesh.indices[3 * t + 1], i2 = mesh.indices[3 * t + 2];
    const std::uint32_t m01 = vertex_of[3 * k], m12 = vertex_of[3 * k + 1], m20 = vertex_of[3 * k + 2];
    // Three corner triangles and then the middle one, all wound like the original so that they
    // face the same way.
    for (std::uint32_t i : {i0, m01, m20, m01, i1, m12, m20, m12, i2, m01, m12, m20}) out.indices.push_back(i);
  }
  for (Submesh& s : out.submeshes) {
    // With every triangle kept, each becomes four in the same place in the order, so a range
    // starting at index 6 now starts at 24.
    s.start *= 4;
    s.count *= 4;
  }
  return out;
}

}  // namespace olv
