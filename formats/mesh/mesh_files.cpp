/*
 * Turns the bytes of a mesh file into one finished TriangleMesh or a refusal message. load_mesh
 * picks a reader by the file extension; the OBJ path parses separate objects, joins their vertex
 * arrays with shifted indices and passes them to build_triangle_mesh, which refuses non-finite
 * values. load_mesh then refuses a mesh without area, replaces texture coordinates that are all
 * alike, fits the mesh, generates tangents and validates the result.
 */
#include "formats/mesh/mesh_files.hpp"

#include <cmath>
#include <limits>

#include "core/numeric.hpp"
#include "formats/mesh/mesh_limits.hpp"
#include "formats/mesh/obj_reader.hpp"

namespace olv {

std::expected<TriangleMesh, std::string> build_triangle_mesh(std::vector<Vec3> positions,
                                                             std::optional<std::vector<Vec3>> normals,
                                                             std::vector<Vec2> texcoords,
                                                             std::vector<std::uint32_t> indices) {
  // Runs before from_parts, so that normals computed from the positions start from finite numbers.
  for (const Vec3& p : positions)
    if (!is_finite(p)) return std::unexpected(std::string("the mesh has non-finite (NaN or infinite) positions"));
  if (normals)
    for (const Vec3& n : *normals)
      if (!is_finite(n)) return std::unexpected(std::string("the mesh has non-finite (NaN or infinite) normals"));
  for (const Vec2& t : texcoords)
    if (!std::isfinite(t.x) || !std::isfinite(t.y))
      return std::unexpected(std::string("the mesh has non-finite (NaN or infinite) UVs"));
  // Readers without texture coordinates for some vertices give (0, 0) there.
  if (texcoords.size() != positions.size()) texcoords.assign(positions.size(), Vec2{});
  auto mesh = TriangleMesh::from_parts(std::move(positions), std::move(normals), std::move(texcoords),
                                       std::move(indices), "material");
  if (!mesh) return std::unexpected("invalid mesh: " + mesh.error());
  return std::move(*mesh);
}

namespace {


// Shifts an object's own index to its place in the joined arrays: index 2 of an object that starts
// at vertex 10 becomes 12. A sum past 32 bits becomes UINT32_MAX rather than wrapping round to the
// number of an unrelated vertex.
std::uint32_t offset_index(std::uint32_t index, std::size_t base) {
  const std::uint64_t sum = std::uint64_t{index} + base;
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(sum);
}

std::expected<TriangleMesh, std::string> load_obj_mesh(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Counting comes before parsing, so an oversized file is refused before read_obj builds arrays
  // for it.
  if (!obj_within_limits(text)) return std::unexpected(std::string(kTooLarge));
  std::expected<std::vector<ObjObject>, std::string> objects;
  try {
    objects = read_obj(text);
  } catch (...) {
    return std::unexpected(std::string("the OBJ parser failed on this file"));
  }
  if (!objects) return std::unexpected("OBJ: " + objects.error());

  std::vector<Vec3> positions, normals;
  std::vector<Vec2> texcoords;
  std::vector<std::uint32_t> indices;
  for (const ObjObject& o : *objects) {
    const std::size_t n = o.positions.size();
    const std::size_t base = positions.size();
    if (base + n > kMeshFileMaxVertices) return std::unexpected(std::string(kTooLarge));
    const bool with_normals = o.normals.size() == n;
    for (std::size_t i = 0; i < n; ++i) {
      positions.push_back(o.positions[i]);
      if (with_normals) normals.push_back(o.normals[i]);
      // OBJ measures v upwards from the bottom of the image, hence the flip: 0.25 becomes 0.75. An
      // object without coordinates gets defaults, which keeps texcoords as long as positions.
      texcoords.push_back(i < o.texcoords.size() ? Vec2{o.texcoords[i].x, 1.0f - o.texcoords[i].y} : Vec2{});
    }
    for (std::size_t t = 0; t + 3 <= o.indices.size(); t += 3) {
      const std::uint32_t a = o.indices[t], b = o.indices[t + 1], c = o.indices[t + 2];
      if (a >= n || b >= n || c >= n) continue;
      if (indices.size() >= kMeshFileMaxIndices) return std::unexpected(std::string(kTooLarge));
      for (const std::uint32_t i : {a, b, c}) indices.push_back(offset_index(i, base));
    }
  }
  std::optional<std::vector<Vec3>> given;
  // One object without normals leaves this array shorter than positions. All normals are then
  // dropped and computed anew, since an entry's place no longer tells which vertex it belongs to.
  if (normals.size() == positions.size()) given = std::move(normals);
  return build_triangle_mesh(std::move(positions), std::move(given), std::move(texcoords), std::move(indices));
}

// Texture coordinates from the box of the positions, projected along the
// normal's largest axis, for meshes whose coordinates are all alike.
void planar_texcoords(TriangleMesh& mesh) {
  const Bounds3 b = mesh_bounds(mesh.positions);
  const Vec3 ext = b.max - b.min;
  // One scale for all axes keeps the proportions. For a box of 4 by 2 by 0 starting at the origin,
  // e is 4, and the corner (4, 2, 0) with normal (0, 0, 1) gets (1, 0.5). The lower bound prevents
  // a division by zero when all positions coincide.
  const float e = fmax_num(fmax_num(fmax_num(ext.x, ext.y), ext.z), 0.000001f);
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    const Vec3 p = mesh.positions[i];
    const float ax = (p.x - b.min.x) / e, ay = (p.y - b.min.y) / e, az = (p.z - b.min.z) / e;
    const Vec3 n = mesh.normals[i];
    const float nx = std::fabs(n.x), ny = std::fabs(n.y), nz = std::fabs(n.z);
    // Ties go to x first, then to y over z, so a zero normal is projected along x.
    if (nx >= ny && nx >= nz)
      mesh.uvs[i] = {az, 1.0f - ay};
    else if (nz > ny)
      mesh.uvs[i] = {ax, 1.0f - ay};
    else
      mesh.uvs[i] = {ax, az};
  }
}

// Whether some triangle has corners that are not all on one line.
bool has_area(const TriangleMesh& mesh) {
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const Vec3 p0 = mesh.positions[mesh.indices[t]];
    const Vec3 c = cross(mesh.positions[mesh.indices[t + 1]] - p0, mesh.positions[mesh.indices[t + 2]] - p0);
    if (c.x != 0.0f || c.y != 0.0f || c.z != 0.0f) return true;
  }
  return false;
}

}  // namespace

