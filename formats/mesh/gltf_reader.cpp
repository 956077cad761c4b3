#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <expected>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/mesh/mesh_limits.hpp"
#include "formats/mesh/mesh_files.hpp"
#include "formats/mesh/obj_reader.hpp"

namespace olv {

namespace {

// An accessor without a buffer view reads as zeros: positions made of
// nothing but zeros give only degenerate triangles. (The glTF reader itself
// refuses index accessors without one.)
constexpr const char* kNoPositionData = "the mesh has no area: its positions hold no data";

// The glTF reader recurses once per level of the JSON (its "extras" may nest
// freely), so deeper text is refused before it is handed over.
constexpr std::size_t kMaxJsonDepth = 128;

// Whether no more than `limit` arrays and objects are open at once in the
// text; anything that is not valid JSON is left to the reader to refuse.
bool json_nests_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

// The JSON text of a glTF file: all of it, or the first chunk of a binary
// container (as far as the bytes go).
std::string_view gltf_json_text(std::span<const std::uint8_t> bytes, bool binary) {
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  if (!binary) return {text, bytes.size()};
  if (bytes.size() < 20) return {};
  const std::size_t length = std::size_t{bytes[12]} | (std::size_t{bytes[13]} << 8) |
                             (std::size_t{bytes[14]} << 16) | (std::size_t{bytes[15]} << 24);
  return {text + 20, std::min(length, bytes.size() - 20)};
}

// A file the reader cannot make sense of in a way it does not report
// itself: the load fails with the reader-failure message.
struct GltfFailure {};

// Refuse every file: only the container's own bytes are read.
bool no_file_exists(const std::string&, void*) { return false; }
std::string same_path(const std::string& path, void*) { return path; }
bool no_file_read(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  if (err != nullptr) *err += "external reference refused: " + path + "\n";
  return false;
}
bool no_file_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err != nullptr) *err += "writing is not supported\n";
  return false;
}
// Images are not needed: nothing is decoded or kept.
bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  return true;
}

std::size_t component_size(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: throw GltfFailure{};
  }
}

std::size_t component_count(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    default: throw GltfFailure{};
  }
}

// The elements of one accessor, every read checked against its buffer.
class AccessorView {
 public:
  AccessorView(const tinygltf::Model& model, int index, int want_type) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size()) throw GltfFailure{};
    const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(index)];
    if (a.type != want_type || a.sparse.isSparse) throw GltfFailure{};
    component_type_ = a.componentType;
    normalized_ = a.normalized;
    count_ = a.count;
    components_ = component_count(a.type);
    const std::size_t element = components_ * component_size(a.componentType);
    if (a.bufferView < 0) return;  // all zeros
    if (static_cast<std::size_t>(a.bufferView) >= model.bufferViews.size()) throw GltfFailure{};
    const tinygltf::BufferView& v = model.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= model.buffers.size()) throw GltfFailure{};
    const std::vector<unsigned char>& data = model.buffers[static_cast<std::size_t>(v.buffer)].data;
    stride_ = v.byteStride != 0 ? v.byteStride : element;
    if (stride_ < element) throw GltfFailure{};
    std::size_t start = 0, view_end = 0, span = 0, last = 0;
    if (__builtin_add_overflow(v.byteOffset, v.byteLength, &view_end) || view_end > data.size() ||
        __builtin_add_overflow(v.byteOffset, a.byteOffset, &start))
      throw GltfFailure{};
    if (count_ > 0) {
      if (__builtin_mul_overflow(count_ - 1, stride_, &span) || __builtin_add_overflow(start, span, &last) ||
          __builtin_add_overflow(last, element, &last) || last > view_end)
        throw GltfFailure{};
    }
    base_ = data.data() + start;
  }

  std::size_t count() const noexcept { return count_; }
  // False when the accessor has no buffer view: every element reads as zeros.
  bool has_data() const noexcept { return base_ != nullptr; }
  int component_type() const noexcept { return component_type_; }
  bool normalized() const noexcept { return normalized_; }

  // Component c of element i as its raw type.
  template <class T>
  T raw(std::size_t i, std::size_t c) const noexcept {
    if (base_ == nullptr) return T{};
    T out;
    std::memcpy(&out, base_ + i * stride_ + c * sizeof(T), sizeof(T));
    return out;
  }

 private:
  const unsigned char* base_ = nullptr;
  std::size_t stride_ = 0, count_ = 0, components_ = 0;
  int component_type_ = 0;
  bool normalized_ = false;
};

