/*
 * Turns triangle meshes into the immutable bundle the renderer casts rays against, either from a
 * built-in shape or from a source mesh displaced by a height map. Both routes end in the same
 * preparation step, which fills in normals and tangents, builds the hierarchy and measures the
 * bounds. Shapes are kept in a process-wide table behind a mutex, while displaced meshes are built
 * afresh on each call. Displacement works per group of coinciding vertices, so that seams do not
 * tear open.
 */
#include "render/preview_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/numeric.hpp"
#include "geom/primitives.hpp"
#include "render/preview_material.hpp"

namespace olv {
namespace {

// Positions that agree to 1/10000 share a key, so vertices split along uv or
// normal seams move together.
struct WeldKey {
  std::int32_t x, y, z;
  friend bool operator==(const WeldKey&, const WeldKey&) = default;
};
struct WeldKeyHash {
  // Each coordinate is made unsigned 32-bit first, so a negative one does not sign-extend over the
  // upper half of the hash. The final shift folds high bits into the low ones.
  std::size_t operator()(const WeldKey& k) const noexcept {
    std::uint64_t h = static_cast<std::uint32_t>(k.x);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(k.y);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(k.z);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// Scales by 10000 and rounds: 0.12341 and 0.12344 both become 1234.
WeldKey weld_key(Vec3 p) noexcept {
  return {saturating_round<std::int32_t>(p.x * 10000.0f), saturating_round<std::int32_t>(p.y * 10000.0f),
          saturating_round<std::int32_t>(p.z * 10000.0f)};
}

}  // namespace

// The hierarchy and bounds are taken from the local mesh before it is moved into shared ownership,
// so the move has to stay last. The radius floor keeps sizes derived from it, such as the camera
// distance, above zero even for a mesh that is a single point.
PreviewMesh prepare_preview_mesh(TriangleMesh mesh) {
  if (mesh.normals.size() != mesh.positions.size()) compute_vertex_normals(mesh);
  if (mesh.tangents.size() != mesh.positions.size()) generate_tangents(mesh);
  PreviewMesh out;
  out.bvh = std::make_shared<const Bvh>(build_bvh(mesh));
  const Bounds3 b = mesh_bounds(mesh.positions);
  out.centre = (b.min + b.max) * 0.5f;
  out.radius = fmax_num(0.5f * length(b.max - b.min), 0.001f);
  out.mesh = std::make_shared<const TriangleMesh>(std::move(mesh));
  return out;
}

PreviewMesh preview_mesh_for_shape(std::string_view scene_id) {
  // Each shape is prepared once per process and shared (it is immutable):
  // the 3D view asks again whenever the open package's scene changes, on
  // the GUI thread. Unknown ids share the rounded box's entry, so the
  // entries stay as few as the shapes.
  struct Shapes {
    std::mutex mutex;
    std::map<std::string, PreviewMesh, std::less<>> by_id;
  };
  static Shapes shapes;
  auto stored = [&](std::string_view key) -> std::optional<PreviewMesh> {
    const std::lock_guard lock(shapes.mutex);
    if (const auto it = shapes.by_id.find(key); it != shapes.by_id.end()) return it->second;
    return std::nullopt;
  };
  // The lock is held only for the lookup, so preparing one shape does not block callers asking for
  // another.
  if (std::optional<PreviewMesh> found = stored(scene_id)) return *std::move(found);
  std::optional<TriangleMesh> shape = preview_primitive(scene_id);
  const std::string_view key = shape ? scene_id : std::string_view{};
  if (!shape) {
    if (std::optional<PreviewMesh> found = stored(key)) return *std::move(found);
    shape = preview_primitive("rounded_cube");  // the rounded box, part "Box"
  }
  // Done before preparation, because the mesh is const afterwards. A u of 0..1 becomes 0..2, and
  // the wrapping sampler reads 1.25 like 0.25.
  if (scene_id == "sphere")
    for (Vec2& uv : shape->uvs) uv.x *= 2.0f;
  PreviewMesh prepared = prepare_preview_mesh(std::move(*shape));
  const std::lock_guard lock(shapes.mutex);
  // Two first callers may both have prepared it: the first one stored wins.
  return shapes.by_id.try_emplace(std::string(key), std::move(prepared)).first->second;
}

PreviewMesh build_displaced_preview_mesh(const TriangleMesh& source, const Image& height_map,
                                         const DisplacementSettings& settings) {
  TriangleMesh mesh = source;
  if (mesh.normals.size() != mesh.positions.size()) compute_vertex_normals(mesh);
  // Subdivides only while four times the triangle count still fits the budget. With 500000, 12
  // triangles grow to 196608 and stop, since 786432 would exceed it. A source already over budget
  // keeps its triangles.
  while (mesh.indices.size() >= 3 && 4 * std::uint64_t{mesh.indices.size() / 3} <= settings.max_triangles)
    mesh = subdivide_mesh(mesh);

  const Image height = resample_image(height_map, std::min(height_map.width(), 512u),
                                      std::min(height_map.height(), 512u), true);
  // Non-finite settings fall back to harmless values; a scale of 0 leaves each vertex in place.
  const float level = std::isfinite(settings.level) ? std::clamp(settings.level, 0.0f, 1.0f) : 0.0f;
  const float scale = std::isfinite(settings.scale) ? settings.scale : 0.0f;
  const float tiling = std::isfinite(settings.tiling) ? std::max(settings.tiling, 0.01f) : 1.0f;

  const std::size_t vertex_count = mesh.positions.size();
  std::unordered_map<WeldKey, std::uint32_t, WeldKeyHash> groups;
  groups.reserve(vertex_count);
  std::vector<std::uint32_t> group_of(vertex_count);
  for (std::size_t i = 0; i < vertex_count; ++i) {
    // The group number is the table size before insertion, so numbers are dense and can index the
    // vectors below: keys A, B, A, C give 0, 1, 0, 2.
    const auto [it, inserted] = groups.try_emplace(weld_key(mesh.positions[i]), static_cast<std::uint32_t>(groups.size()));
    group_of[i] = it->second;
  }
  const std::size_t group_count = groups.size();
  groups = {};

  std::vector<Vec3> normal_sum(group_count);
  std::vector<float> height_sum(group_count, 0.0f);
  std::vector<std::uint32_t> seen(group_count, 0);
  // Vertices lacking a normal or uv add nothing to the sums, but still move with their group if
  // another member was sampled.
  const std::size_t sampled = std::min({vertex_count, mesh.normals.size(), mesh.uvs.size()});
  for (std::size_t i = 0; i < sampled; ++i) {
    const std::uint32_t g = group_of[i];
    normal_sum[g] += mesh.normals[i];
    const Vec2 uv = mesh.uvs[i];
    const Rgba c = sample_image_wrapped(height, uv.x * tiling, uv.y * tiling);
    // Heights are averaged per group: two seam copies reading 0.2 and 0.6 both move as if they had
    // read 0.4.
    height_sum[g] += height.color() ? luma(c) : c[0];
    ++seen[g];
  }

  std::vector<Vec3> offset(vertex_count);
  for (std::size_t i = 0; i < vertex_count; ++i) {
    const std::uint32_t g = group_of[i];
    if (seen[g] == 0) continue;
    const float h = height_sum[g] / static_cast<float>(seen[g]);
    // With scale 0.1 and level 0.5, a height of 0.8 moves the group 0.03 outward and 0.2 moves it
    // 0.03 inward. Normals that cancel out give a zero direction, hence no movement.
    offset[i] = normalize_or(normal_sum[g], {}) * scale * (h - level);
  }

  if (settings.recompute_normals) {
    std::vector<Vec3> face_sum(group_count);
    std::vector<bool> touched(group_count, false);
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
      if (a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
      const Vec3 p0 = mesh.positions[a] + offset[a];
      // Left unnormalised, so larger triangles weigh more in the sum. Offsets are added here by
      // hand, which is why this pass must run before the positions are updated.
      const Vec3 face = cross(mesh.positions[b] + offset[b] - p0, mesh.positions[c] + offset[c] - p0);
      for (std::uint32_t v : {a, b, c}) {
        face_sum[group_of[v]] += face;
        touched[group_of[v]] = true;
      }
    }
    const std::size_t with_normal = std::min(vertex_count, mesh.normals.size());
    for (std::size_t i = 0; i < with_normal; ++i) {
      const std::uint32_t g = group_of[i];
      if (!touched[g]) continue;
      const float len = length(face_sum[g]);
      // A degenerate sum keeps the vertex's earlier normal.
      if (std::isfinite(len) && len > 0.0f) mesh.normals[i] = face_sum[g] / len;
    }
  }

  for (std::size_t i = 0; i < vertex_count; ++i) mesh.positions[i] += offset[i];
  return prepare_preview_mesh(std::move(mesh));
}

}  // namespace olv