std::expected<TriangleMesh, std::string> load_mesh(std::string_view name, std::span<const std::uint8_t> bytes) {
  const std::size_t dot = name.rfind('.');
  // "part.v2.OBJ" gives "obj"; a name without a dot gives an empty extension, which matches no
  // reader.
  std::string ext = dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

  std::expected<TriangleMesh, std::string> read;
  if (ext == "obj")
    read = load_obj_mesh(bytes);
  else if (ext == "gltf" || ext == "glb")
    read = load_gltf_mesh(bytes);
  else
    return std::unexpected("unsupported mesh format `" + ext + "` (OBJ, glTF or GLB)");
  if (!read) return read;

  TriangleMesh& mesh = *read;
  if (mesh.indices.empty() || mesh.positions.empty())
    return std::unexpected(std::string("the mesh has no triangles"));
  // Points, lines and faces along one line read as triangles without area:
  // a file of nothing else would load as an empty view.
  if (!has_area(mesh)) return std::unexpected(std::string("the mesh has no area: its faces are only points or lines"));
  bool uniform = true;
  for (const Vec2& t : mesh.uvs) uniform = uniform && t == mesh.uvs.front();
  if (uniform) planar_texcoords(mesh);
  fit_mesh_to_unit(mesh.positions, 1.0f);
  // Tangents follow the texture coordinates, so this must come after planar_texcoords may have
  // replaced them.
  generate_tangents(mesh);
  if (auto ok = mesh.validate(); !ok) return std::unexpected("invalid mesh: " + ok.error());
  return read;
}

}  // namespace olv