// The node's local transform: its matrix, or translation x rotation x scale.
Mat4 node_transform(const tinygltf::Node& node) {
  Mat4 m = Mat4::identity();
  if (node.matrix.size() == 16) {
    for (int i = 0; i < 16; ++i) m.c[i / 4][i % 4] = static_cast<float>(node.matrix[static_cast<std::size_t>(i)]);
    return m;
  }
  float t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
  if (node.translation.size() == 3)
    for (int i = 0; i < 3; ++i) t[i] = static_cast<float>(node.translation[static_cast<std::size_t>(i)]);
  if (node.rotation.size() == 4)
    for (int i = 0; i < 4; ++i) q[i] = static_cast<float>(node.rotation[static_cast<std::size_t>(i)]);
  if (node.scale.size() == 3)
    for (int i = 0; i < 3; ++i) s[i] = static_cast<float>(node.scale[static_cast<std::size_t>(i)]);
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const float r[3][3] = {
      // r[column][row]
      {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
      {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
      {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)},
  };
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) m.c[col][row] = r[col][row] * s[col];
  for (int row = 0; row < 3; ++row) m.c[3][row] = t[row];
  return m;
}

// Every node's transform in the scene: its parents' composed with its own.
// A node listed as the child of several parents keeps the first; children
// that are no node are passed over; a loop of parents is refused.
std::expected<std::vector<Mat4>, std::string> world_transforms(const tinygltf::Model& model) {
  const std::size_t count = model.nodes.size();
  constexpr std::size_t kNoParent = SIZE_MAX;
  std::vector<std::size_t> parent(count, kNoParent);
  for (std::size_t i = 0; i < count; ++i)
    for (const int child : model.nodes[i].children) {
      if (child < 0 || static_cast<std::size_t>(child) >= count) continue;
      if (parent[static_cast<std::size_t>(child)] == kNoParent) parent[static_cast<std::size_t>(child)] = i;
    }
  std::vector<Mat4> world(count);
  std::vector<bool> done(count, false);
  std::vector<std::size_t> chain;
  for (std::size_t i = 0; i < count; ++i) {
    // Up to the first node already placed (or a root), then down again.
    chain.clear();
    for (std::size_t n = i; n != kNoParent && !done[n]; n = parent[n]) {
      if (chain.size() == count)
        return std::unexpected("glTF: node " + std::to_string(n) + " is among its own parents");
      chain.push_back(n);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const std::size_t up = parent[*it];
      const Mat4 local = node_transform(model.nodes[*it]);
      world[*it] = up == kNoParent ? local : world[up] * local;
      done[*it] = true;
    }
  }
  return world;
}

// The upper 3 x 3 of `m` scaled by a power of two that brings its largest
// entry to [0.5, 1), the rest zero: products of its entries neither
// overflow nor underflow for a node scaled by 1e20 or 1e-20, and the
// scaling is exact, so a unit normal or a determinant's sign come out as
// without it.
Mat4 linear_part_near_one(const Mat4& m) {
  float largest = 0.0f;
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) largest = std::max(largest, std::fabs(m.c[col][row]));
  int exponent = 0;
  if (largest > 0.0f && std::isfinite(largest)) std::frexp(largest, &exponent);
  Mat4 out;
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row)
      out.c[col][row] = col < 3 && row < 3 ? std::ldexp(m.c[col][row], -exponent) : 0.0f;
  return out;
}

// The determinant of the upper 3 x 3 of `m`: below zero when it mirrors.
float linear_determinant(const Mat4& m) {
  return m.c[0][0] * (m.c[1][1] * m.c[2][2] - m.c[2][1] * m.c[1][2]) -
         m.c[1][0] * (m.c[0][1] * m.c[2][2] - m.c[2][1] * m.c[0][2]) +
         m.c[2][0] * (m.c[0][1] * m.c[1][2] - m.c[1][1] * m.c[0][2]);
}

// The matrix that carries normals under `m`: the inverse transpose of its
// upper 3 x 3, as its cofactors with the determinant's sign (its size drops
// out when the normal is made unit length).
Mat4 normal_transform(const Mat4& transform) {
  const Mat4 m = linear_part_near_one(transform);
  auto e = [&](int row, int col) { return m.c[col][row]; };
  const float sign = linear_determinant(m) < 0.0f ? -1.0f : 1.0f;
  Mat4 n;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      const int r1 = (row + 1) % 3, r2 = (row + 2) % 3, c1 = (col + 1) % 3, c2 = (col + 2) % 3;
      n.c[col][row] = sign * (e(r1, c1) * e(r2, c2) - e(r1, c2) * e(r2, c1));
    }
  return n;
}

struct Merged {
  std::vector<Vec3> positions, normals;
  std::vector<Vec2> texcoords;
  std::vector<std::uint32_t> indices;
  bool all_normals = true;
};

// Appends one triangle primitive; "" or the limit message.
std::string read_primitive(const tinygltf::Model& model, const tinygltf::Primitive& prim, const Mat4& m,
                           Merged& out) {
  const auto position = prim.attributes.find("POSITION");
  if (position == prim.attributes.end()) return {};
  if (position->second < 0 || static_cast<std::size_t>(position->second) >= model.accessors.size())
    throw GltfFailure{};
  const std::size_t n = model.accessors[static_cast<std::size_t>(position->second)].count;
  const std::size_t base = out.positions.size();
  if (n > kMeshFileMaxVertices - base) return kTooLarge;
  const AccessorView pos(model, position->second, TINYGLTF_TYPE_VEC3);
  if (pos.component_type() != TINYGLTF_COMPONENT_TYPE_FLOAT) throw GltfFailure{};
  if (n > 0 && !pos.has_data()) return kNoPositionData;

  const auto normal = prim.attributes.find("NORMAL");
  if (normal == prim.attributes.end()) {
    out.all_normals = false;
  } else {
    const AccessorView nv(model, normal->second, TINYGLTF_TYPE_VEC3);
    if (nv.component_type() != TINYGLTF_COMPONENT_TYPE_FLOAT) throw GltfFailure{};
    if (nv.count() != n) out.all_normals = false;
    // Normals of another count are dropped at the end; zeros need no check.
    const std::size_t read = nv.count() != n && !nv.has_data() ? 0 : nv.count();
    const Mat4 normal_matrix = normal_transform(m);
    for (std::size_t i = 0; i < read; ++i) {
      const Vec4 v = normal_matrix * Vec4{nv.raw<float>(i, 0), nv.raw<float>(i, 1), nv.raw<float>(i, 2), 0.0f};
      const Vec3 t = v.xyz();
      if (!is_finite(t)) return "the mesh has non-finite (NaN or infinite) normals";
      if (out.normals.size() >= kMeshFileMaxVertices) return kTooLarge;
      out.normals.push_back(normalize_or(t, Vec3{}));
    }
  }

  const auto texcoord = prim.attributes.find("TEXCOORD_0");
  std::size_t read_uvs = 0;
  if (texcoord != prim.attributes.end()) {
    const AccessorView tv(model, texcoord->second, TINYGLTF_TYPE_VEC2);
    const int type = tv.component_type();
    const bool is_float = type == TINYGLTF_COMPONENT_TYPE_FLOAT;
    const bool is_byte = type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && tv.normalized();
    const bool is_short = type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT && tv.normalized();
    if (!is_float && !is_byte && !is_short) throw GltfFailure{};
    read_uvs = std::min(tv.count(), n);  // kept in step with the positions
    for (std::size_t i = 0; i < read_uvs; ++i) {
      if (out.texcoords.size() >= kMeshFileMaxVertices) return kTooLarge;
      Vec2 uv;
      if (is_float)
        uv = {tv.raw<float>(i, 0), tv.raw<float>(i, 1)};
      else if (is_byte)
        uv = {tv.raw<std::uint8_t>(i, 0) / 255.0f, tv.raw<std::uint8_t>(i, 1) / 255.0f};
      else
        uv = {tv.raw<std::uint16_t>(i, 0) / 65535.0f, tv.raw<std::uint16_t>(i, 1) / 65535.0f};
      out.texcoords.push_back(uv);
    }
  }
  for (std::size_t i = read_uvs; i < n; ++i) out.texcoords.push_back({});

  const bool reversed = linear_determinant(linear_part_near_one(m)) < 0.0f;
  auto add_triangle = [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) -> bool {
    if (a >= n || b >= n || c >= n) return true;
    if (out.indices.size() >= kMeshFileMaxIndices) return false;
    if (reversed) std::swap(b, c);  // counter-clockwise again once mirrored
    for (const std::uint64_t i : {a, b, c}) {
      const std::uint64_t sum = i + base;
      out.indices.push_back(sum > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(sum));
    }
    return true;
  };
  if (prim.indices >= 0) {
    const AccessorView iv(model, prim.indices, TINYGLTF_TYPE_SCALAR);
    auto index = [&](std::size_t i) -> std::uint64_t {
      switch (iv.component_type()) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return iv.raw<std::uint8_t>(i, 0);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return iv.raw<std::uint16_t>(i, 0);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return iv.raw<std::uint32_t>(i, 0);
        default: throw GltfFailure{};
      }
    };
    if (iv.count() > 0) index(0);  // refuses other component types even when no triple is complete
    for (std::size_t t = 0; t + 3 <= iv.count(); t += 3)
      if (!add_triangle(index(t), index(t + 1), index(t + 2))) return kTooLarge;
  } else {
    for (std::size_t t = 0; t + 3 <= n; t += 3)
      if (!add_triangle(t, t + 1, t + 2)) return kTooLarge;
  }

  for (std::size_t i = 0; i < n; ++i) {
    const Vec4 p = m * Vec4{pos.raw<float>(i, 0), pos.raw<float>(i, 1), pos.raw<float>(i, 2), 1.0f};
    out.positions.push_back(p.xyz());
  }
  return {};
}

// Parses the container and merges every triangle primitive of every node
// that names a mesh, each under its node's transform within the scene (a
// skinned one as it is, in its bind pose).
std::expected<Merged, std::string> read_gltf(std::span<const std::uint8_t> bytes) {
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks(tinygltf::FsCallbacks{&no_file_exists, &same_path, &no_file_read, &no_file_write, nullptr});
  loader.SetImageLoader(&skip_image, nullptr);
  tinygltf::Model model;
  std::string err, warn;
  const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  if (bytes.size() > std::numeric_limits<unsigned int>::max()) return std::unexpected(std::string(kTooLarge));
  if (!json_nests_within(gltf_json_text(bytes, binary), kMaxJsonDepth))
    return std::unexpected("glTF: the JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  const bool ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(),
                                                       static_cast<unsigned int>(bytes.size()), "")
                         : loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<unsigned int>(bytes.size()), "");
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    return std::unexpected("glTF: " + (err.empty() ? std::string("the file could not be read") : err));
  }

  Merged merged;
  const auto world = world_transforms(model);
  if (!world) return std::unexpected(world.error());
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    const tinygltf::Node& node = model.nodes[i];
    if (node.mesh < 0) continue;
    if (static_cast<std::size_t>(node.mesh) >= model.meshes.size()) throw GltfFailure{};
    // A skinned mesh is placed by its joints, which in the bind pose leave
    // its positions where they are: no node's transform applies.
    const Mat4 m = node.skin >= 0 ? Mat4::identity() : (*world)[i];
    for (const tinygltf::Primitive& prim : model.meshes[static_cast<std::size_t>(node.mesh)].primitives) {
      if (prim.mode < 0 || prim.mode > 6) throw GltfFailure{};
      if (prim.mode != TINYGLTF_MODE_TRIANGLES) continue;
      if (std::string e = read_primitive(model, prim, m, merged); !e.empty()) return std::unexpected(std::move(e));
    }
  }
  return merged;
}

}  // namespace

std::expected<TriangleMesh, std::string> load_gltf_mesh(std::span<const std::uint8_t> bytes) {
  std::expected<Merged, std::string> merged;
  try {
    merged = read_gltf(bytes);
  } catch (...) {
    return std::unexpected(std::string("the glTF parser failed on this file"));
  }
  if (!merged) return std::unexpected(std::move(merged.error()));
  std::optional<std::vector<Vec3>> normals;
  if (merged->all_normals && merged->normals.size() == merged->positions.size()) normals = std::move(merged->normals);
  return build_triangle_mesh(std::move(merged->positions), std::move(normals), std::move(merged->texcoords),
                             std::move(merged->indices));
}

}  // namespace olv
